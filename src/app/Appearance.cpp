#include "app/Appearance.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace tavrello {

namespace {

std::optional<QPalette>& platformPalette() {
    static std::optional<QPalette> palette;
    return palette;
}

// Fusion outlines check boxes, radio buttons and slider grooves (and slider handles) in the
// window colour darkened by 40 to 50 per cent: next to nothing on a dark window (about 1.2:1)
// and under 2:1 on a light one. Here each of them is drawn by Fusion with a palette whose window
// colour Fusion darkens into the palette's secondary text colour, which each appearance keeps
// 3:1 from its window: the outline stands out as a control's edge must, in both appearances.
// Fusion's geometry, fills and check marks stay its own.
class ControlOutlineStyle final : public QProxyStyle {
public:
    ControlOutlineStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) {
            // Fusion makes the check box's outline 10 per cent lighter than its other outlines,
            // and the radio button's from the window darkened by half (150), not by 40 per cent.
            const bool radio = element == PE_IndicatorRadioButton;
            QColor outline = option->palette.color(QPalette::PlaceholderText);
            if (!radio)
                outline = outline.darker(110);
            const QColor window = windowGiving(outline, radio ? 150 : 140);
            if (drawWithWindow<QStyleOptionButton>(element, option, window, painter, widget) ||
                drawWithWindow<QStyleOptionViewItem>(element, option, window, painter, widget))
                return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_Slider || !slider) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QStyleOptionSlider outlined(*slider);
        outlined.palette.setColor(QPalette::Window,
                                  windowGiving(option->palette.color(QPalette::PlaceholderText), 140));
        QProxyStyle::drawComplexControl(control, &outlined, painter, widget);
    }

private:
    // The colour that Fusion's darker(darkening) turns into outline: the outline's value raised
    // by as much (outlines lighter than 255 / darkening * 100 are not reached exactly).
    static QColor windowGiving(const QColor& outline, int darkening) {
        const QColor hsv = outline.toHsv();
        return QColor::fromHsv(hsv.hsvHue(), hsv.hsvSaturation(),
                               std::min(255, (hsv.value() * darkening + 50) / 100), outline.alpha());
    }

    // Draws the primitive from a copy of the option, of its own type, with that window colour;
    // false (nothing drawn) when the option is not of that type.
    template <class Option>
    bool drawWithWindow(PrimitiveElement element, const QStyleOption* option, const QColor& window,
                        QPainter* painter, const QWidget* widget) const {
        const auto* typed = qstyleoption_cast<const Option*>(option);
        if (!typed)
            return false;
        Option outlined(*typed);
        outlined.palette.setColor(QPalette::Window, window);
        QProxyStyle::drawPrimitive(element, &outlined, painter, widget);
        return true;
    }
};

} // namespace

void Appearance::initialize() {
    if (!platformPalette())
        platformPalette() = QGuiApplication::palette();
    if (qApp && !dynamic_cast<ControlOutlineStyle*>(QApplication::style()))
        QApplication::setStyle(new ControlOutlineStyle);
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
