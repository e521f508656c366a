/*
 * Holds one keyframe's time, value and easing while they are edited, and writes them to the
 * property's track on saving. The property's editor kind selects which of the value fields is
 * read, written and saved; the others keep their defaults. loadInitialValues() fills the fields
 * from the track or the element, setEnteredValue() takes the later edits, and saveKeyframe()
 * checks and clamps the result before saveTyped() changes the track of the matching type. In edit
 * mode the load has to come before the save, since a keyframe that was not found at loading is
 * refused.
 */
#include "AddKeyframeSheetModel.h"

#include "FieldNumber.h"
#include "PropertyTracks.h"
#include "document/AnimationPropertyManager.h"

#include <cmath>

namespace tavrello {

AddKeyframeSheetModel::AddKeyframeSheetModel(AnimationController& controller, AnimatableProperty property,
                                             std::optional<CanvasElement> element, bool isEditingMode,
                                             std::optional<double> originalKeyframeTime, double time)
    : newKeyframeTime(time), controller_(&controller), property_(std::move(property)),
      element_(std::move(element)), isEditingMode_(isEditingMode),
      originalKeyframeTime_(originalKeyframeTime) {}

QString AddKeyframeSheetModel::title() const {
    return isEditingMode_ ? QStringLiteral("Edit Keyframe") : QStringLiteral("Add Keyframe");
}

QString AddKeyframeSheetModel::confirmTitle() const {
    return isEditingMode_ ? QStringLiteral("Update Keyframe") : QStringLiteral("Add Keyframe");
}

double AddKeyframeSheetModel::duration() const {
    // controller_ is a QPointer and turns null when the controller is destroyed, so the duration
    // then reads as 0 instead of touching a dead object.
    return controller_ ? controller_->duration() : 0.0;
}

// The wrapped type matters as much as the number, because saving picks the track type from it.
// Font size and scale therefore go in as CGFloat, while rotation and opacity stay plain doubles.
std::optional<AnimatableValue> AddKeyframeSheetModel::enteredValue() const {
    switch (editor()) {
    case KeyframeValueEditor::position:
        return AnimatableValue(newPositionValue);
    case KeyframeValueEditor::size:
        return AnimatableValue(newSizeValue);
    case KeyframeValueEditor::rotation:
        return AnimatableValue(newRotationValue);
    case KeyframeValueEditor::color:
        return AnimatableValue(newColorValue);
    case KeyframeValueEditor::opacity:
        return AnimatableValue(newOpacityValue);
    case KeyframeValueEditor::fontSize:
        return AnimatableValue(CGFloat(newFontSizeValue));
    case KeyframeValueEditor::scale:
        return AnimatableValue(CGFloat(newScaleValue));
    case KeyframeValueEditor::unsupported:
        break;
    }
    return std::nullopt;
}

QSizeF AddKeyframeSheetModel::lockedSize(QSizeF size) const {
    // Written as "not greater than zero" so that NaN is turned away along with zero and negative
    // sides, before the division below.
    if (!element_ || !element_->isAspectRatioLocked || !(element_->size.width() > 0.0) ||
        !(element_->size.height() > 0.0))
        return size;
    // A height typed alone sets the width that draws it.
    if (size.width() == newSizeValue.width() && size.height() != newSizeValue.height())
        size.setWidth(size.height() * element_->size.width() / element_->size.height());
    return AnimationPropertyManager::adjustedSize(*element_, size);
}

// A value of another type than the editor's is ignored and the field keeps what it had: get_if
// gives null, for example, when a CGFloat arrives for opacity.
void AddKeyframeSheetModel::setEnteredValue(const AnimatableValue& value) {
    switch (editor()) {
    case KeyframeValueEditor::position:
        if (auto v = std::get_if<QPointF>(&value))
            newPositionValue = *v;
        break;
    case KeyframeValueEditor::size:
        if (auto v = std::get_if<QSizeF>(&value))
            newSizeValue = lockedSize(*v);
        break;
    case KeyframeValueEditor::rotation:
        if (auto v = std::get_if<double>(&value))
            newRotationValue = *v;
        break;
    case KeyframeValueEditor::color:
        if (auto v = std::get_if<Color>(&value))
            newColorValue = *v;
        break;
    case KeyframeValueEditor::opacity:
        if (auto v = std::get_if<double>(&value))
            newOpacityValue = *v;
        break;
    case KeyframeValueEditor::fontSize:
        if (auto v = std::get_if<CGFloat>(&value))
            newFontSizeValue = v->value;
        break;
    case KeyframeValueEditor::scale:
        if (auto v = std::get_if<CGFloat>(&value))
            newScaleValue = v->value;
        break;
    case KeyframeValueEditor::unsupported:
        break;
    }
}

// Goes through setEnteredValue() so that a proposed size gets the same aspect-ratio treatment as a
// typed one. Font size and scale are wrapped in CGFloat, since a plain double would be ignored
// there.
void AddKeyframeSheetModel::proposeFromElement() {
    if (!element_)
        return;
    const CanvasElement& e = *element_;
    switch (editor()) {
    case KeyframeValueEditor::position:
        return setEnteredValue(e.position);
    case KeyframeValueEditor::size:
        return setEnteredValue(e.size);
    case KeyframeValueEditor::rotation:
        return setEnteredValue(e.rotation);
    case KeyframeValueEditor::color:
        return setEnteredValue(e.color);
    case KeyframeValueEditor::opacity:
        return setEnteredValue(e.opacity);
    case KeyframeValueEditor::fontSize:
        return setEnteredValue(CGFloat(e.fontSize));
    case KeyframeValueEditor::scale:
        return setEnteredValue(CGFloat(e.scale));
    case KeyframeValueEditor::unsupported:
        return;
    }
}

void AddKeyframeSheetModel::loadInitialValues() {
    if (!controller_)
        return;
    // Edit mode without an original time falls through to the proposals below, but saveKeyframe()
    // refuses it later.
    if (isEditingMode_ && originalKeyframeTime_) {
        // The edited keyframe is read from its track whatever element is selected, found
        // with the same tolerance the track removes it with.
        withPropertyTrack(*controller_, property_.id, property_.type, [&](const auto& track) {
            if (const auto* k = keyframeNear(*track, *originalKeyframeTime_)) {
                setEnteredValue(AnimatableValue(k->value));
                selectedEasing = k->easingFunction;
                loadedKeyframe_ = true;
            }
        });
        // Returns even when no keyframe was found. The fields then keep their defaults and
        // loadedKeyframe_ stays false, which makes the save refuse.
        return;
    }
    if (!element_)
        return;
    bool proposed = false;
    // The proposal is taken at the playhead, not at newKeyframeTime. A value from the track wins
    // over the element's own, which serves only when the track yields none.
    const double playhead = controller_->currentTime();
    withPropertyTrack(*controller_, property_.id, property_.type, [&](const auto& track) {
        if (auto v = track->valueAt(playhead)) {
            setEnteredValue(AnimatableValue(*v));
            proposed = true;
        }
    });
    if (!proposed)
        proposeFromElement();
}

void AddKeyframeSheetModel::applyCurve(const BezierControlPoints& points) {
    selectedEasing = points.easing();
    customBezierValues = points;
}

template <class T>
AddKeyframeSheetModel::SaveResult AddKeyframeSheetModel::saveTyped(const T& value, double time) {
    // A null result can mean that there is no track or that its values have another type. The
    // untyped lookup below tells the two apart, so a track of another type is never replaced.
    auto track = controller_->getTrack<T>(property_.id);
    if (!isEditingMode_) {
        if (!track) {
            if (controller_->track(property_.id))
                return {false, time, QStringLiteral("This property's keyframes hold another kind of value.")};
            track = controller_->addTrack<T>(property_.id, [](const T&) {});
        }
        // Add mode refuses a time that is already taken, where edit mode replaces the keyframe
        // there.
        if (keyframeNear(*track, time))
            return {false, time,
                    QStringLiteral("A keyframe already exists at %1 s.").arg(formatFieldNumber(time))};
        track->addKeyframe(Keyframe<T>{time, value, selectedEasing});
        return {true, time, QString()};
    }
    // saveKeyframe() has already refused edit mode without an original time, so the optional holds
    // a value here.
    const double original = *originalKeyframeTime_;
    if (!track || !loadedKeyframe_ || !keyframeNear(*track, original))
        return {false, time, QStringLiteral("The keyframe being edited no longer exists.")};
    // The checks above come before the first removal, so a refused edit leaves the track as it
    // was. Moving a keyframe from 1 s onto one at 2 s removes both and adds a single one at 2 s.
    track->removeKeyframe(original);
    // A keyframe already at the new time is replaced by the edited one.
    track->removeKeyframe(time);
    track->addKeyframe(Keyframe<T>{time, value, selectedEasing});
    return {true, time, QString()};
}

AddKeyframeSheetModel::SaveResult AddKeyframeSheetModel::saveKeyframe() {
    if (!controller_)
        return {false, newKeyframeTime, QStringLiteral("The animation is no longer open.")};
    if (isEditingMode_ && !originalKeyframeTime_)
        return {false, newKeyframeTime, QStringLiteral("No keyframe is being edited.")};
    const std::optional<AnimatableValue> entered = enteredValue();
    if (!entered)
        return {false, newKeyframeTime, QStringLiteral("Unsupported property type")};
    if (!std::isfinite(newKeyframeTime))
        return {false, newKeyframeTime, QStringLiteral("Enter a time in seconds.")};
    // The time is kept as typed, before 0 or beyond the duration too: only the slider is
    // limited to the duration.
    const double time = newKeyframeTime;
    // Clamping comes first and the aspect-ratio adjustment second, so the stored size is the one
    // adjusted to the element even when the clamp changed a side.
    AnimatableValue value = clampKeyframeValue(editor(), *entered);
    if (const QSizeF* size = std::get_if<QSizeF>(&value); size && element_)
        value = AnimationPropertyManager::adjustedSize(*element_, *size);
    SaveResult result;
    std::visit(
        [&](const auto& typed) {
            using T = std::decay_t<decltype(typed)>;
            // The visit turns the type held in the variant into T, which selects the track type.
            // The constexpr test keeps saveTyped() from being instantiated for the two types
            // refused here.
            if constexpr (std::is_same_v<T, PointArray> || std::is_same_v<T, QString>)
                result = {false, time, QStringLiteral("Unsupported property type")};
            else
                result = saveTyped<T>(typed, time);
        },
        value);
    return result;
}

} // namespace tavrello
