#pragma once

#include "AddKeyframeSheetModel.h"
#include "EasingSection.h"
#include "NumberField.h"
#include "ValueEditor.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <functional>

namespace tavrello {

// The add and edit keyframe sheet. Closes only when the keyframe was added or replaced;
// a refused save shows its reason and keeps the sheet open. Return or Ctrl+Return confirms
// (a field being typed in commits first), Escape or Ctrl+Escape cancels.
class AddKeyframeSheet : public QDialog {
    Q_OBJECT

public:
    AddKeyframeSheet(AnimationController& controller, const AnimatableProperty& property,
                     const std::optional<CanvasElement>& selectedElement, bool isEditingMode,
                     std::optional<double> originalKeyframeTime, double newKeyframeTime,
                     QWidget* parent = nullptr);

    AddKeyframeSheetModel& model() { return model_; }
    // How a save is kept; without one it only changes the track.
    void setEditRunner(KeyframeEditRunner runner) { editRunner_ = std::move(runner); }

signals:
    // The keyframe was saved at this time.
    void keyframeSaved(double time);

private:
    void refresh();
    void save();
    void openCurveEditor();

    AnimationController& controller_;
    AddKeyframeSheetModel model_;
    NumberField* timeField_ = nullptr;
    QSlider* timeSlider_ = nullptr;
    ValueEditor* valueEditor_ = nullptr;
    EasingSection* easing_ = nullptr;
    QLabel* error_ = nullptr;
    bool refreshing_ = false;
    KeyframeEditRunner editRunner_;
};

} // namespace tavrello
