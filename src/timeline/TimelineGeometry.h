#pragma once

#include <QPointF>
#include <optional>
#include <vector>

namespace tavrello {

// Where times lie across a ruler or keyframe lane: `scale` 1 shows the whole duration
// across the width, larger values zoom in; `offset` is the time at the left edge.
struct TimeMapping {
    double duration = 5.0;
    double scale = 1.0;
    double offset = 0.0;
    double width = 0.0;

    double x(double time) const { return (time - offset) * scale / duration * width; }
    double time(double x) const { return (duration / scale) * (x / width) + offset; }
    double visibleDuration() const { return duration / scale; }
    // Within the visible span widened by a tenth of it on each side.
    bool isTimeVisible(double time) const;
    // Whether the mapping can place anything: a finite, positive duration, scale and width.
    bool isUsable() const;
};

struct SnapResult {
    double time = 0.0;
    bool snapped = false;
};

// The nearest of the keyframe times, the marker times and the half-second grid points
// within [0, duration] (earlier candidates win ties, keyframes before markers before the
// grid), when it lies within threshold / scale of the time; else the time unchanged. The
// grid point is computed, never listed, so a huge duration costs nothing.
SnapResult snapToNearestPoint(double time, const std::vector<double>& keyframeTimes,
                              const std::vector<double>& markerTimes, double duration, double scale,
                              double threshold = 0.1);

// A scrubbed pointer position as a clock time: snapped, then held within [0, duration].
struct ScrubTime {
    double time = 0.0;
    bool snapped = false;
    bool atBoundary = false; // exactly 0 or the duration
};
ScrubTime scrubTimeAt(const TimeMapping& mapping, double x, const std::vector<double>& keyframeTimes,
                      const std::vector<double>& markerTimes, double threshold = 0.1);

struct RulerTick {
    double time = 0.0;
    bool wholeSecond = false;
};

// The grid ticks from 0 to the duration that fall within the ruler's width: every half
// second, or every whole multiple of it that keeps ticks at least two pixels apart when
// the duration is long for the width. Never more ticks than about half the width.
std::vector<RulerTick> visibleRulerTicks(const TimeMapping& mapping);

// The keyframe time nearest to a time (the earlier one on a tie); nothing for none.
std::optional<double> nearestKeyframeTime(const std::vector<double>& sortedTimes, double time);

// What a press-and-release on a keyframe lane asks for.
struct LaneClick {
    enum class Action { none, select, add };
    Action action = Action::none;
    double time = 0.0;
};
// Within 0.2 s of a keyframe: select it. Otherwise a click that moved less than 5 points
// each way asks for a keyframe at the released time held within [0, duration]; a drag
// does nothing.
LaneClick laneClick(const TimeMapping& mapping, const std::vector<double>& sortedKeyframeTimes, QPointF press,
                    QPointF release);

// Height rules of the timeline panel.
struct TimelinePanelLimits {
    static constexpr double minHeight = 60;
    static constexpr double maxHeight = 3000;
    double dynamicMaxHeight = 1200;

    double effectiveMaxHeight() const { return dynamicMaxHeight < maxHeight ? dynamicMaxHeight : maxHeight; }
    double clamp(double height) const;
    // The height a selection change moves the panel to, when it is outside its limits.
    std::optional<double> reclampTarget(double height) const;

    enum class HandleTone { nearMaximum, nearMinimum, idle, normal };
    HandleTone handleTone(double height, bool hasSelection) const;
};

// Height rules of one property's timeline. Of the height h it is given, the resize handle's
// allowance, the ruler and a safety margin (124 points in all) are kept back, and what remains,
// held within [70, 400], bounds the timeline's height (`dynamicMaxHeight`). The timeline is
// 120 points high when that bound allows, otherwise the bound; the lane is the timeline's height
// less 70 points. Each new h recomputes the height from the 120 points, so a timeline squeezed
// while the space was short gets its height back when the space returns.
class PropertyTimelineLimits {
public:
    static constexpr double resizeHandleHeight = 14;
    static constexpr double rulerHeight = 30;
    static constexpr double safetyMargin = 80;
    static constexpr double preferredTimelineHeight = 120;
    static constexpr double lowestMaxHeight = 70;
    static constexpr double highestMaxHeight = 400;
    // What the timeline's height holds besides the lane.
    static constexpr double laneAllowance = 70;

    // A height that is not a finite number counts as no room at all.
    void updateHeightLimits(double height);

    double availableHeight() const { return availableHeight_; }
    double dynamicMaxHeight() const { return dynamicMaxHeight_; }
    double timelineHeight() const { return timelineHeight_; }
    double laneHeight() const { return timelineHeight_ - laneAllowance; }
    // The smallest height given at which the lane is whole (its 50 points at 120).
    static constexpr double heightForWholeLane() {
        return resizeHandleHeight + rulerHeight + safetyMargin + preferredTimelineHeight;
    }

private:
    double availableHeight_ = 0;
    double dynamicMaxHeight_ = highestMaxHeight;
    double timelineHeight_ = preferredTimelineHeight;
};

} // namespace tavrello
