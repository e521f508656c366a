#include "app/Appearance.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace tavrello {

namespace {

std::optional<QPalette>& platformPalette() {
    static std::optional<QPalette> palette;
    return palette;
}

} // namespace

void Appearance::initialize() {
    if (!platformPalette())
        platformPalette() = QGuiApplication::palette();
    if (qApp && QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

bool Appearance::platformIsDark() {
    initialize();
    return platformPalette()->color(QPalette::Window).lightnessF() < 0.5;
}

QPalette Appearance::lightPalette() {
    QPalette p;
    const QColor window(0xEC, 0xEC, 0xEC);
    const QColor text(0x1D, 0x1D, 0x1F);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE8));
    p.setColor(QPalette::ToolTipText, text);
    // Secondary texts are small: dark enough to stand out 3:1 from the window.
    p.setColor(QPalette::PlaceholderText, QColor(0x6E, 0x6E, 0x73));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0xF6, 0xF6, 0xF6));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xE3, 0xE3, 0xE3));
    p.setColor(QPalette::Mid, QColor(0xB8, 0xB8, 0xB8));
    p.setColor(QPalette::Dark, QColor(0x9F, 0x9F, 0x9F));
    p.setColor(QPalette::Shadow, QColor(0x76, 0x76, 0x76));
    // The accent is also a text colour (a selected sidebar row on its own tint): a deeper blue
    // than the dark appearance's, so that it stands out from a light window.
    p.setColor(QPalette::Highlight, QColor(0x00, 0x62, 0xCC));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x00, 0x66, 0xCC));
    p.setColor(QPalette::LinkVisited, QColor(0x80, 0x40, 0xBF));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0xA0, 0xA0, 0xA5));
    return p;
}

QPalette Appearance::darkPalette() {
    QPalette p;
    const QColor window(0x2B, 0x2B, 0x2D);
    const QColor text(0xEC, 0xEC, 0xEE);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x35));
    p.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3C));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x98, 0x98, 0x9D));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3C));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xFF, 0x6B, 0x6B));
    p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4D));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x43));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    p.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1C));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x40, 0x9C, 0xFF));
    p.setColor(QPalette::LinkVisited, QColor(0xBF, 0x80, 0xFF));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x86, 0x86, 0x8B)); // dimmed, still seen on buttons
    return p;
}

void Appearance::apply(bool dark) {
    initialize();
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    repolishStyledWidgets();
}

void Appearance::repolishStyledWidgets() {
    // A widget drawn through a style sheet was given the whole palette in force when it was
    // polished, and passes it on to its children: a new application palette never reaches
    // them. Polished again, parents before children, they take the new one.
    QList<QWidget*> styled;
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->style()->inherits("QStyleSheetStyle"))
            styled.append(widget);
    auto depth = [](const QWidget* widget) {
        int n = 0;
        for (; widget; widget = widget->parentWidget())
            ++n;
        return n;
    };
    std::stable_sort(styled.begin(), styled.end(),
                     [&](const QWidget* a, const QWidget* b) { return depth(a) < depth(b); });
    for (QWidget* widget : std::as_const(styled)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

bool Appearance::isApplied(bool dark) {
    return QGuiApplication::palette().color(QPalette::Window) ==
           (dark ? darkPalette() : lightPalette()).color(QPalette::Window);
}

} // namespace tavrello
