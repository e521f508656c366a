/*
 * Checks a keyframe track from both sides: editing its sorted keyframes, and looking up the pair
 * around a time and the value blended between them. Lookups leave cached state behind, so many
 * tests ask, edit and ask again to show that stale results never surface. Times are compared in
 * two ways, exactly when adding and within a tolerance when removing or reusing a value. The last
 * test reaches the same track through its type-erased base.
 */
#include "animation/KeyframeTrack.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tavrello;

namespace {

using DoubleTrack = KeyframeTrack<double>;
using Pair = DoubleTrack::IndexPair;

// Adds the keys in the order given, so callers can pass them unsorted; a refused key fails the
// test that asked for it.
DoubleTrack trackWith(std::initializer_list<std::pair<double, double>> keys,
                      EasingFunction easing = EasingFunction::linear()) {
    DoubleTrack track("T_opacity");
    for (auto [t, v] : keys)
        EXPECT_TRUE(track.addKeyframe({t, v, easing}));
    return track;
}

std::vector<double> times(const DoubleTrack& track) {
    return track.keyframeTimes();
}

TEST(KeyframeTrack, AddRefusesOnlyAnExactlyEqualTime) {
    DoubleTrack track = trackWith({{1.0, 10}});
    EXPECT_FALSE(track.addKeyframe({1.0, 99, EasingFunction::easeIn()}));
    EXPECT_EQ(track.allKeyframes().size(), 1u);
    EXPECT_EQ(track.allKeyframes()[0].value, 10);
    // Adding ignores the tolerance that removal uses: 1.0005 is only 0.0005 from the existing key,
    // yet both are kept.
    EXPECT_TRUE(track.addKeyframe({1.0005, 20, EasingFunction::linear()}));
    EXPECT_EQ(times(track), (std::vector<double>{1.0, 1.0005}));
}

TEST(KeyframeTrack, KeepsKeyframesSortedByTime) {
    DoubleTrack track = trackWith({{2, 2}, {0, 0}, {1, 1}});
    EXPECT_EQ(times(track), (std::vector<double>{0, 1, 2}));
}

TEST(KeyframeTrack, RefusesTimesThatAreNotFiniteNumbers) {
    DoubleTrack track = trackWith({{0, 0}, {1, 1}});
    EXPECT_FALSE(track.addKeyframe({std::numeric_limits<double>::quiet_NaN(), 5, {}}));
    EXPECT_FALSE(track.addKeyframe({std::numeric_limits<double>::infinity(), 5, {}}));
    EXPECT_EQ(times(track), (std::vector<double>{0, 1}));
}

TEST(KeyframeTrack, RemoveTakesEverythingWithinTheTolerance) {
    // The keys at 0.9995, 1.0 and 1.0009 all lie within 0.001 of 1.0, so a single call removes
    // three keyframes and leaves the one at 2.0.
    DoubleTrack track = trackWith({{0.9995, 1}, {1.0, 2}, {1.0009, 3}, {2.0, 4}});
    EXPECT_TRUE(track.removeKeyframe(1.0));
    EXPECT_EQ(times(track), (std::vector<double>{2.0}));
}

TEST(KeyframeTrack, FailedRemoveKeepsTheCaches) {
    DoubleTrack track = trackWith({{0, 0}, {1, 100}});
    ASSERT_EQ(*track.valueAt(0.5), 50);
    const auto cached = track.cachedLookupCount();
    EXPECT_FALSE(track.removeKeyframe(5.0));
    EXPECT_EQ(track.cachedLookupCount(), cached);
}

TEST(KeyframeTrack, EmptyTrackHasNoPairAndNoValue) {
    DoubleTrack track("T_opacity");
    for (double t : {0.0, 1.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(track.findKeyframeIndices(t));
        EXPECT_FALSE(track.valueAt(t));
    }
}

TEST(KeyframeTrack, OneKeyframeHoldsEverywhere) {
    DoubleTrack track = trackWith({{2.0, 7}});
    for (double t : {-1.0, 0.0, 2.0, 10.0}) {
        // Both indices name the same keyframe, which means its value holds with nothing to blend,
        // even at times before it.
        EXPECT_EQ(*track.findKeyframeIndices(t), Pair(0, 0));
        EXPECT_EQ(*track.valueAt(t), 7);
    }
}

TEST(KeyframeTrack, ValuesBeforeBetweenAndAfter) {
    DoubleTrack track = trackWith({{1, 100}, {2, 200}});
    EXPECT_EQ(*track.valueAt(0.5), 100);
    EXPECT_EQ(*track.valueAt(1.5), 150);
    EXPECT_EQ(*track.valueAt(3.0), 200);
    // Asked again after other times: still the first value.
    EXPECT_EQ(*track.valueAt(0.5), 100);
}

TEST(KeyframeTrack, SegmentUsesTheEarlierKeyframesEasing) {
    DoubleTrack track("T_opacity");
    track.addKeyframe({0, 0, EasingFunction::easeIn()});
    track.addKeyframe({1, 1, EasingFunction::linear()});
    track.addKeyframe({2, 0, EasingFunction::linear()});
    // Halfway through the first segment easeIn turns 0.5 into 0.125, which is also the value as
    // the segment runs from 0 to 1. The second segment starts at a linear key, so it falls from 1
    // to 0.5.
    EXPECT_DOUBLE_EQ(*track.valueAt(0.5), 0.125);
    EXPECT_DOUBLE_EQ(*track.valueAt(1.5), 0.5);
}

struct LookupCase {
    double time;
    Pair expected;
};
class FiveKeyframeLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FiveKeyframeLookup, FindsTheEnclosingPair) {
    DoubleTrack track = trackWith({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    EXPECT_EQ(*track.findKeyframeIndices(GetParam().time), GetParam().expected) << GetParam().time;
}

// Equal indices mean a hold, different ones a blend. 2.0005 and 1.9995 snap to the middle key, but
// 0.9995, just as near to key 1, still gives {0, 1}: callers can't count on snapping at every
// keyframe. Times outside the range hold the first or last key, and NaN holds the first.
INSTANTIATE_TEST_SUITE_P(Tolerance, FiveKeyframeLookup,
                         ::testing::Values(LookupCase{2.0005, {2, 2}}, LookupCase{1.9995, {2, 2}},
                                           LookupCase{0.9995, {0, 1}}, LookupCase{2.5, {2, 3}},
                                           LookupCase{-1, {0, 0}}, LookupCase{4.0, {4, 4}},
                                           LookupCase{9, {4, 4}},
                                           LookupCase{std::numeric_limits<double>::quiet_NaN(), {0, 0}}));

TEST(KeyframeTrack, NotANumberGivesTheFirstValueAndIsNeverCached) {
    DoubleTrack track = trackWith({{0, 5}, {1, 10}});
    EXPECT_EQ(*track.valueAt(std::numeric_limits<double>::quiet_NaN()), 5);
    // NaN is unequal even to itself, so an entry stored under it could not be found again by
    // comparing times.
    EXPECT_EQ(track.cachedLookupCount(), 0u);
}

TEST(KeyframeTrack, LastValueIsReusedWithinTheTolerance) {
    // The steep slope makes reuse visible: 0.001 of time moves the value by 1, so a fresh result
    // at 0.5005 would be 500.5, not 500.
    DoubleTrack track = trackWith({{0, 0}, {1, 1000}});
    EXPECT_DOUBLE_EQ(*track.valueAt(0.5), 500);
    EXPECT_DOUBLE_EQ(*track.valueAt(0.5005), 500); // within 0.001 of the remembered time
    EXPECT_DOUBLE_EQ(*track.valueAt(0.5009), 500); // still measured from 0.5, not 0.5005
    EXPECT_DOUBLE_EQ(*track.valueAt(0.502), 502);  // computed anew
}

TEST(KeyframeTrack, ChangesShowAtOnceEvenForTimesAskedBefore) {
    DoubleTrack track = trackWith({{0, 0}, {2, 200}});
    ASSERT_EQ(*track.valueAt(1.0), 100);
    // The time 1.0 was just asked for, so both the add and the remove must discard what was
    // remembered: 100 from the blend, then 50 from the new key, then 100 again.
    track.addKeyframe({1.0, 50, {}});
    EXPECT_EQ(*track.valueAt(1.0), 50);
    ASSERT_TRUE(track.removeKeyframe(1.0));
    EXPECT_EQ(*track.valueAt(1.0), 100);
}

TEST(KeyframeTrack, LookupCacheStaysBoundedAndResultsDoNotDependOnIt) {
    DoubleTrack track = trackWith({{0, 0}, {10, 10}});
    for (int i = 0; i < 5000; ++i) {
        // Value equals time on this track, so a wrong cache hit shows directly. Steps of 0.002
        // exceed the 0.001 reuse tolerance, which makes each request a new lookup.
        const double t = i / 500.0;
        EXPECT_DOUBLE_EQ(*track.valueAt(t), t);
        EXPECT_LE(track.cachedLookupCount(), DoubleTrack::maxCachedLookups);
    }
}

TEST(KeyframeTrack, CloneIsIndependent) {
    DoubleTrack track = trackWith({{0, 0}, {1, 10}});
    // The clone comes back as a base pointer; the unchecked cast is valid because a track clones
    // to its own type.
    auto copy = std::static_pointer_cast<DoubleTrack>(track.clone());
    track.addKeyframe({0.5, 100, {}});
    EXPECT_EQ(copy->allKeyframes().size(), 2u);
    EXPECT_EQ(copy->id(), track.id());
    EXPECT_DOUBLE_EQ(*copy->valueAt(0.5), 5);
}

TEST(KeyframeTrack, TypeErasedFaceBoxesValuesWithTheirOwnKind) {
    KeyframeTrack<CGFloat> track("T_fontSize");
    track.addKeyframe({0, CGFloat(12), {}});
    // The last keyframe starts no segment, so its bounce easing leaves the midpoint at 18, halfway
    // from 12 to 24, yet it must still come back from anyKeyframes.
    track.addKeyframe({1, CGFloat(24), EasingFunction::bounce()});
    AnyKeyframeTrack& any = track;
    EXPECT_EQ(any.valueKind(), ValueKind::cgFloat);
    auto v = any.anyValueAt(0.5);
    ASSERT_TRUE(v);
    ASSERT_TRUE(std::holds_alternative<CGFloat>(*v));
    EXPECT_DOUBLE_EQ(std::get<CGFloat>(*v).value, 18);
    auto keys = any.anyKeyframes();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].easingFunction, EasingFunction::bounce());
    EXPECT_TRUE(sameValue(keys[1].anyValue, AnimatableValue(CGFloat(24))));
}

} // namespace
