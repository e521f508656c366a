#pragma once

#include "BezierControlPoints.h"
#include "KeyframeValues.h"
#include "animation/AnimationController.h"
#include "document/AnimatableProperty.h"
#include "document/CanvasElement.h"

#include <QPointer>
#include <QString>
#include <optional>

namespace tavrello {

// The add and edit keyframe sheet without widgets: proposes or loads the values once,
// holds what the user enters, and adds or replaces the keyframe on saving. A save that
// cannot be applied changes nothing and says why; the sheet stays open then.
class AddKeyframeSheetModel {
public:
    // element: the editor's selected element, which proposes values in add mode.
    AddKeyframeSheetModel(AnimationController& controller, AnimatableProperty property,
                          std::optional<CanvasElement> element, bool isEditingMode,
                          std::optional<double> originalKeyframeTime, double newKeyframeTime);

    const AnimatableProperty& property() const { return property_; }
    KeyframeValueEditor editor() const { return valueEditorFor(property_); }
    bool isEditingMode() const { return isEditingMode_; }
    std::optional<double> originalKeyframeTime() const { return originalKeyframeTime_; }
    QString title() const;        // "Add Keyframe" / "Edit Keyframe"
    QString confirmTitle() const; // "Add Keyframe" / "Update Keyframe"
    double duration() const;

    // Run once when the sheet is shown. Edit mode loads the keyframe at the original time
    // (within the tracks' tolerance); add mode proposes the value at the playhead, or the
    // element's own value.
    void loadInitialValues();
    // Whether edit mode found the keyframe it edits.
    bool hasLoadedKeyframe() const { return loadedKeyframe_; }

    // The curve editor's result becomes the selected easing.
    void applyCurve(const BezierControlPoints& points);

    struct SaveResult {
        bool applied = false;
        double time = 0.0; // the keyframe's time when applied
        QString reason;    // why not, when refused
    };
    // Adds (add mode) or replaces (edit mode) the keyframe. The time is held within
    // 0 … duration and the value within what the property takes; a size is stored as the
    // element draws it (lockedSize). Moving an edited keyframe onto another one replaces that
    // one.
    SaveResult saveKeyframe();

    // What the fields edit. Only the one of the property's editor is used.
    double newKeyframeTime = 0.0;
    QPointF newPositionValue{0, 0};
    QSizeF newSizeValue{50, 50};
    double newRotationValue = 0.0;
    Color newColorValue = Color{0.0, 0.478, 1.0, 1.0}; // the system blue
    double newOpacityValue = 1.0;
    double newFontSizeValue = 16.0;
    double newScaleValue = 1.0;
    EasingFunction selectedEasing = EasingFunction::linear();
    BezierControlPoints customBezierValues;

    // The value field of the property's editor as a track value; nothing for custom.
    std::optional<AnimatableValue> enteredValue() const;
    void setEnteredValue(const AnimatableValue& value);

private:
    // What a size keyframe is drawn as: with the element's aspect-ratio lock, the width with
    // the element's proportions (AnimationPropertyManager::adjustedSize), so the sheet shows and
    // stores what the canvas and the exports draw.
    QSizeF lockedSize(QSizeF size) const;
    template <class T> SaveResult saveTyped(const T& value, double time);
    void proposeFromElement();

    QPointer<AnimationController> controller_;
    AnimatableProperty property_;
    std::optional<CanvasElement> element_;
    bool isEditingMode_ = false;
    std::optional<double> originalKeyframeTime_;
    bool loadedKeyframe_ = false;
};

} // namespace tavrello
