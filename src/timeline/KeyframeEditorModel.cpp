/*
 * Keeps an element's keyframe tracks and its displayed values in step. Selecting an element makes
 * its missing tracks, whose writers lead from the controller through writeAnimated back into
 * selectedElement_ and out by signal. The owner may then hand the same value back to
 * setSelectedElement, so the model compares it with what the tracks give at the current and recent
 * clock times to tell an echo from a user's edit. Edits reseed the keyframes at 0. Keyframe
 * changes by the delete commands and by callers with their own edits run through runKeyframeEdit,
 * which brackets them with the signals undo relies on.
 */
#include "KeyframeEditorModel.h"

#include "PropertyTracks.h"
#include "document/AnimationPropertyManager.h"
#include "export/ElementState.h"

#include <QLoggingCategory>
#include <QTimer>
#include <cmath>

namespace tavrello {

namespace {
// Warnings and above show by default; the debug and info messages below need a logging rule that
// enables this category.
Q_LOGGING_CATEGORY(lcKeyframeEditor, "com.app.Tavrello.KeyframeEditorView", QtWarningMsg)

using Type = AnimatableProperty::PropertyType;

// Exact equality where a NaN counts as a change.
bool sameNumber(double a, double b) {
    return a == b;
}
bool samePoint(QPointF a, QPointF b) {
    return sameNumber(a.x(), b.x()) && sameNumber(a.y(), b.y());
}
bool sameSize(QSizeF a, QSizeF b) {
    return sameNumber(a.width(), b.width()) && sameNumber(a.height(), b.height());
}
bool sameColor(const Color& a, const Color& b) {
    return a == b;
}

// Compares the six fields that setupTracksForElement makes tracks for. Differences elsewhere in
// the element, such as its name, do not count here.
bool animatedFieldsEqual(const CanvasElement& a, const CanvasElement& b) {
    return samePoint(a.position, b.position) && sameSize(a.size, b.size) &&
           sameNumber(a.rotation, b.rotation) && sameColor(a.color, b.color) &&
           sameNumber(a.opacity, b.opacity) && sameNumber(a.fontSize, b.fontSize);
}
} // namespace

KeyframeEditorModel::KeyframeEditorModel(AnimationController& controller, QObject* parent)
    : QObject(parent), controller_(&controller) {
    // The count keeps growing and its remainder picks the slot: with eight slots, the ninth time
    // (count 8) overwrites slot 0. Readers cap the count at the array size, so unfilled slots are
    // not taken for clock times.
    connect(&controller, &AnimationController::currentTimeChanged, this,
            [this](double time) { recentTimes_[recentTimeCount_++ % recentTimes_.size()] = time; });
}

std::vector<AnimatableProperty> KeyframeEditorModel::propertiesFor(const CanvasElement& element) {
    const QString uuid = uuidText(element.id);
    std::vector<AnimatableProperty> rows{
        {uuid + QStringLiteral("_position"), QStringLiteral("Position"), Type::position(),
         QStringLiteral("arrow.up.and.down.and.arrow.left.and.right")},
        {uuid + QStringLiteral("_size"), QStringLiteral("Size"), Type::size(),
         QStringLiteral("arrow.up.left.and.arrow.down.right")},
        {uuid + QStringLiteral("_rotation"), QStringLiteral("Rotation"), Type::rotation(),
         QStringLiteral("arrow.clockwise")},
        {uuid + QStringLiteral("_color"), QStringLiteral("Color"), Type::color(),
         QStringLiteral("paintpalette")},
        {uuid + QStringLiteral("_opacity"), QStringLiteral("Opacity"), Type::opacity(),
         QStringLiteral("slider.horizontal.below.rectangle")},
    };
    // Font size exists for text elements alone, and setupTracksForElement makes its track under
    // the same condition. The id suffixes here must match the ones used there, or a row would find
    // no track.
    if (element.type == CanvasElement::ElementType::text)
        rows.push_back({uuid + QStringLiteral("_fontSize"), QStringLiteral("Font Size"), Type::scale(),
                        QStringLiteral("textformat.size")});
    return rows;
}

std::vector<AnimatableProperty> KeyframeEditorModel::properties() const {
    if (!selectedElement_)
        return {};
    return propertiesFor(*selectedElement_);
}

std::optional<int> KeyframeEditorModel::getKeyframeCount(const QString& propertyId) const {
    // Ids begin with the element's uuid, so the prefix test turns away rows of an element that is
    // no longer selected.
    if (!selectedElement_ || !controller_ || !propertyId.startsWith(uuidText(selectedElement_->id)))
        return std::nullopt;
    const std::shared_ptr<AnyKeyframeTrack> track = controller_->track(propertyId);
    if (!track)
        return std::nullopt;
    switch (track->valueKind()) {
    case ValueKind::point:
    case ValueKind::cgFloat:
    case ValueKind::size:
    case ValueKind::doubleValue:
    case ValueKind::color:
    case ValueKind::pointArray:
        return int(track->keyframeCount());
    default:
        return std::nullopt;
    }
}

// Makes sure the track exists and, when realigned, that its keyframe at 0 holds the given value.
// Keyframes at other times are untouched unless the track has another value type, in which case a
// new track takes its place.
template <class T>
void KeyframeEditorModel::setupTrack(const QString& id, const T& value,
                                     std::function<void(CanvasElement&, const T&)> change,
                                     const QUuid& elementId, bool realign) {
    // A field not realigned keeps its track, of another value type too, and its keyframes.
    if (!realign && controller_->track(id))
        return;
    if (auto track = controller_->getTrack<T>(id)) {
        EasingFunction easing = EasingFunction::linear();
        for (const Keyframe<T>& k : track->keyframes()) {
            // The easing is read before the removal, and the loop ends right after it, so neither
            // k nor the iteration is used once the list has changed.
            if (k.time == 0.0) {
                // The new keyframe at 0 takes over the easing of the one it replaces.
                easing = k.easingFunction;
                track->removeKeyframe(0.0);
                break;
            }
        }
        track->addKeyframe(Keyframe<T>{0.0, value, easing});
        return;
    }
    // Missing, or of another value type: a new track (with a writer) replaces it.
    QPointer<KeyframeEditorModel> self(this);
    // The writer is held by the track and may be called after this model is gone, hence the
    // guarded pointer. It carries the element's id because the selection may have moved on by the
    // time a value arrives.
    auto track = controller_->addTrack<T>(id, [self, elementId, change](const T& v) {
        if (self)
            self->writeAnimated(elementId, [&](CanvasElement& e) { change(e, v); });
    });
    track->addKeyframe(Keyframe<T>{0.0, value, EasingFunction::linear()});
}

// Creates or realigns the tracks field by field. With the default flags each existing track takes
// the element's value at 0; with an empty set, existing tracks are left alone and just the missing
// ones are made.
void KeyframeEditorModel::setupTracksForElement(const CanvasElement& element, AnimatedFields realigned) {
    if (!controller_)
        return;
    const QString uuid = uuidText(element.id);
    const QUuid id = element.id;
    setupTrack<QPointF>(
        uuid + QStringLiteral("_position"), element.position,
        [](CanvasElement& e, const QPointF& v) { e.position = v; }, id,
        realigned.testFlag(AnimatedField::position));
    setupTrack<QSizeF>(
        uuid + QStringLiteral("_size"), element.size,
        [](CanvasElement& e, const QSizeF& v) { e.size = AnimationPropertyManager::adjustedSize(e, v); }, id,
        realigned.testFlag(AnimatedField::size));
    setupTrack<double>(
        uuid + QStringLiteral("_rotation"), element.rotation,
        [](CanvasElement& e, const double& v) { e.rotation = v; }, id,
        realigned.testFlag(AnimatedField::rotation));
    setupTrack<Color>(
        uuid + QStringLiteral("_color"), element.color, [](CanvasElement& e, const Color& v) { e.color = v; },
        id, realigned.testFlag(AnimatedField::color));
    setupTrack<double>(
        uuid + QStringLiteral("_opacity"), element.opacity,
        [](CanvasElement& e, const double& v) { e.opacity = v; }, id,
        realigned.testFlag(AnimatedField::opacity));
    // Font size is keyed as CGFloat, a value type distinct from the plain double of rotation and
    // opacity, so getTrack must be asked for that type.
    if (element.type == CanvasElement::ElementType::text)
        setupTrack<CGFloat>(
            uuid + QStringLiteral("_fontSize"), CGFloat(element.fontSize),
            [](CanvasElement& e, const CGFloat& v) {
                e.fontSize = AnimationPropertyManager::clampedFontSize(v.value);
            },
            id, realigned.testFlag(AnimatedField::fontSize));
    qCDebug(lcKeyframeEditor).noquote()
        << "KeyframeEditorView DEBUG: tracks set up for " + element.displayName;
    emit tracksChanged();
}

// Receives the values the tracks push. A push for an element other than the selected one is
// dropped, as tracks of earlier selections can still have writers.
void KeyframeEditorModel::writeAnimated(const QUuid& elementId,
                                        const std::function<void(CanvasElement&)>& change) {
    if (!selectedElement_ || selectedElement_->id != elementId)
        return;
    CanvasElement copy = *selectedElement_;
    change(copy);
    // A push that changes nothing ends here, so a still field does not send signals on every tick.
    // Without this, listeners would refresh for each track written.
    if (animatedFieldsEqual(copy, *selectedElement_))
        return;
    selectedElement_ = copy;
    emit selectedElementWritten(copy);
    emit selectedElementChanged();
}

// Answers whether a change of the same element can be explained by playback. The clock's current
// time is tried first, then the remembered ones; one matching time is enough, but all changed
// fields must match at that same time.
bool KeyframeEditorModel::isAnimatedWrite(const CanvasElement& old, const CanvasElement& now) const {
    if (!controller_ || old.id != now.id || animatedFieldsEqual(old, now))
        return false;
    // The editor hands a pushed value back a turn of the event loop later, and during
    // playback the clock may have ticked on meanwhile: the values of the last few clock
    // times count as playback too.
    if (isAnimatedWriteAt(old, now, controller_->currentTime()))
        return true;
    const std::size_t known = std::min(recentTimeCount_, recentTimes_.size());
    for (std::size_t i = 0; i < known; ++i)
        if (isAnimatedWriteAt(old, now, recentTimes_[i]))
            return true;
    return false;
}

bool KeyframeEditorModel::isAnimatedWriteAt(const CanvasElement& old, const CanvasElement& now,
                                            double t) const {
    // Only animated fields may differ.
    CanvasElement rest = now;
    // Levelling the animated fields leaves just the other differences in the comparison: a changed
    // name, for example, makes rest differ from old, and the change counts as an edit.
    rest.position = old.position;
    rest.size = old.size;
    rest.rotation = old.rotation;
    rest.color = old.color;
    rest.opacity = old.opacity;
    rest.fontSize = old.fontSize;
    rest.scale = old.scale;
    if (!(rest == old))
        return false;
    // Each field that changed must show what the tracks give at t; one that did not change
    // may still hold a value of another time.
    const CanvasElement animated = applyKeyframeTracks({old}, controller_->tracks(), t).front();
    // With linear opacity keyframes of 0 at 0 s and 1 at 2 s, the tracks give 0.5 at t = 1: a
    // change to 0.5 passes, while one to 0.7 fails and makes the whole change an edit.
    return (samePoint(old.position, now.position) || samePoint(animated.position, now.position)) &&
           (sameSize(old.size, now.size) || sameSize(animated.size, now.size)) &&
           (sameNumber(old.rotation, now.rotation) || sameNumber(animated.rotation, now.rotation)) &&
           (sameColor(old.color, now.color) || sameColor(animated.color, now.color)) &&
           (sameNumber(old.opacity, now.opacity) || sameNumber(animated.opacity, now.opacity)) &&
           (sameNumber(old.fontSize, now.fontSize) || sameNumber(animated.fontSize, now.fontSize)) &&
           (sameNumber(old.scale, now.scale) || sameNumber(animated.scale, now.scale));
}

AnimatedFields KeyframeEditorModel::editedFields(const CanvasElement& old, const CanvasElement& now) const {
    AnimatedFields edited = AnimationPropertyManager::changedFields(old, now);
    if (!controller_ || !edited)
        return edited;
    // A field that shows what the tracks give at a time the clock stood at lately was
    // written by the animation: it stays out, so its keyframe at 0 keeps the value at rest.
    const TrackSnapshot tracks = controller_->tracks();
    const auto keepOnlyEditsAt = [&](double t) {
        const CanvasElement animated = applyKeyframeTracks({old}, tracks, t).front();
        // Intersecting keeps a field only while it differs from the tracks at every time tried. If
        // the tracks give opacity 0.5 and rotation 0 throughout, an element now showing 0.5 and 30
        // keeps rotation and loses opacity.
        edited &= AnimationPropertyManager::changedFields(animated, now);
    };
    keepOnlyEditsAt(controller_->currentTime());
    const std::size_t known = std::min(recentTimeCount_, recentTimes_.size());
    for (std::size_t i = 0; i < known; ++i)
        keepOnlyEditsAt(recentTimes_[i]);
    return edited;
}

// Sorts an incoming element into four cases: unchanged (ignored), written by the animation
// (announced, tracks untouched), another element or none (selection cleared, and tracks set up for
// an element), or an edit of the same one (edited fields reseeded).
void KeyframeEditorModel::setSelectedElement(const std::optional<CanvasElement>& element) {
    const std::optional<CanvasElement> old = selectedElement_;
    const bool bothEmpty = !old && !element;
    if (bothEmpty || (old && element && *old == *element))
        return;
    // Stored before the set-up and the signals, since appear(), the track writers and the
    // listeners all read the selected element from here.
    selectedElement_ = element;
    const bool sameElement = old && element && old->id == element->id;
    if (sameElement && isAnimatedWrite(*old, *element)) {
        emit selectedElementChanged();
        return;
    }
    // The picked property and keyframe belong to the element: they go with it, and stay
    // through edits of it.
    if (!sameElement)
        clearSelection();
    if (!element) {
        qCInfo(lcKeyframeEditor) << "KeyframeEditorView: Element deselected";
    } else if (!sameElement) {
        qCInfo(lcKeyframeEditor) << "KeyframeEditorView: New element selected, setting up tracks";
        appear();
        // appear() has already queued a pick that yields to an existing property; this one picks
        // the first row regardless. When both land on the same row, setSelectedProperty ignores
        // the second.
        selectFirstPropertyLater(false);
    } else if (!animatedFieldsEqual(*old, *element)) {
        qCInfo(lcKeyframeEditor) << "KeyframeEditorView: Element properties changed, updating tracks";
        // Away from time 0 the fields the user did not touch show animated values, which
        // must not become the keyframes at 0: only the edited fields are written.
        setupTracksForElement(*element, editedFields(*old, *element));
    }
    emit selectedElementChanged();
}

// The order matters: the tracks must exist before the clock goes to 0 and the values at 0 are
// pushed into the element.
void KeyframeEditorModel::appear() {
    if (!selectedElement_ || !controller_)
        return;
    // Showing an element is no edit of it: it gets the tracks it lacks, and the keyframes it
    // has stay as they are (the element may show animated values of the playhead now).
    setupTracksForElement(*selectedElement_, {});
    controller_->seek(0.0);
    controller_->updateAnimatedProperties();
    selectFirstPropertyLater(true);
}

void KeyframeEditorModel::selectFirstPropertyLater(bool onlyWhenNone) {
    // The zero timer waits for the event loop, and the rows are read when it fires, so a
    // deselection in between leaves nothing to pick. With this as context, a destroyed model is
    // not called.
    QTimer::singleShot(0, this, [this, onlyWhenNone] {
        if (onlyWhenNone && selectedProperty_)
            return;
        const auto rows = properties();
        if (!rows.empty())
            setSelectedProperty(rows.front());
    });
}

void KeyframeEditorModel::clearSelection() {
    setKeyframeDrag(false);
    // Taken before the resets, so clearing an already empty selection sends no signal.
    const bool changed = selectedProperty_ || selectedKeyframeTime_;
    selectedProperty_.reset();
    selectedKeyframeTime_.reset();
    if (changed)
        emit selectionChanged();
}

void KeyframeEditorModel::setSelectedProperty(const std::optional<AnimatableProperty>& property) {
    if (selectedProperty_ == property)
        return;
    // Ending the drag here makes the next edit announce its own undo step. The keyframe time is
    // dropped as well, because it refers to the former property's track.
    setKeyframeDrag(false);
    selectedProperty_ = property;
    selectedKeyframeTime_.reset();
    emit selectionChanged();
}

void KeyframeEditorModel::setSelectedKeyframeTime(std::optional<double> time) {
    if (selectedKeyframeTime_ == time)
        return;
    selectedKeyframeTime_ = time;
    emit selectionChanged();
}

// Sends no signal: the time is read when the sheet is opened.
void KeyframeEditorModel::setNewKeyframeTime(double time) {
    newKeyframeTime_ = time;
}

void KeyframeEditorModel::setAddingKeyframe(bool adding) {
    if (isAddingKeyframe_ == adding)
        return;
    isAddingKeyframe_ = adding;
    emit sheetStateChanged();
}

void KeyframeEditorModel::setEditingKeyframe(bool editing) {
    if (isEditingKeyframe_ == editing)
        return;
    isEditingKeyframe_ = editing;
    // The edited time has meaning only in edit mode, so it goes with the flag, before listeners
    // hear of the change.
    if (!editing)
        editingKeyframeTime_.reset();
    emit sheetStateChanged();
}

void KeyframeEditorModel::setTimelineOffset(double offset) {
    if (timelineOffset_ == offset || !std::isfinite(offset))
        return;
    timelineOffset_ = offset;
    emit zoomChanged();
}

// Steps of 0.25 are exact in binary, so zooming in and out again returns to exactly 1.0. From
// there twelve steps in reach 4.0 and two steps out reach 0.5; further steps stay at the limit.
void KeyframeEditorModel::zoomIn() {
    timelineScale_ = std::min(timelineScale_ + scaleStep, maxScale);
    emit zoomChanged();
}

void KeyframeEditorModel::zoomOut() {
    timelineScale_ = std::max(timelineScale_ - scaleStep, minScale);
    emit zoomChanged();
}

void KeyframeEditorModel::resetZoom() {
    timelineScale_ = 1.0;
    timelineOffset_ = 0.0;
    emit zoomChanged();
}

void KeyframeEditorModel::addKeyframeAtPlayhead() {
    if (!controller_)
        return;
    requestAdd(controller_->currentTime());
}

void KeyframeEditorModel::deleteSelectedKeyframe() {
    if (!selectedProperty_ || !selectedKeyframeTime_)
        return;
    // Copies, because the signals sent during the edit may lead to a changed selection. The lambda
    // can hold id by reference since runKeyframeEdit calls it before returning.
    const QString id = selectedProperty_->id;
    const double time = *selectedKeyframeTime_;
    runKeyframeEdit(QStringLiteral("Delete Keyframe"), id,
                    [this, &id, time] { return controller_ && controller_->removeKeyframe(id, time); });
    setSelectedKeyframeTime(std::nullopt);
}

// Decides by comparing the track's keyframes before and after, not by the edit's result. The
// finishing signal goes out in both cases, with changed telling whether the step is worth keeping.
bool KeyframeEditorModel::runKeyframeEdit(const QString& actionName, const QString& trackId,
                                          const std::function<bool()>& edit) {
    // A missing track reads as an empty list, so an edit that creates the track with a keyframe,
    // or removes the last one, still shows as a change.
    const auto keyframesNow = [this, &trackId] {
        std::vector<KeyframeProtocol> keyframes;
        if (controller_)
            if (const std::shared_ptr<AnyKeyframeTrack> track = controller_->track(trackId))
                keyframes = track->anyKeyframes();
        return keyframes;
    };
    const std::vector<KeyframeProtocol> before = keyframesNow();
    if (!keyframeDragKept_)
        emit keyframeEditStarting(actionName);
    const bool result = edit();
    const std::vector<KeyframeProtocol> after = keyframesNow();
    // This form of std::equal also compares the lengths, so an added or removed keyframe counts
    // without a separate test.
    const bool changed = !std::equal(before.begin(), before.end(), after.begin(), after.end(),
                                     [](const KeyframeProtocol& a, const KeyframeProtocol& b) {
                                         return a.time == b.time && a.easingFunction == b.easingFunction &&
                                                sameValue(a.anyValue, b.anyValue);
                                     });
    if (changed) {
        if (controller_)
            controller_->updateAnimatedProperties();
        emit tracksChanged();
        // In a drag of three changing edits the first announces its start and sets this flag, and
        // the other two just report that they finished. Outside a drag the flag stays false, so
        // each edit starts its own step.
        keyframeDragKept_ = keyframeDrag_;
    }
    emit keyframeEditFinished(actionName, changed);
    return result;
}

void KeyframeEditorModel::setKeyframeDrag(bool dragging) {
    keyframeDrag_ = dragging;
    if (!dragging)
        keyframeDragKept_ = false;
}

void KeyframeEditorModel::requestAdd(double time) {
    // The sheet edits one property of one element; without both there is nothing to add to.
    if (!canAddKeyframe())
        return;
    // Set before the flag, because setAddingKeyframe signals at once and a listener that opens the
    // sheet reads the time during that signal.
    newKeyframeTime_ = time;
    setAddingKeyframe(true);
}

void KeyframeEditorModel::requestEdit(double time) {
    if (!canAddKeyframe())
        return;
    editingKeyframeTime_ = time;
    newKeyframeTime_ = time;
    // Set directly rather than through setEditingKeyframe, so the signal goes out even when edit
    // mode was already on and just the time is new. Both times are in place before it.
    isEditingKeyframe_ = true;
    emit sheetStateChanged();
}

void KeyframeEditorModel::keyframeReported(double time) {
    emit tracksChanged();
    setSelectedKeyframeTime(time);
}

// Takes the time from the caller instead of the selection, yet runs through runKeyframeEdit like
// the toolbar's delete, so undo treats both alike.
void KeyframeEditorModel::requestDelete(double time) {
    if (!selectedProperty_ || !controller_)
        return;
    const QString id = selectedProperty_->id;
    runKeyframeEdit(QStringLiteral("Delete Keyframe"), id,
                    [this, &id, time] { return controller_ && controller_->removeKeyframe(id, time); });
}

} // namespace tavrello
