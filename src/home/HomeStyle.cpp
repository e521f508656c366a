/*
 * Gives the home screen its shared look: fonts derived from a base font, colours taken from the
 * palette or a fixed table, and small widget helpers. The font and colour functions are pure and
 * return new values. Widgets that must keep up with palette changes go through followColor, which
 * recomputes a role with one of the palette functions and applies it by setColor.
 */
#include "HomeStyle.h"

#include "symbols/PaletteFollower.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolButton>
#include <QWidget>

namespace tavrello::HomeStyle {

QFont headline(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont caption(const QFont& base) {
    QFont font = base;
    // The floor keeps small base fonts legible: a base of 8 points gives 7, not 6.
    font.setPointSizeF(std::max(7.0, base.pointSizeF() - 2.0));
    return font;
}

QFont subheadline(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(std::max(7.0, base.pointSizeF() - 1.0));
    return font;
}

QFont title2(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() + 6.0);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont largeTitle(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 2.2);
    return font;
}

QColor namedColor(const QString& name) {
    static const QHash<QString, QColor> colors{
        {QStringLiteral("blue"), QColor(0, 122, 255)},    {QStringLiteral("green"), QColor(52, 199, 89)},
        {QStringLiteral("red"), QColor(255, 59, 48)},     {QStringLiteral("orange"), QColor(255, 149, 0)},
        {QStringLiteral("purple"), QColor(175, 82, 222)}, {QStringLiteral("gray"), QColor(142, 142, 147)},
        {QStringLiteral("indigo"), QColor(88, 86, 214)},  {QStringLiteral("pink"), QColor(255, 45, 85)},
        {QStringLiteral("mint"), QColor(0, 199, 190)},    {QStringLiteral("yellow"), QColor(255, 204, 0)},
    };
    // An unknown name falls back to gray. The lookup is case-sensitive, so "Blue" is unknown.
    return colors.value(name, colors.value(QStringLiteral("gray")));
}

QColor accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

// Has the signature that followColor expects, so it can be passed there as a plain function
// pointer.
QColor secondaryText(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QColor controlBackground(const QPalette& palette) {
    return palette.color(QPalette::Base);
}

QColor windowBackground(const QPalette& palette) {
    return palette.color(QPalette::Window);
}

QString mediumDate(const QDateTime& time) {
    // Qt has a long and a short style; the medium one is the long style without the weekday
    // and with abbreviated month names.
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Removes the weekday together with the commas and spaces on one side of it, whether it leads
    // or trails: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy". Four letters are required, so the
    // day number "d" stays.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,\\s]*|[,\\s]*d{4}"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Converted to local time before the date is taken, since a UTC time near midnight can fall on
    // another local day.
    return locale.toString(time.toLocalTime().date(), format.trimmed());
}

// The button starts hidden, and showing it is up to the caller.
QToolButton* clearSearchButton(const QString& objectName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(QStringLiteral("✕"));
    button->setAutoRaise(true);
    button->setAccessibleName(QStringLiteral("Clear search"));
    followColor(button, QPalette::ButtonText, secondaryText);
    button->hide();
    return button;
}

// The parent must not be null, as its font is the base for the title.
QLabel* pageTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("page-title"));
    title->setFont(title2(parent->font()));
    title->setContentsMargins(24, 24, 24, 0);
    return title;
}

// Meant for release events: Qt sends the release to the widget that was pressed even if the
// pointer has left it, and the rectangle test rejects that case.
bool isTap(const QMouseEvent* event, const QWidget* widget) {
    return event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

void setColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// The colour is computed from the parent's palette because setColor overwrites the widget's own.
// Reading that one back could return the colour set last time in place of the current theme's. The
// parent is looked up on each run, so reparenting is taken into account.
void followColor(QWidget* widget, QPalette::ColorRole role, QColor (*colorOf)(const QPalette&)) {
    followPalette(widget, [widget, role, colorOf] {
        const QWidget* parent = widget->parentWidget();
        setColor(widget, role, colorOf(parent ? parent->palette() : QApplication::palette(widget)));
    });
}

} // namespace tavrello::HomeStyle
