/*
 * Converts a waveform colour to sRGB components and moves those components to and from JSON. Both
 * JSON directions use the same four keys, and no default is put in here for an absent component.
 */
#include "CodableColor.h"

#include "JsonCoding.h"

#include <QLoggingCategory>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcCodableColor, "com.app.Tavrello.AudioLayer", QtInfoMsg)
}

CodableColor::CodableColor(const Color& color) {
    if (const auto srgb = toSRGB(color)) {
        red = srgb->red;
        green = srgb->green;
        blue = srgb->blue;
        alpha = srgb->alpha;
    } else {
        // A colour without an sRGB form does not fail the caller: all four fields are assigned at
        // once, giving 0, 0, 0 and alpha 1.
        qCWarning(lcCodableColor)
            << "Warning: Could not convert color to sRGB in AudioLayer, using black as fallback";
        *this = CodableColor(0.0, 0.0, 0.0, 1.0);
    }
}

Json CodableColor::toJson() const {
    Json out = json::object(4);
    out["red"] = json::number(red, "red");
    out["green"] = json::number(green, "green");
    out["blue"] = json::number(blue, "blue");
    out["alpha"] = json::number(alpha, "alpha");
    return out;
}

CodableColor CodableColor::fromJson(const Json& object) {
    json::requireObject(object, QStringLiteral("a colour"));
    return CodableColor(json::readNumber(object, "red"), json::readNumber(object, "green"),
                        json::readNumber(object, "blue"), json::readNumber(object, "alpha"));
}

} // namespace tavrello
