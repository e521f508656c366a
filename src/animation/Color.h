#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace tavrello {

// The colour of an element as the application holds it: red, green, blue and alpha as
// double-precision numbers in (extended) sRGB. Components are never clamped, so values
// outside 0..1 survive a round trip through the project file. Never round-tripped
// through QColor, which keeps only 16 bits per channel.
struct Color {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    static constexpr Color rgba(double r, double g, double b, double a = 1.0) { return Color{r, g, b, a}; }
    static constexpr Color white() { return Color{1.0, 1.0, 1.0, 1.0}; }
    static constexpr Color black() { return Color{0.0, 0.0, 0.0, 1.0}; }

    friend bool operator==(const Color&, const Color&) = default;

    // For drawing only (QPainter): clamps to the displayable range.
    QColor toQColor() const;
    static Color fromQColor(const QColor& color);
};

// Components and colour-space name of a colour, as the stored element colour records them.
struct ColorInfo {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
    std::optional<QString> colorSpaceName;
};

// The name the platform gives the sRGB colour space (Qt's description of it); stored
// with element colours. Any name is accepted when reading.
QString sRGBColorSpaceName();

// Reads a colour's components in extended sRGB, as stored element colours keep them.
// Always succeeds for Color, which is sRGB by construction; optional because stored
// records treat a colour without components as black.
std::optional<ColorInfo> getColorInfo(const Color& color);

// The colour in sRGB, for blending. Fails only for a colour whose components are not
// numbers at all, which has no sRGB form.
std::optional<Color> toSRGB(const Color& color);

} // namespace tavrello
