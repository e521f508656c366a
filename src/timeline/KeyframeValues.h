#pragma once

#include "animation/Interpolatable.h"
#include "document/AnimatableProperty.h"

#include <QString>
#include <functional>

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

// Runs a user's edit of one track's keyframes (returning whether it applied) the way the
// keyframe editor keeps such edits: as an undo step and a change of the document
// (KeyframeEditorModel::runKeyframeEdit).
using KeyframeEditRunner =
    std::function<bool(const QString& actionName, const QString& trackId, const std::function<bool()>& edit)>;

// Through the runner, or alone when a view has none.
inline bool runKeyframeEdit(const KeyframeEditRunner& runner, const QString& actionName,
                            const QString& trackId, const std::function<bool()>& edit) {
    return runner ? runner(actionName, trackId, edit) : edit();
}

} // namespace tavrello
