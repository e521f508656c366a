#pragma once

#include "animation/AnimationController.h"
#include "document/AnimatableProperty.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

// The value type of the track each kind of property keeps: points for position, width and
// height together for size, doubles for rotation and opacity, colours, and single numbers
// (CGFloat) for font size and scale. Custom properties have none the keyframe views edit.
std::optional<ValueKind> trackValueKind(const AnimatableProperty::PropertyType& type);

// Calls f with the property's track when the registry holds one of exactly the expected
// value type; returns whether it did.
template <class F>
bool withPropertyTrack(AnimationController& controller, const QString& id,
                       const AnimatableProperty::PropertyType& type, F&& f) {
    const std::optional<ValueKind> kind = trackValueKind(type);
    if (!kind)
        return false;
    switch (*kind) {
    case ValueKind::point:
        if (auto t = controller.getTrack<QPointF>(id))
            return f(t), true;
        return false;
    case ValueKind::size:
        if (auto t = controller.getTrack<QSizeF>(id))
            return f(t), true;
        return false;
    case ValueKind::doubleValue:
        if (auto t = controller.getTrack<double>(id))
            return f(t), true;
        return false;
    case ValueKind::color:
        if (auto t = controller.getTrack<Color>(id))
            return f(t), true;
        return false;
    case ValueKind::cgFloat:
        if (auto t = controller.getTrack<CGFloat>(id))
            return f(t), true;
        return false;
    default:
        return false;
    }
}

// The property's keyframe times, ascending, each once; empty without a matching track.
std::vector<double> propertyKeyframeTimes(AnimationController& controller, const QString& id,
                                          const AnimatableProperty::PropertyType& type);

// The first keyframe (in time order) within the tolerance of time.
template <class T> const Keyframe<T>* keyframeNear(const KeyframeTrack<T>& track, double time) {
    for (const Keyframe<T>& k : track.keyframes())
        if (std::abs(k.time - time) < keyframeTimeTolerance)
            return &k;
    return nullptr;
}

// Keyframes are fixed values: replaces the keyframe at time (every keyframe within the
// tolerance goes) by one at exactly that time made from the first of them. False, and
// nothing changes, when there is none.
template <class T, class Make> bool replaceKeyframeAt(KeyframeTrack<T>& track, double time, Make make) {
    const Keyframe<T>* found = keyframeNear(track, time);
    if (!found)
        return false;
    const Keyframe<T> replacement = make(*found);
    track.removeKeyframe(time);
    return track.addKeyframe(Keyframe<T>{time, replacement.value, replacement.easingFunction});
}

} // namespace tavrello
