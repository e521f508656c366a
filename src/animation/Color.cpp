/*
 * Converts colours between the application's unclamped double components and QColor, and supplies
 * the component record and the blending form, which pass values outside 0..1 through unchanged.
 */
#include "Color.h"

#include <QColorSpace>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

namespace tavrello {

namespace {
// Debug lines are off by default: saves read every element colour.
Q_LOGGING_CATEGORY(lcColor, "com.app.Tavrello.Color", QtInfoMsg)

float clampUnit(double v) {
    // Infinities go to the nearer end of the range and a NaN becomes 0, because the comparison
    // with it is false.
    if (!std::isfinite(v))
        return v > 0 ? 1.0f : 0.0f;
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

QString number(double v) {
    // Seventeen significant digits are enough to identify a double exactly.
    return QString::number(v, 'g', 17);
}
} // namespace

QColor Color::toQColor() const {
    return QColor::fromRgbF(clampUnit(red), clampUnit(green), clampUnit(blue), clampUnit(alpha));
}

Color Color::fromQColor(const QColor& color) {
    // Converts first, since the colour may be held in another model such as HSV.
    const QColor rgb = color.toRgb();
    return Color{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

QString sRGBColorSpaceName() {
    static const QString name = QColorSpace(QColorSpace::SRgb).description();
    return name;
}

std::optional<ColorInfo> getColorInfo(const Color& color) {
    ColorInfo info{color.red, color.green, color.blue, color.alpha, sRGBColorSpaceName()};
    qCDebug(lcColor).noquote() << "[Color.getColorInfo] RGBA: r:" + number(info.red) +
                                      " g:" + number(info.green) + " b:" + number(info.blue) +
                                      " a:" + number(info.alpha);
    return info;
}

std::optional<Color> toSRGB(const Color& color) {
    // Only NaN is refused; infinite components pass.
    if (std::isnan(color.red) || std::isnan(color.green) || std::isnan(color.blue) || std::isnan(color.alpha))
        return std::nullopt;
    return color;
}

} // namespace tavrello
