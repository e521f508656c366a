#pragma once

#include "BezierControlPoints.h"
#include "animation/EasingFunction.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <vector>

namespace tavrello {

// The easing controls of the inspector and the add and edit sheet: a heading with the
// easing's name and the curve editor button, the segmented picker, and the control-value
// readout while the easing is a custom curve.
class EasingSection : public QWidget {
    Q_OBJECT

public:
    enum class Style { inspector, sheet };
    explicit EasingSection(Style style, QWidget* parent = nullptr);

    // Shows the easing (the picker's fifth row and the readout follow it).
    void setEasing(const EasingFunction& easing);
    EasingFunction easing() const { return easing_; }

signals:
    // A picker row was chosen (also the custom row, which re-selects the same curve).
    void easingChosen(const EasingFunction& easing);
    void curveEditorRequested();

private:
    // Checks the row of the easing, making the buttons again only when the rows change.
    void syncPicker();
    void rebuildPicker(const std::vector<EasingPickerRow>& rows);

    Style style_;
    EasingFunction easing_;
    QLabel* badge_ = nullptr;
    QWidget* pickerRow_ = nullptr;
    QButtonGroup* group_ = nullptr;
    std::vector<EasingPickerRow> shownRows_;
    QWidget* readoutBlock_ = nullptr;
    QLabel* readout_ = nullptr;
};

} // namespace tavrello
