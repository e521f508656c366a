/*
 * Checks the arithmetic behind the timeline with plain numbers, without creating a widget. A
 * TimeMapping built from duration, scale, offset and width turns points into seconds and back, and
 * the scrubbing, ruler and lane checks pass one in to get a time, a tick list or a click action.
 * Snapping takes its times and scale directly. The panel limits and the number fields are checked
 * apart from the mapping. No state is shared between tests, so they can run in any order.
 */
#include "timeline/TimelineGeometry.h"
#include "TimelineTestSupport.h"
#include "timeline/FieldNumber.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tavrello;

TEST(TimeMapping, MapsBothWaysWithScaleAndOffset) {
    TimeMapping m{5.0, 1.0, 0.0, 500.0};
    EXPECT_DOUBLE_EQ(m.x(1.23), 123.0);
    EXPECT_DOUBLE_EQ(m.time(123), 1.23);
    // Scale 2 doubles 500 / 5 to 200 points per second, and the offset puts 1 s at x 0, so 2 s
    // lands at (2 - 1) * 200 = 200. The width then shows 5 / 2 = 2.5 s, from 1 s to 3.5 s.
    TimeMapping zoomed{5.0, 2.0, 1.0, 500.0};
    EXPECT_DOUBLE_EQ(zoomed.x(2.0), 200.0);
    EXPECT_DOUBLE_EQ(zoomed.time(200), 2.0);
    EXPECT_DOUBLE_EQ(zoomed.visibleDuration(), 2.5);
    // The visible window widened by a tenth on each side.
    EXPECT_TRUE(zoomed.isTimeVisible(0.75));
    // Both ends are inclusive: a tenth of 2.5 s is 0.25 s, which gives 0.75 and 3.75 as the
    // outermost visible times.
    EXPECT_FALSE(zoomed.isTimeVisible(0.74));
    EXPECT_TRUE(zoomed.isTimeVisible(3.75));
    EXPECT_FALSE(zoomed.isTimeVisible(3.76));
}

struct SnapCase {
    double time;
    std::vector<double> keyframes;
    std::vector<double> markers;
    double scale;
    // When nothing is close enough, this is the input time unchanged.
    double expected;
    bool snapped;
};

class Snapping : public ::testing::TestWithParam<SnapCase> {};

TEST_P(Snapping, PicksTheNearestCandidateWithinTheThreshold) {
    const SnapCase& c = GetParam();
    const SnapResult r = snapToNearestPoint(c.time, c.keyframes, c.markers, 5.0, c.scale);
    EXPECT_DOUBLE_EQ(r.time, c.expected);
    EXPECT_EQ(r.snapped, c.snapped);
}

// The tie cases use binary fractions, so both distances are exactly equal: 1.03125 is 0.03125 from
// 1.0 and from 1.0625. Decimal values could round to one side and no longer test the tie.
INSTANTIATE_TEST_SUITE_P(
    Cases, Snapping,
    ::testing::Values(SnapCase{1.23, {}, {}, 1.0, 1.23, false},   // grid 1.0 is 0.23 away
                      SnapCase{1.48, {}, {}, 1.0, 1.5, true},     // grid point
                      SnapCase{1.2, {1.26}, {}, 1.0, 1.26, true}, // keyframe nearer than the grid
                      // A tie between a keyframe and a grid point: the keyframe comes first.
                      SnapCase{1.03125, {1.0625}, {}, 1.0, 1.0625, true},
                      SnapCase{2.04, {}, {2.02}, 1.0, 2.02, true}, // marker
                      // At scale 2 the threshold halves: 0.06 no longer snaps, 0.04 does.
                      SnapCase{1.44, {}, {}, 2.0, 1.44, false}, SnapCase{1.46, {}, {}, 2.0, 1.5, true},
                      // The grid ends at the last half second within the duration.
                      SnapCase{5.3, {}, {}, 1.0, 5.3, false},
                      // A grid tie takes the lower point.
                      SnapCase{1.25, {}, {}, 0.25, 1.0, true}));

TEST(Scrubbing, HoldsTheTimeWithinTheDurationAndReportsTheEnds) {
    TimeMapping m{5.0, 1.0, 0.0, 500.0};
    // At 100 points per second, -40 means -0.4 s and 900 means 9 s; both are held to the nearest
    // end. 148 means 1.48 s, which snaps to the grid point 1.5.
    ScrubTime before = scrubTimeAt(m, -40, {}, {});
    EXPECT_EQ(before.time, 0.0);
    EXPECT_TRUE(before.atBoundary);
    ScrubTime after = scrubTimeAt(m, 900, {}, {});
    EXPECT_EQ(after.time, 5.0);
    EXPECT_TRUE(after.atBoundary);
    ScrubTime inside = scrubTimeAt(m, 148, {}, {});
    EXPECT_DOUBLE_EQ(inside.time, 1.5);
    EXPECT_TRUE(inside.snapped);
    EXPECT_FALSE(inside.atBoundary);
}

TEST(RulerTicks, HalfSecondsUpToTheDuration) {
    for (double duration : {5.0, 5.3}) {
        const auto ticks = visibleRulerTicks(TimeMapping{duration, 1.0, 0.0, 500.0});
        // Ticks at 0, 0.5 … 5.0 make 11, six of them whole seconds. A duration of 5.3 adds none,
        // since 5.5 would lie past it. The assertion stops the test before back() could read an
        // empty list.
        ASSERT_EQ(ticks.size(), 11u) << duration;
        int whole = 0;
        for (const auto& t : ticks)
            whole += t.wholeSecond;
        EXPECT_EQ(whole, 6);
        EXPECT_EQ(ticks.back().time, 5.0);
    }
}

TEST(RulerTicks, OnlyVisibleTicksWhenZoomedAndFewForHugeDurations) {
    const auto zoomed = visibleRulerTicks(TimeMapping{10.0, 4.0, 2.0, 400.0}); // 2 … 4.5 s
    ASSERT_FALSE(zoomed.empty());
    EXPECT_EQ(zoomed.front().time, 2.0);
    EXPECT_EQ(zoomed.back().time, 4.5);

    // Half-second steps over 1e12 s would be 2e12 ticks, so walking them could not finish within
    // the second allowed. Both the ticks and the snap grid have to be worked out from the visible
    // range or the given time. The steady clock keeps system time changes out of the measurement.
    const auto start = std::chrono::steady_clock::now();
    const auto huge = visibleRulerTicks(TimeMapping{1e12, 1.0, 0.0, 800.0});
    const SnapResult snap = snapToNearestPoint(7e11 + 0.45, {}, {}, 1e12, 1.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_LE(huge.size(), 401u);
    EXPECT_GE(huge.size(), 2u);
    EXPECT_TRUE(snap.snapped);
    // Doubles near 7e11 are about 0.0001 apart and hold the half exactly, so exact comparison
    // works here.
    EXPECT_EQ(snap.time, 7e11 + 0.5);
    // A zero or NaN duration has no usable scale and gives an empty list.
    EXPECT_TRUE(visibleRulerTicks(TimeMapping{0.0, 1.0, 0.0, 500.0}).empty());
    EXPECT_TRUE(visibleRulerTicks(TimeMapping{std::nan(""), 1.0, 0.0, 500.0}).empty());
}

TEST(LaneClick, SelectsNearKeyframesAndAddsOnPlainClicks) {
    TimeMapping m{5.0, 1.0, 0.0, 500.0};
    const std::vector<double> keys{1.0, 3.0};
    // 0.1 s from a keyframe: select it.
    LaneClick select = laneClick(m, keys, {110, 10}, {110, 10});
    EXPECT_EQ(select.action, LaneClick::Action::select);
    EXPECT_EQ(select.time, 1.0);
    // 0.3 s away from every keyframe: ask for one at the clicked time.
    LaneClick add = laneClick(m, keys, {230, 10}, {230, 10});
    EXPECT_EQ(add.action, LaneClick::Action::add);
    EXPECT_DOUBLE_EQ(add.time, 2.3);
    // Beyond the end: the duration.
    EXPECT_EQ(laneClick(m, keys, {700, 10}, {702, 12}).time, 5.0);
    // A drag of 6 points does nothing unless it ends near a keyframe.
    EXPECT_EQ(laneClick(m, keys, {224, 10}, {230, 10}).action, LaneClick::Action::none);
    // The release point decides: x 296 is 2.96 s, 0.04 s from the keyframe at 3 s, while the
    // equally long drag above ends at 2.3 s.
    EXPECT_EQ(laneClick(m, keys, {290, 10}, {296, 10}).action, LaneClick::Action::select);
    // Keyframes out of view are still found.
    TimeMapping zoomed{5.0, 4.0, 0.0, 500.0};
    // Scale 4 shows only 1.25 s, so the keyframe at 1.3 s sits at x 520. The click at 499 is
    // 1.2475 s, about 0.05 s from it.
    EXPECT_EQ(laneClick(zoomed, {1.3}, {499, 5}, {499, 5}).action, LaneClick::Action::select);
    // Equal distance: the earlier keyframe.
    EXPECT_EQ(nearestKeyframeTime({1.0, 2.0}, 1.5), 1.0);
}

TEST(PanelLimits, HeightAndHandleTone) {
    TimelinePanelLimits limits;
    EXPECT_EQ(limits.clamp(40), 60);
    EXPECT_EQ(limits.clamp(2200), 1200);
    EXPECT_EQ(limits.reclampTarget(1500), 1200);
    // An empty result means the height is already within 60 to 1200 and needs no change.
    EXPECT_FALSE(limits.reclampTarget(300).has_value());
    using Tone = TimelinePanelLimits::HandleTone;
    EXPECT_EQ(limits.handleTone(1195, true), Tone::nearMaximum);
    EXPECT_EQ(limits.handleTone(65, true), Tone::nearMinimum);
    EXPECT_EQ(limits.handleTone(75, false), Tone::idle);
    EXPECT_EQ(limits.handleTone(75, true), Tone::normal);
}

TEST(PropertyTimelineLimits, HeightsForTheSpaceGiven) {
    // Before the first update the maximum is 400 although the available height is 0; passing 0
    // explicitly, as in the table below, gives 70.
    PropertyTimelineLimits fresh;
    EXPECT_EQ(fresh.dynamicMaxHeight(), 400);
    EXPECT_EQ(fresh.timelineHeight(), 120);
    EXPECT_EQ(fresh.availableHeight(), 0);
    // The rows follow one rule: the maximum is the given height less 124, held between 70 and 400;
    // the timeline is the smaller of 120 and that maximum; the lane is the timeline less 70. For
    // 200 this gives 76, 76 and 6. Negative and NaN heights end at the minimum.
    const struct {
        double given, maxHeight, timeline, lane;
    } cases[] = {
        {1000, 400, 120, 50}, {524, 400, 120, 50},
        {300, 176, 120, 50},  {244, 120, 120, 50},
        {200, 76, 76, 6},     {194, 70, 70, 0},
        {150, 70, 70, 0},     {0, 70, 70, 0},
        {-5, 70, 70, 0},      {std::numeric_limits<double>::quiet_NaN(), 70, 70, 0},
    };
    for (const auto& c : cases) {
        // A new object for each row keeps one height from influencing the next.
        PropertyTimelineLimits limits;
        limits.updateHeightLimits(c.given);
        EXPECT_EQ(limits.dynamicMaxHeight(), c.maxHeight) << c.given;
        EXPECT_EQ(limits.timelineHeight(), c.timeline) << c.given;
        EXPECT_EQ(limits.laneHeight(), c.lane) << c.given;
    }
}

// A squeeze does not last: when the space returns, so does the timeline's height.
TEST(PropertyTimelineLimits, ShrinkingThenGrowingGivesTheHeightBack) {
    // One object takes all three updates on purpose: if a squeezed height of 76 or 70 replaced the
    // wanted 120, the last update could not bring it back.
    PropertyTimelineLimits limits;
    limits.updateHeightLimits(200);
    EXPECT_EQ(limits.timelineHeight(), 76);
    limits.updateHeightLimits(150);
    EXPECT_EQ(limits.laneHeight(), 0);
    limits.updateHeightLimits(1000);
    EXPECT_EQ(limits.availableHeight(), 1000);
    EXPECT_EQ(limits.dynamicMaxHeight(), 400);
    EXPECT_EQ(limits.timelineHeight(), 120);
    EXPECT_EQ(limits.laneHeight(), 50);
}

TEST(FieldNumber, CLocaleWithAtLeastThreeDecimals) {
    EXPECT_EQ(formatFieldNumber(120), "120");
    EXPECT_EQ(formatFieldNumber(-30), "-30");
    // Whole numbers print without decimals; fractions are padded to three, and longer ones keep
    // more digits, rounded.
    EXPECT_EQ(formatFieldNumber(0.5), "0.500");
    EXPECT_EQ(formatFieldNumber(1.2345), "1.2345");
    EXPECT_EQ(formatFieldNumber(0.1234567), "0.123457");
    EXPECT_EQ(parseFieldNumber("7.5"), 7.5);
    EXPECT_EQ(parseFieldNumber("1e2"), 100.0);
    // The whole text must be a finite number with a decimal point, so surrounding spaces, a
    // decimal comma, "nan" and "inf" are refused rather than partly read.
    for (const char* bad : {"abc", " 3", "3 ", "", "7,5", "nan", "inf"})
        EXPECT_FALSE(parseFieldNumber(QString::fromLatin1(bad)).has_value()) << bad;
}
