/*
 * Chooses the value editor for a property from its kind and holds entered values to that editor's
 * range. The editor picks the bounds, and the type held in the AnimatableValue decides whether
 * they apply, so a value of an unexpected type comes back as it was.
 */
#include "KeyframeValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrello {

KeyframeValueEditor valueEditorFor(const AnimatableProperty& property) {
    using Kind = AnimatableProperty::Kind;
    switch (property.type.kind) {
    case Kind::position:
        return KeyframeValueEditor::position;
    case Kind::size:
        return KeyframeValueEditor::size;
    case Kind::rotation:
        return KeyframeValueEditor::rotation;
    case Kind::color:
        return KeyframeValueEditor::color;
    case Kind::opacity:
        return KeyframeValueEditor::opacity;
    case Kind::scale:
        // Font size and scale share one kind and are told apart by this exact name. If the name
        // changed, the property would get the scale range, and a font size of 24 would be cut to
        // 5.
        return property.name == QLatin1String("Font Size") ? KeyframeValueEditor::fontSize
                                                           : KeyframeValueEditor::scale;
    case Kind::custom:
        return KeyframeValueEditor::unsupported;
    }
    return KeyframeValueEditor::unsupported;
}

QString valueEditorTitle(KeyframeValueEditor editor) {
    switch (editor) {
    case KeyframeValueEditor::position:
        return QStringLiteral("Position");
    case KeyframeValueEditor::size:
        return QStringLiteral("Size");
    case KeyframeValueEditor::rotation:
        return QStringLiteral("Rotation");
    case KeyframeValueEditor::color:
        return QStringLiteral("Color");
    case KeyframeValueEditor::opacity:
        return QStringLiteral("Opacity");
    case KeyframeValueEditor::fontSize:
        return QStringLiteral("Font Size");
    case KeyframeValueEditor::scale:
        return QStringLiteral("Scale");
    case KeyframeValueEditor::unsupported:
        break;
    }
    return QString();
}

double clampTo(double value, double lower, double upper) {
    // The argument order matters: std::min returns its first argument when the comparison fails,
    // so a NaN survives to the test below. With bounds 8 and 200, 250 gives 200, 3 gives 8 and NaN
    // gives 8.
    const double capped = std::min(value, upper);
    return std::isnan(capped) ? lower : std::max(capped, lower);
}

AnimatableValue clampKeyframeValue(KeyframeValueEditor editor, const AnimatableValue& value) {
    switch (editor) {
    case KeyframeValueEditor::opacity:
        // Opacity is held as a plain double, while font size and scale are held as CGFloat; the
        // result keeps the type it came in.
        if (const double* v = std::get_if<double>(&value))
            return clampTo(*v, 0.0, 1.0);
        break;
    case KeyframeValueEditor::fontSize:
        if (const CGFloat* v = std::get_if<CGFloat>(&value))
            return CGFloat(clampTo(v->value, 8.0, 200.0));
        break;
    case KeyframeValueEditor::scale:
        if (const CGFloat* v = std::get_if<CGFloat>(&value))
            return CGFloat(clampTo(v->value, 0.1, 5.0));
        break;
    case KeyframeValueEditor::size:
        if (const QSizeF* v = std::get_if<QSizeF>(&value)) {
            // An infinite upper bound leaves only the lower one in force. Each side is held
            // separately, so -5 by 40 becomes 0 by 40.
            const double inf = std::numeric_limits<double>::infinity();
            return QSizeF(clampTo(v->width(), 0.0, inf), clampTo(v->height(), 0.0, inf));
        }
        break;
    default:
        break;
    }
    return value;
}

} // namespace tavrello
