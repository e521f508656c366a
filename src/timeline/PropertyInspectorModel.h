#pragma once

#include "BezierControlPoints.h"
#include "KeyframeValues.h"
#include "animation/AnimationController.h"
#include "document/AnimatableProperty.h"

#include <QPointer>
#include <optional>

namespace tavrello {

// The keyframe inspector of one property, without widgets: reads the keyframe at the
// selected time and edits it in place (value or easing), through the property's track in
// the controller. Keeps no copy of the keyframe. UI thread only.
class PropertyInspectorModel {
public:
    PropertyInspectorModel(AnimationController& controller, AnimatableProperty property);

    const AnimatableProperty& property() const { return property_; }
    KeyframeValueEditor editor() const { return valueEditorFor(property_); }

    // The track's value at the time, when the property has a track of its value type
    // that yields one (the controls are shown only then).
    std::optional<AnimatableValue> valueAt(double time) const;
    // Whether the track holds a keyframe within the tolerance of the time.
    bool hasKeyframeAt(double time) const;

    // Takes the easing of the keyframe at the time into selectedEasing; keeps it otherwise.
    void loadKeyframeEasing(std::optional<double> time);
    // Gives the keyframe at the time a new easing and keeps its value; false when there is
    // no such keyframe.
    bool replaceKeyframeEasing(const EasingFunction& easing, double time);
    // Gives the keyframe at the time a new (clamped) value and keeps its easing, then
    // pushes the animated values at the playhead; false when there is no such keyframe or
    // the value is of another type than the track's.
    bool replaceKeyframeValue(double time, const AnimatableValue& value);
    // The curve editor's result: becomes the easing of the keyframe at the time.
    void applyCurveUpdate(const BezierControlPoints& points, double time);

    EasingFunction selectedEasing = EasingFunction::linear();
    BezierControlPoints customBezierValues;

private:
    QPointer<AnimationController> controller_;
    AnimatableProperty property_;
};

} // namespace tavrello
