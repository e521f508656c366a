#pragma once

#include "CurveEditorModel.h"
#include "NumberField.h"

#include <QDialog>
#include <QLabel>
#include <array>
#include <functional>

namespace tavrello {

// The graph of a property's keyframes (time across, value upwards) with a line at the
// sheet's time. A press on a point reports that keyframe; a press or drag elsewhere moves
// the line.
class CurveEditorView : public QWidget {
    Q_OBJECT

public:
    explicit CurveEditorView(QString property, QWidget* parent = nullptr);

    void setKeyframes(std::vector<CurvePoint> keyframes);
    void setCurrentTime(double time);
    double currentTime() const { return currentTime_; }
    QRectF drawingArea() const;
    // Where a keyframe point is drawn, in this widget's coordinates.
    QPointF pointPosition(const CurvePoint& point) const;

signals:
    void keyframeSelected(const CurvePoint& point);
    void currentTimeChanged(double time);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void scrubTo(double x);

    QString property_;
    std::vector<CurvePoint> keyframes_;
    double currentTime_ = 0.0;
    bool pressedPoint_ = false;
};

// The curve editor sheet: four control-value fields, four preset curves, the readout,
// and the graph. "Done" and "Apply Curve" report the curve once and close; "Cancel"
// closes without reporting.
class CurveEditorSheet : public QDialog {
    Q_OBJECT

public:
    CurveEditorSheet(AnimationController& controller, const AnimatableProperty& property,
                     double selectedKeyframeTime,
                     std::function<void(const BezierControlPoints&)> onCurveUpdate,
                     QWidget* parent = nullptr);

    const CurveEditorModel& model() const { return model_; }

private:
    void refresh();
    void confirm();

    CurveEditorModel model_;
    std::function<void(const BezierControlPoints&)> onCurveUpdate_;
    CurveEditorView* graph_ = nullptr;
    std::array<NumberField*, 4> fields_{};
    QLabel* readout_ = nullptr;
};

} // namespace tavrello
