#pragma once

#include "animation/Interpolatable.h"
#include "document/AnimatableProperty.h"

#include <QString>

namespace tavrello {

// Which value editor a property gets in the inspector and the add and edit sheet.
enum class KeyframeValueEditor { position, size, rotation, color, opacity, fontSize, scale, unsupported };

KeyframeValueEditor valueEditorFor(const AnimatableProperty& property);
// "Position", "Size", "Rotation", "Color", "Opacity", "Font Size", "Scale"; empty for none.
QString valueEditorTitle(KeyframeValueEditor editor);

// Holds an entered value within what the property can take: opacity 0 … 1, font size
// 8 … 200, scale 0.1 … 5, width and height not below 0. Other values pass unchanged.
// Upper bound first, then the lower one, so a NaN becomes the lower bound.
AnimatableValue clampKeyframeValue(KeyframeValueEditor editor, const AnimatableValue& value);
double clampTo(double value, double lower, double upper);

} // namespace tavrello
