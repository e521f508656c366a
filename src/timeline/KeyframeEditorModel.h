#pragma once

#include "animation/AnimationController.h"
#include "document/AnimatableProperty.h"
#include "document/AnimationPropertyManager.h"
#include "document/CanvasElement.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace tavrello {

// The keyframe editor of the selected element, without widgets: which properties (and
// tracks) the element has, the set-up that keeps each track's keyframe at time 0 equal to
// the element, the write-back of animated values into the element, the property and
// keyframe selection, the add and edit requests, the zoom of the ruler and lanes, and the
// toolbar's commands. UI thread only.
class KeyframeEditorModel : public QObject {
    Q_OBJECT

public:
    static constexpr double minScale = 0.5;
    static constexpr double maxScale = 4.0;
    static constexpr double scaleStep = 0.25;

    explicit KeyframeEditorModel(AnimationController& controller, QObject* parent = nullptr);

    AnimationController* animationController() const { return controller_; }

    // ---- The selected element (the editor's binding) ----
    const std::optional<CanvasElement>& selectedElement() const { return selectedElement_; }
    // The editor's selected element changed (or was written back by it). A new element
    // gets the tracks it lacks (its keyframes stay as they are) and the clock at 0; a
    // user's change of the same element's animated values re-seeds the time-0 keyframes of
    // the fields it changed; values the animation itself wrote change none. The picked
    // property and keyframe stay while the same element stays selected.
    void setSelectedElement(const std::optional<CanvasElement>& element);
    // Whether new differs from old only in animated fields that all hold what the tracks
    // give at the clock's current time, or at one of its last few times (the elements as
    // applyKeyframeTracks makes them): a value pushed by playback, not an edit.
    bool isAnimatedWrite(const CanvasElement& old, const CanvasElement& now) const;

    // ---- Properties and tracks ----
    static std::vector<AnimatableProperty> propertiesFor(const CanvasElement& element);
    std::vector<AnimatableProperty> properties() const;
    // The number of keyframes of the track with the id, or nothing when it belongs to
    // another element or no readable track exists.
    std::optional<int> getKeyframeCount(const QString& propertyId) const;
    // Every track of the element exists; a track made here holds the element's value at 0,
    // and of the existing ones those of the realigned fields take it (keeping their easing
    // at 0) while the others keep their keyframes.
    void setupTracksForElement(const CanvasElement& element, AnimatedFields realigned = allAnimatedFields);

    // ---- Selection ----
    const std::optional<AnimatableProperty>& selectedProperty() const { return selectedProperty_; }
    void setSelectedProperty(const std::optional<AnimatableProperty>& property);
    std::optional<double> selectedKeyframeTime() const { return selectedKeyframeTime_; }
    void setSelectedKeyframeTime(std::optional<double> time);

    // ---- Sheet state ----
    double newKeyframeTime() const { return newKeyframeTime_; }
    void setNewKeyframeTime(double time);
    bool isAddingKeyframe() const { return isAddingKeyframe_; }
    void setAddingKeyframe(bool adding);
    bool isEditingKeyframe() const { return isEditingKeyframe_; }
    void setEditingKeyframe(bool editing);
    std::optional<double> editingKeyframeTime() const { return editingKeyframeTime_; }

    // ---- Zoom of the ruler and lanes ----
    double timelineScale() const { return timelineScale_; }
    double timelineOffset() const { return timelineOffset_; }
    void setTimelineOffset(double offset);
    void zoomIn();
    void zoomOut();
    void resetZoom();

    // ---- Toolbar and requests ----
    bool canAddKeyframe() const { return selectedProperty_ && selectedElement_; }
    bool canDeleteKeyframe() const { return selectedKeyframeTime_.has_value(); }
    // Opens the add sheet at the playhead.
    void addKeyframeAtPlayhead();
    // Removes the selected property's keyframe at the selected time and clears the time.
    void deleteSelectedKeyframe();
    // Opens the add sheet at t (a lane click, the K key); nothing without a property.
    void requestAdd(double time);
    // Opens the sheet in edit mode for the keyframe at t.
    void requestEdit(double time);
    // The sheet added or changed the keyframe at t.
    void keyframeReported(double time);
    // Removes the selected property's keyframe at t (the Delete key).
    void requestDelete(double time);
    // Keyframes were changed by a view (sheet, inspector): counts and lanes refresh.
    void tracksEdited() { emit tracksChanged(); }
    // Runs a user's edit of the keyframes of one track (add, value, time, easing, curve,
    // delete) as the editor keeps it: keyframeEditStarting before it, then, when the
    // track's keyframes differ afterwards, the animated values at the playhead are pushed
    // (the canvas shows the edit at once) and the counts and lanes refresh;
    // keyframeEditFinished says whether it changed anything. Returns what the edit returns.
    bool runKeyframeEdit(const QString& actionName, const QString& trackId,
                         const std::function<bool()>& edit);
    // While a value is dragged, its edits make one undo step: only the first that changes
    // something is announced as starting; every one still reports that it finished (the
    // document is marked changed). Picking another property or element ends the drag.
    void setKeyframeDrag(bool dragging);

    // Runs when the editor is shown for the selected element: set-up, clock at 0, and the
    // first property picked after the current event when none is.
    void appear();

signals:
    // An animated value was written into the selected element: the editor stores it (as
    // a programmatic change: no undo step, no change mark).
    void selectedElementWritten(const CanvasElement& element);
    void selectedElementChanged();
    void selectionChanged();  // property or keyframe time
    void sheetStateChanged(); // adding / editing flags
    void zoomChanged();
    void tracksChanged(); // keyframes added or removed through the model
    // A user's keyframe edit is about to run: the editor takes the state undo returns to.
    void keyframeEditStarting(const QString& actionName);
    // It ran; when it changed keyframes, the editor keeps it as an undo step and a change.
    void keyframeEditFinished(const QString& actionName, bool changed);

private:
    void writeAnimated(const QUuid& elementId, const std::function<void(CanvasElement&)>& change);
    bool isAnimatedWriteAt(const CanvasElement& old, const CanvasElement& now, double time) const;
    // The animated fields a user's change from old to now edited: those that differ and do
    // not show what the tracks give at the clock's current or recent times.
    AnimatedFields editedFields(const CanvasElement& old, const CanvasElement& now) const;
    template <class T>
    void setupTrack(const QString& id, const T& value, std::function<void(CanvasElement&, const T&)> change,
                    const QUuid& elementId, bool realign);
    void clearSelection();
    void selectFirstPropertyLater(bool onlyWhenNone);

    QPointer<AnimationController> controller_;
    std::optional<CanvasElement> selectedElement_;
    std::optional<AnimatableProperty> selectedProperty_;
    std::optional<double> selectedKeyframeTime_;
    bool isAddingKeyframe_ = false;
    double newKeyframeTime_ = 0.0;
    bool isEditingKeyframe_ = false;
    std::optional<double> editingKeyframeTime_;
    bool keyframeDrag_ = false;
    bool keyframeDragKept_ = false; // the running drag's undo step is taken
    double timelineScale_ = 1.0;
    double timelineOffset_ = 0.0;
    // The clock's last few times (a ring), for values that reach the model late.
    std::array<double, 8> recentTimes_{};
    std::size_t recentTimeCount_ = 0;
};

} // namespace tavrello
