#pragma once

#include "EasingSection.h"
#include "PropertyInspectorModel.h"
#include "ValueEditor.h"

#include <QLabel>
#include <QWidget>
#include <optional>

namespace tavrello {

// The inspector of the selected property: the keyframe at the selected time, its value
// editor and its easing, all edited in place in the track.
class PropertyInspectorView : public QWidget {
    Q_OBJECT

public:
    PropertyInspectorView(AnimationController& controller, const AnimatableProperty& property,
                          QWidget* parent = nullptr);

    PropertyInspectorModel& model() { return model_; }
    QSize minimumSizeHint() const override;
    // The editor's selected keyframe time; reloads the keyframe's easing.
    void setSelectedKeyframeTime(std::optional<double> time);
    // Reads the track again (after keyframes changed elsewhere): the keyframe's value and
    // easing.
    void refresh();
    // How its edits (value, easing, curve) are kept; without one they only change the track.
    void setEditRunner(KeyframeEditRunner runner) { editRunner_ = std::move(runner); }

signals:
    void keyframesEdited();
    // A value slider is dragged (true) or let go (false): its edits are one undo step.
    void valueDragChanged(bool dragging);

private:
    void openCurveEditor();

    AnimationController& controller_;
    PropertyInspectorModel model_;
    std::optional<double> selectedTime_;
    KeyframeEditRunner editRunner_;
    QLabel* placeholder_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    ValueEditor* valueEditor_ = nullptr;
    EasingSection* easing_ = nullptr;
};

} // namespace tavrello
