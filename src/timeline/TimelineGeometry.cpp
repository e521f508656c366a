/*
 * Does the arithmetic of the timeline, from pointer positions to times and from available space to
 * heights, without touching a widget. A scrub turns x into a time, snaps it and then clamps it; a
 * lane click turns the release point into a time and looks for the nearest keyframe. The ruler
 * draws from the same half-second grid that snapping uses. TimeMapping divides by duration, scale
 * and width, so the ruler and the lane click ask isUsable first.
 */
#include "TimelineGeometry.h"

#include <algorithm>
#include <cmath>

namespace tavrello {

namespace {
constexpr double gridStep = 0.5;
constexpr double laneSelectDistance = 0.2;
constexpr double laneClickSlop = 5.0;
} // namespace

bool TimeMapping::isTimeVisible(double t) const {
    const double visible = visibleDuration();
    const double margin = 0.1 * visible;
    // Five visible seconds from offset 0 accept -0.5 to 5.5, both ends included.
    return offset - margin <= t && t <= offset + visible + margin;
}

bool TimeMapping::isUsable() const {
    return std::isfinite(duration) && duration > 0 && std::isfinite(scale) && scale > 0 &&
           std::isfinite(width) && width > 0 && std::isfinite(offset);
}

SnapResult snapToNearestPoint(double t, const std::vector<double>& keyframeTimes,
                              const std::vector<double>& markerTimes, double duration, double scale,
                              double threshold) {
    if (!std::isfinite(t))
        return {t, false};
    std::optional<double> best;
    double bestDistance = 0;
    auto consider = [&](double candidate) {
        const double d = std::abs(candidate - t);
        // The strict comparison leaves a tie with the earlier candidate, so the order of the
        // consider calls below is the order of preference.
        if (!best || d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    };
    for (double k : keyframeTimes)
        consider(k);
    for (double m : markerTimes)
        consider(m);
    if (std::isfinite(duration) && duration >= 0) {
        // The grid points are 0, 0.5, … up to the whole part of twice the duration; the
        // nearest one is the lower on a tie.
        const double last = std::floor(duration / gridStep);
        // For 0.75 this is ceil(1.5 - 0.5) = 1, the point 0.5; 0.8 gives 2, the point 1.0. With a
        // duration of 1.2, last is 2, so a time of 9 also gets 1.0.
        const double k = std::clamp(std::ceil(t / gridStep - 0.5), 0.0, last);
        consider(k * gridStep);
    }
    // Zooming in narrows the reach in seconds: a threshold of 0.1 at scale 2 snaps within 0.05.
    if (best && bestDistance <= threshold / scale)
        return {*best, true};
    return {t, false};
}

ScrubTime scrubTimeAt(const TimeMapping& mapping, double x, const std::vector<double>& keyframeTimes,
                      const std::vector<double>& markerTimes, double threshold) {
    const double raw = mapping.time(x);
    const SnapResult snap =
        snapToNearestPoint(raw, keyframeTimes, markerTimes, mapping.duration, mapping.scale, threshold);
    // With the arguments in this order a NaN time passes through both min and max, and the next
    // line turns it into 0.
    const double clamped = std::max(std::min(snap.time, mapping.duration), 0.0);
    const double value = std::isnan(clamped) ? 0.0 : clamped;
    return {value, snap.snapped, value == 0.0 || value == mapping.duration};
}

std::vector<RulerTick> visibleRulerTicks(const TimeMapping& mapping) {
    std::vector<RulerTick> ticks;
    if (!mapping.isUsable())
        return ticks;
    const double pixelsPerSecond = mapping.scale / mapping.duration * mapping.width;
    double step = gridStep;
    // At one pixel per second the step goes 0.5, 1, 2 and stops there. The upper bound ends the
    // loop when the pixel rate is so small that it has become 0.
    while (step * pixelsPerSecond < 2.0 && step < 1e300)
        step *= 2;
    // Ticks whose centre falls within the width, over the grid 0 … duration.
    const double lastIndex = std::floor(mapping.duration / step);
    // An offset of 1.2 with step 0.5 starts at index 3, the tick at 1.5. The bounds lastIndex + 1
    // here and -1 below leave the loop empty when the view lies wholly past the end or before 0.
    const double first = std::clamp(std::ceil(mapping.offset / step), 0.0, lastIndex + 1);
    const double last =
        std::clamp(std::floor((mapping.offset + mapping.visibleDuration()) / step), -1.0, lastIndex);
    for (double i = first; i <= last; i += 1) {
        // Multiplied out from the index, so no rounding error adds up from tick to tick.
        const double t = i * step;
        ticks.push_back({t, std::fmod(t, 1.0) == 0.0});
    }
    return ticks;
}

std::optional<double> nearestKeyframeTime(const std::vector<double>& sortedTimes, double t) {
    std::optional<double> best;
    double bestDistance = 0;
    for (double k : sortedTimes) {
        const double d = std::abs(k - t);
        if (!best || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

LaneClick laneClick(const TimeMapping& mapping, const std::vector<double>& sortedKeyframeTimes, QPointF press,
                    QPointF release) {
    if (!mapping.isUsable())
        return {};
    // The release point decides, not the press, so a drag that ends near a keyframe selects it.
    // The slop below matters just for adding.
    const double t = mapping.time(release.x());
    if (const auto n = nearestKeyframeTime(sortedKeyframeTimes, t);
        n && std::abs(*n - t) < laneSelectDistance)
        return {LaneClick::Action::select, *n};
    if (std::abs(release.x() - press.x()) < laneClickSlop &&
        std::abs(release.y() - press.y()) < laneClickSlop)
        return {LaneClick::Action::add, std::max(std::min(t, mapping.duration), 0.0)};
    return {};
}

double TimelinePanelLimits::clamp(double height) const {
    // The maximum is applied last and wins if it is below the minimum: with a dynamic maximum of
    // 50, a height of 55 becomes 50.
    return std::min(std::max(height, minHeight), effectiveMaxHeight());
}

std::optional<double> TimelinePanelLimits::reclampTarget(double height) const {
    if (height > effectiveMaxHeight())
        return effectiveMaxHeight();
    if (height < minHeight)
        return minHeight;
    return std::nullopt;
}

TimelinePanelLimits::HandleTone TimelinePanelLimits::handleTone(double height, bool hasSelection) const {
    // The maximum is tested first. With the default 1200, heights from 1190 up are near it, those
    // to 70 are near the minimum, and above 70 to 80 is idle while nothing is selected.
    if (height >= effectiveMaxHeight() - 10)
        return HandleTone::nearMaximum;
    if (height <= minHeight + 10)
        return HandleTone::nearMinimum;
    if (!hasSelection && height <= minHeight + 20)
        return HandleTone::idle;
    return HandleTone::normal;
}

void PropertyTimelineLimits::updateHeightLimits(double height) {
    availableHeight_ = std::isfinite(height) ? height : 0.0;
    // A height of 300 leaves 176, so the timeline gets its 120; 200 leaves 76, which becomes its
    // height; 100 leaves less than nothing and the bound is held at 70.
    dynamicMaxHeight_ = std::clamp(availableHeight_ - (resizeHandleHeight + rulerHeight + safetyMargin),
                                   lowestMaxHeight, highestMaxHeight);
    timelineHeight_ = std::min(preferredTimelineHeight, dynamicMaxHeight_);
}

} // namespace tavrello
