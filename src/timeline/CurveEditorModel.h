#pragma once

#include "BezierControlPoints.h"
#include "animation/AnimationController.h"
#include "document/AnimatableProperty.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <vector>

namespace tavrello {

// One keyframe as the curve editor's graph plots it.
struct CurvePoint {
    QString name;
    double time = 0.0;
    double value = 0.0;
};

// The property's keyframes, ascending by time, with the plotted value: a position's
// distance from the origin, a size's width, a colour's brightness (its largest
// component), numbers as they are. Empty without a track of the property's value type.
std::vector<CurvePoint> curveKeyframePoints(AnimationController& controller,
                                            const AnimatableProperty& property);

// Where the graph puts times and values. A range that is zero wide (one keyframe, or all
// at one time or value) is widened around its value, so points sit in the middle and
// every position is finite.
struct CurveGraph {
    double minTime = 0.0;
    double maxTime = 30.0;
    double minValue = 0.0;
    double maxValue = 100.0;

    static CurveGraph forPoints(const std::vector<CurvePoint>& points);
    double x(double time, double width) const;
    double y(double value, double height) const;
    // The time under a horizontal position, held within the time range.
    double timeAt(double x, double width) const;
    // Grid lines: quarters of the value range and eighths of the time range, both ends
    // included, plus one step beyond the far end.
    std::vector<double> horizontalLineValues() const;
    std::vector<double> verticalLineTimes() const;
};

// The curve editor sheet without widgets.
class CurveEditorModel {
public:
    CurveEditorModel(AnimationController& controller, AnimatableProperty property,
                     double selectedKeyframeTime);

    const AnimatableProperty& property() const { return property_; }
    std::vector<CurvePoint> keyframePoints() const;

    // When the sheet is shown: the line at the keyframe's time, and the keyframe's own
    // custom curve when it has one.
    void appear();
    void setComponent(int index, double value); // 0 x1, 1 y1, 2 x2, 3 y2
    void applyPreset(int index);                // the named curves in order
    // A keyframe point tapped in the graph: the line moves there and the clock seeks to it.
    void keyframeSelected(double time);

    double currentTime = 0.0;
    BezierControlPoints bezierPoints;
    EasingFunction previewEasing = EasingFunction::linear();

private:
    QPointer<AnimationController> controller_;
    AnimatableProperty property_;
    double selectedKeyframeTime_ = 0.0;
};

} // namespace tavrello
