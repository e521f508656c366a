/*
 * Reads and edits one property's keyframes through withPropertyTrack, which hands the typed track
 * to a generic lambda. Each result starts out as empty or false and keeps that value when the
 * lambda is not run or finds no keyframe. The controller is held weakly, so every access checks it
 * first.
 */
#include "PropertyInspectorModel.h"

#include "PropertyTracks.h"

namespace tavrello {

PropertyInspectorModel::PropertyInspectorModel(AnimationController& controller, AnimatableProperty property)
    : controller_(&controller), property_(std::move(property)) {}

std::optional<AnimatableValue> PropertyInspectorModel::valueAt(double time) const {
    std::optional<AnimatableValue> result;
    if (controller_)
        withPropertyTrack(*controller_, property_.id, property_.type, [&](const auto& track) {
            if (auto v = track->valueAt(time))
                result = AnimatableValue(*v);
        });
    return result;
}

bool PropertyInspectorModel::hasKeyframeAt(double time) const {
    bool found = false;
    if (controller_)
        withPropertyTrack(*controller_, property_.id, property_.type,
                          [&](const auto& track) { found = keyframeNear(*track, time) != nullptr; });
    return found;
}

void PropertyInspectorModel::loadKeyframeEasing(std::optional<double> time) {
    if (!time || !controller_)
        return;
    withPropertyTrack(*controller_, property_.id, property_.type, [&](const auto& track) {
        if (const auto* k = keyframeNear(*track, *time))
            selectedEasing = k->easingFunction;
    });
}

bool PropertyInspectorModel::replaceKeyframeEasing(const EasingFunction& easing, double time) {
    bool replaced = false;
    if (controller_)
        withPropertyTrack(*controller_, property_.id, property_.type, [&](const auto& track) {
            // The lambda gets its own copy of the keyframe and changes only the easing, so the
            // other fields carry over.
            replaced = replaceKeyframeAt(*track, time, [&](auto k) {
                k.easingFunction = easing;
                return k;
            });
        });
    return replaced;
}

bool PropertyInspectorModel::replaceKeyframeValue(double time, const AnimatableValue& value) {
    if (!controller_)
        return false;
    // Clamping keeps the type of the value, so the type test below still judges what the caller
    // passed. An opacity of 1.4 is stored as 1.
    const AnimatableValue clamped = clampKeyframeValue(editor(), value);
    bool replaced = false;
    withPropertyTrack(*controller_, property_.id, property_.type, [&](const auto& track) {
        using T = typename std::decay_t<decltype(*track)>::Value;
        // A value of another type than the track's leaves the track untouched and the result
        // false.
        const T* typed = std::get_if<T>(&clamped);
        if (!typed)
            return;
        replaced = replaceKeyframeAt(*track, time, [&](auto k) {
            k.value = *typed;
            return k;
        });
    });
    // Values are pushed only after a real change, so a refused edit does not touch the animated
    // properties.
    if (replaced)
        controller_->updateAnimatedProperties();
    return replaced;
}

void PropertyInspectorModel::applyCurveUpdate(const BezierControlPoints& points, double time) {
    selectedEasing = points.easing();
    // The result is not used: with no keyframe at the time, the easing and the control points are
    // still kept as the current choice.
    replaceKeyframeEasing(selectedEasing, time);
    customBezierValues = points;
}

} // namespace tavrello
