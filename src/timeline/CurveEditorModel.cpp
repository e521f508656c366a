/*
 * Supplies the curve editor with plot points, the mapping between keyframe units and pixels, and
 * the state of the curve being edited. Keyframes are read from the controller on request and
 * reduced to one number each, and CurveGraph derives its ranges from those points. appear() loads
 * the state once, then setComponent and applyPreset change bezierPoints and rebuild previewEasing
 * from it so that the two agree. The edited curve is not written to the keyframe here; the caller
 * takes it from bezierPoints.
 */
#include "CurveEditorModel.h"

#include "PropertyTracks.h"

#include <algorithm>
#include <cmath>

namespace tavrello {

namespace {
// The overloads let one generic lambda plot tracks of different value types, so a new track type
// needs its own overload. Direction is lost here: (3, 4) and (4, 3) both plot at 5.
double plotted(const QPointF& p) {
    return std::sqrt(p.x() * p.x() + p.y() * p.y());
}
double plotted(const QSizeF& s) {
    return s.width();
}
double plotted(double v) {
    return v;
}
double plotted(CGFloat v) {
    return v.value;
}
double plotted(const Color& c) {
    const double brightness = std::max({c.red, c.green, c.blue});
    // An infinite maximum would make the value range infinite and spoil every position in the
    // graph, so 1.0 stands in for it.
    return std::isfinite(brightness) ? brightness : 1.0;
}

// Lines at start + k × step while below end + step (the value exactly one step beyond
// included), each computed from k, never by summing.
std::vector<double> gridLines(double start, double end, double step) {
    std::vector<double> lines;
    // Written as a negation so that a NaN step is refused too.
    if (!(step > 0) || !std::isfinite(start) || !std::isfinite(end))
        return lines;
    // The cap ends the loop even if the comparison below never becomes true.
    for (int k = 0; k < 1000; ++k) {
        const double v = start + k * step;
        // With 0, 100 and 25 the lines are 0, 25, 50, 75, 100 and 125; 150 exceeds 125 and stops
        // the loop.
        if (v > end + step)
            break;
        lines.push_back(v);
    }
    return lines;
}

constexpr double zeroRangeTimeSpan = 30.0;
constexpr double zeroRangeValueSpan = 100.0;
} // namespace

std::vector<CurvePoint> curveKeyframePoints(AnimationController& controller,
                                            const AnimatableProperty& property) {
    std::vector<CurvePoint> points;
    withPropertyTrack(controller, property.id, property.type, [&](const auto& track) {
        for (const auto& k : track->keyframes())
            points.push_back({property.name, k.time, plotted(k.value)});
    });
    // Stable, so keyframes at the same time keep their track order.
    std::stable_sort(points.begin(), points.end(),
                     [](const CurvePoint& a, const CurvePoint& b) { return a.time < b.time; });
    return points;
}

CurveGraph CurveGraph::forPoints(const std::vector<CurvePoint>& points) {
    CurveGraph g;
    if (points.empty())
        return g;
    g.minTime = g.maxTime = points.front().time;
    g.minValue = g.maxValue = points.front().value;
    for (const CurvePoint& p : points) {
        g.minTime = std::min(g.minTime, p.time);
        g.maxTime = std::max(g.maxTime, p.time);
        g.minValue = std::min(g.minValue, p.value);
        g.maxValue = std::max(g.maxValue, p.value);
    }
    // A lone keyframe at 10 gets the range -5 to 25. Without this, x() would divide by zero.
    if (!(g.maxTime > g.minTime)) {
        g.minTime -= zeroRangeTimeSpan / 2;
        g.maxTime = g.minTime + zeroRangeTimeSpan;
    }
    if (!(g.maxValue > g.minValue)) {
        g.minValue -= zeroRangeValueSpan / 2;
        g.maxValue = g.minValue + zeroRangeValueSpan;
    }
    return g;
}

double CurveGraph::x(double time, double width) const {
    return (time - minTime) / (maxTime - minTime) * width;
}

// Widget y grows downwards, hence the subtraction: 25 in a range of 0 to 100 and a height of 200
// lands at 150.
double CurveGraph::y(double value, double height) const {
    return height - (value - minValue) / (maxValue - minValue) * height;
}

// The inverse of x(), for a width above zero. In a range of 0 to 30 and a width of 600, position
// 700 gives 35, which is held at 30.
double CurveGraph::timeAt(double xPos, double width) const {
    const double t = minTime + (maxTime - minTime) * (xPos / width);
    return std::max(minTime, std::min(t, maxTime));
}

std::vector<double> CurveGraph::horizontalLineValues() const {
    return gridLines(minValue, maxValue, 0.25 * (maxValue - minValue));
}

std::vector<double> CurveGraph::verticalLineTimes() const {
    return gridLines(minTime, maxTime, 0.125 * (maxTime - minTime));
}

CurveEditorModel::CurveEditorModel(AnimationController& controller, AnimatableProperty property,
                                   double selectedKeyframeTime)
    : controller_(&controller), property_(std::move(property)), selectedKeyframeTime_(selectedKeyframeTime) {}

std::vector<CurvePoint> CurveEditorModel::keyframePoints() const {
    if (!controller_)
        return {};
    return curveKeyframePoints(*controller_, property_);
}

// If the keyframe is not found or has no custom curve, bezierPoints keeps what it held, at first
// the defaults 0.25, 0.1, 0.25, 1.
void CurveEditorModel::appear() {
    currentTime = selectedKeyframeTime_;
    if (!controller_)
        return;
    withPropertyTrack(*controller_, property_.id, property_.type, [&](const auto& track) {
        if (const auto* k = keyframeNear(*track, selectedKeyframeTime_))
            if (auto points = BezierControlPoints::of(k->easingFunction))
                bezierPoints = *points;
    });
    previewEasing = bezierPoints.easing();
}

void CurveEditorModel::setComponent(int index, double value) {
    BezierControlPoints p = bezierPoints;
    switch (index) {
    case 0:
        p.x1 = value;
        break;
    case 1:
        p.y1 = value;
        break;
    case 2:
        p.x2 = value;
        break;
    case 3:
        p.y2 = value;
        break;
    default:
        return;
    }
    bezierPoints = p;
    previewEasing = bezierPoints.easing();
}

void CurveEditorModel::applyPreset(int index) {
    // The sign is tested before the cast below, which would turn -1 into a huge index.
    if (index < 0 || index >= int(namedCurves().size()))
        return;
    bezierPoints = namedCurves()[std::size_t(index)].points;
    previewEasing = bezierPoints.easing();
}

void CurveEditorModel::keyframeSelected(double time) {
    currentTime = time;
    if (controller_)
        controller_->seek(time);
}

} // namespace tavrello
