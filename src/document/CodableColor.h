#pragma once

#include "JsonTypes.h"
#include "animation/Color.h"

namespace tavrello {

// A waveform colour as stored: plain sRGB components, never clamped.
struct CodableColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    CodableColor() = default;
    constexpr CodableColor(double red, double green, double blue, double alpha)
        : red(red), green(green), blue(blue), alpha(alpha) {}
    // The colour's sRGB components; opaque black (with a warning) when it has none.
    explicit CodableColor(const Color& color);

    // The sRGB colour with these components.
    Color color() const { return Color{red, green, blue, alpha}; }

    Json toJson() const;
    static CodableColor fromJson(const Json& object);

    friend bool operator==(const CodableColor&, const CodableColor&) = default;
};

} // namespace tavrello
