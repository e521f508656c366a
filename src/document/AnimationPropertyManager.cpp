/*
 * Keeps a keyframe track for each animatable field of a canvas element and carries the animated
 * values back into the element. An update runs through one small method per field, which hands
 * updateTrack an id built from the element's UUID, the current value and a function that writes a
 * value back. updateTrack then leaves the track alone, rewrites its keyframe at time 0, or creates
 * the track together with a callback. During playback the data runs the other way: the callback
 * looks the element up by id in the bound list and writes the value there.
 */
#include "AnimationPropertyManager.h"

#include "JsonCoding.h"
#include "animation/AnimationController.h"

#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <algorithm>
#include <memory>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcPropertyManager, "com.app.Tavrello.AnimationPropertyManager", QtInfoMsg)
}

AnimationPropertyManager::AnimationPropertyManager(AnimationController& controller)
    : controller_(controller) {}

// With no element the existing tracks stay as they are. The fields in realigned take the element's
// present value at time 0; the others only get a track if they have none yet.
void AnimationPropertyManager::updateAnimationProperties(const CanvasElement* element,
                                                         const ElementListBinding& elements,
                                                         AnimatedFields realigned) {
    if (!element)
        return;
    // Holds the set for this one update, where updateTrack consults it, and puts the previous set
    // back on return.
    const QScopedValueRollback<AnimatedFields> only(realigned_, realigned);
    qCInfo(lcPropertyManager).noquote() << "Updating animation properties for: " + element->displayName;
    const QString uuid = json::uuidString(element->id);
    updatePositionTrack(*element, uuid, elements);
    updateSizeTrack(*element, uuid, elements);
    updateRotationTrack(*element, uuid, elements);
    updateColorTrack(*element, uuid, elements);
    updateOpacityTrack(*element, uuid, elements);
    updateFontSizeTrack(*element, uuid, elements);
}

// The value type T is part of the lookup: a track under the same id that holds another type counts
// as absent once the field is realigned, and is replaced with all its keyframes.
template <class T>
void AnimationPropertyManager::updateTrack(AnimatedField field, const QString& id, const T& currentValue,
                                           std::function<void(CanvasElement&, const T&)> write,
                                           const QUuid& elementId, const ElementListBinding& elements) {
    // A field the running update does not realign keeps its track and keyframes, even of
    // another value type (a file's width-only size track): away from time 0 the element
    // shows the animation's value there, not its value at rest.
    if (!realigns(field) && controller_.track(id))
        return;
    if (auto track = controller_.getTrack<T>(id)) {
        EasingFunction easing = EasingFunction::linear();
        const auto& keyframes = track->keyframes();
        // Only a keyframe at exactly 0 is replaced. With rotation keyframes 10 at 0 and 90 at 2,
        // an element now at 45 gives 45 at 0 with the old easing, and 90 at 2 stays.
        const auto atZero = std::find_if(keyframes.begin(), keyframes.end(),
                                         [](const Keyframe<T>& k) { return k.time == 0.0; });
        if (atZero != keyframes.end()) {
            // Copied before the removal, which may invalidate atZero.
            easing = atZero->easingFunction;
            track->removeKeyframe(0.0);
        }
        track->addKeyframe(Keyframe<T>{0.0, currentValue, easing});
        return;
    }
    // No track, or a track of another value type: a new one replaces it.
    // Every clock step calls each track's callback: the element is looked for where it was
    // found last, and searched for only when it is no longer there, so a step costs no
    // search through a design of many elements.
    auto callback = [elements, elementId, write = std::move(write),
                     lastIndex = std::make_shared<std::size_t>(0)](const T& value) {
        // Without a binding the track still exists, but its values are written nowhere.
        if (!elements)
            return;
        elements([&](std::vector<CanvasElement>& list) {
            std::size_t index = *lastIndex;
            // The bounds test comes first because the list may have shrunk. If the element was
            // last found at 4 and two earlier ones are deleted, the check fails, the search finds
            // it at 2, and 2 is remembered.
            if (index >= list.size() || list[index].id != elementId) {
                const auto it = std::find_if(list.begin(), list.end(),
                                             [&](const CanvasElement& e) { return e.id == elementId; });
                if (it == list.end())
                    return false; // the element was deleted
                index = std::size_t(it - list.begin());
                *lastIndex = index;
            }
            write(list[index], value);
            // True is returned only after a write; a missing element leaves the list untouched.
            return true;
        });
    };
    auto track = std::make_shared<KeyframeTrack<T>>(id);
    track->addKeyframe(Keyframe<T>{0.0, currentValue, EasingFunction::linear()});
    // A callback is installed only on this path. A track kept by a later update goes on with the
    // one it has, and so with the binding captured when it was created.
    controller_.setTrack(id, track);
    controller_.setCallback(id, makeCallbackAdapter<T>(std::move(callback)));
}

void AnimationPropertyManager::updatePositionTrack(const CanvasElement& element, const QString& uuid,
                                                   const ElementListBinding& elements) {
    updateTrack<QPointF>(
        AnimatedField::position, uuid + QStringLiteral("_position"), element.position,
        [](CanvasElement& e, const QPointF& v) { e.position = v; }, element.id, elements);
}

void AnimationPropertyManager::updateSizeTrack(const CanvasElement& element, const QString& uuid,
                                               const ElementListBinding& elements) {
    // The keyframe stores the element's size as it is; the aspect ratio lock is applied at each
    // write, against the size the element has at that moment.
    updateTrack<QSizeF>(
        AnimatedField::size, uuid + QStringLiteral("_size"), element.size,
        [](CanvasElement& e, const QSizeF& v) { e.size = adjustedSize(e, v); }, element.id, elements);
}

void AnimationPropertyManager::updateRotationTrack(const CanvasElement& element, const QString& uuid,
                                                   const ElementListBinding& elements) {
    updateTrack<double>(
        AnimatedField::rotation, uuid + QStringLiteral("_rotation"), element.rotation,
        [](CanvasElement& e, const double& v) { e.rotation = v; }, element.id, elements);
}

void AnimationPropertyManager::updateColorTrack(const CanvasElement& element, const QString& uuid,
                                                const ElementListBinding& elements) {
    updateTrack<Color>(
        AnimatedField::color, uuid + QStringLiteral("_color"), element.color,
        [](CanvasElement& e, const Color& v) { e.color = v; }, element.id, elements);
}

void AnimationPropertyManager::updateOpacityTrack(const CanvasElement& element, const QString& uuid,
                                                  const ElementListBinding& elements) {
    updateTrack<double>(
        AnimatedField::opacity, uuid + QStringLiteral("_opacity"), element.opacity,
        [](CanvasElement& e, const double& v) { e.opacity = v; }, element.id, elements);
}

void AnimationPropertyManager::updateFontSizeTrack(const CanvasElement& element, const QString& uuid,
                                                   const ElementListBinding& elements) {
    // Other element types get no font size track.
    if (element.type != CanvasElement::ElementType::text)
        return;
    // The track's type is CGFloat, distinct from the double used for rotation and opacity.
    // Clamping happens on writing back, not in the keyframe.
    updateTrack<CGFloat>(
        AnimatedField::fontSize, uuid + QStringLiteral("_fontSize"), CGFloat(element.fontSize),
        [](CanvasElement& e, const CGFloat& v) { e.fontSize = clampedFontSize(v.value); }, element.id,
        elements);
}

// With the ratio locked, the width leads and the animated height is ignored: an element of 200 by
// 100 given 300 by 50 becomes 300 by 150. A width that is zero, negative or not a number gives no
// usable ratio, so the value passes unchanged.
QSizeF AnimationPropertyManager::adjustedSize(const CanvasElement& element, QSizeF value) {
    if (!element.isAspectRatioLocked || !(element.size.width() > 0.0))
        return value;
    return QSizeF(value.width(), value.width() * element.size.height() / element.size.width());
}

AnimatedFields AnimationPropertyManager::changedFields(const CanvasElement& before,
                                                       const CanvasElement& after) {
    AnimatedFields changed;
    // Field by field and number by number: != counts a NaN as a change, where the types'
    // own comparisons may not.
    const auto differ = [](double a, double b) { return a != b; };
    // Qt compares QPointF and QSizeF approximately, so their own operators could also miss a very
    // small change.
    if (differ(before.position.x(), after.position.x()) || differ(before.position.y(), after.position.y()))
        changed |= AnimatedField::position;
    if (differ(before.size.width(), after.size.width()) || differ(before.size.height(), after.size.height()))
        changed |= AnimatedField::size;
    if (differ(before.rotation, after.rotation))
        changed |= AnimatedField::rotation;
    if (differ(before.color.red, after.color.red) || differ(before.color.green, after.color.green) ||
        differ(before.color.blue, after.color.blue) || differ(before.color.alpha, after.color.alpha))
        changed |= AnimatedField::color;
    if (differ(before.opacity, after.opacity))
        changed |= AnimatedField::opacity;
    // Compared for every element type, although only text elements get a font size track.
    if (differ(before.fontSize, after.fontSize))
        changed |= AnimatedField::fontSize;
    return changed;
}

double AnimationPropertyManager::clampedFontSize(double value) {
    // Values beyond a bound become that bound, so positive infinity gives maximumFontSize.
    return std::max(std::min(value, maximumFontSize), minimumFontSize);
}

} // namespace tavrello
