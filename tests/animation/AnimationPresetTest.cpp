/*
 * Checks which track and keyframes each animation preset writes into a controller. A test applies
 * a preset to a fresh controller, then reads the track back by element id plus suffix and compares
 * times, values and easings. Repeated use, a track of the wrong value type and the preset that
 * writes nothing are covered too, as are the names and raw values of the enums.
 */
#include "animation/AnimationPreset.h"

#include <gtest/gtest.h>

using namespace tavrello;

namespace {

const QString element = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// The value type has to match the track's own, or the lookup fails. In that case it records a
// failure and returns an empty list, so the caller's size ASSERT ends the test before anything is
// indexed.
template <class T> std::vector<Keyframe<T>> keys(AnimationController& c, const char* suffix) {
    auto track = c.getTrack<T>(element + suffix);
    EXPECT_TRUE(track) << suffix;
    return track ? track->allKeyframes() : std::vector<Keyframe<T>>{};
}

TEST(AnimationPreset, FadeCreatesAnOpacityTrack) {
    AnimationController c;
    AnimationPreset::applyFade(c, element, true, EasingFunction::easeInOut(), 1.0, 2.0);
    const auto k = keys<double>(c, "_opacity");
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].time, 1.0);
    EXPECT_EQ(k[0].value, 0.0);
    // The last two arguments are start and length, not start and end: 1.0 + 2.0 = 3.0.
    EXPECT_EQ(k[1].time, 3.0);
    EXPECT_EQ(k[1].value, 1.0);
    EXPECT_EQ(k[0].easingFunction, EasingFunction::easeInOut());
    EXPECT_EQ(k[1].easingFunction, EasingFunction::easeInOut());
    EXPECT_TRUE(c.hasCallback(element + "_opacity"));
}

TEST(AnimationPreset, SlideLeftStartsToTheRightOfTheFinalPosition) {
    AnimationController c;
    AnimationPreset::applyPreset(c, element, AnimationPresetType::slide, AnimationDirection::left, 0.5, 1.0,
                                 QPointF(100, 50), 1.0);
    const auto k = keys<QPointF>(c, "_position");
    ASSERT_EQ(k.size(), 2u);
    // The slide begins 200 to the right, 100 + 200 = 300, and moves left to the final position; y
    // does not change.
    EXPECT_EQ(k[0].value, QPointF(300, 50));
    EXPECT_EQ(k[1].value, QPointF(100, 50));
    EXPECT_EQ(k[1].time, 1.5);
    EXPECT_EQ(k[0].easingFunction, EasingFunction::easeOut());
}

TEST(AnimationPreset, ScaleDirections) {
    AnimationController up;
    AnimationPreset::applyPreset(up, element, AnimationPresetType::scale, AnimationDirection::up, 0, 1,
                                 QPointF(), 1.0);
    auto k = keys<CGFloat>(up, "_scale");
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].value.value, 2.0);
    EXPECT_EQ(k[1].value.value, 1.0);
    EXPECT_EQ(k[0].easingFunction, EasingFunction::easeOut());

    // A second controller, because the first already has scale keyframes at times 0 and 1, and a
    // time that is taken is not overwritten.
    AnimationController inward;
    AnimationPreset::applyPreset(inward, element, AnimationPresetType::scale, AnimationDirection::inward, 0,
                                 1, QPointF(), 1.0);
    k = keys<CGFloat>(inward, "_scale");
    ASSERT_EQ(k.size(), 2u);
    // Inward shrinks from full size to nothing, whereas up starts at double size and settles at 1.
    EXPECT_EQ(k[0].value.value, 1.0);
    EXPECT_EQ(k[1].value.value, 0.0);
}

TEST(AnimationPreset, RotateGoesAFullTurn) {
    AnimationController c;
    AnimationPreset::applyPreset(c, element, AnimationPresetType::rotate, AnimationDirection::up, 0, 2,
                                 QPointF(), 1.0);
    const auto k = keys<double>(c, "_rotation");
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].value, 0.0);
    EXPECT_EQ(k[1].value, 360.0);
    EXPECT_EQ(k[1].time, 2.0);
}

TEST(AnimationPreset, BounceDownFollowsTheOffsets) {
    AnimationController c;
    AnimationPreset::applyBounce(c, element, AnimationDirection::down, 0, 1, 30, QPointF(0, 0));
    const auto k = keys<QPointF>(c, "_position");
    ASSERT_EQ(k.size(), 6u);
    // With an intensity of 30 the offsets are 30 times 0, 1, -0.6, 0.3, -0.15 and 0: the swing
    // changes side and shrinks until it rests on the final position. The times split the length
    // into five equal parts.
    const double ys[] = {0, 30, -18, 9, -4.5, 0};
    const double ts[] = {0, 0.2, 0.4, 0.6, 0.8, 1.0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(k[i].value.y(), ys[i]) << i;
        EXPECT_EQ(k[i].value.x(), 0.0);
        EXPECT_DOUBLE_EQ(k[i].time, ts[i]) << i;
        // The last keyframe has no segment after it and carries linear; the five before it ease
        // out.
        EXPECT_EQ(k[i].easingFunction, i < 5 ? EasingFunction::easeOut() : EasingFunction::linear());
    }
}

TEST(AnimationPreset, RunningTwiceAddsNothingTheSecondTime) {
    AnimationController c;
    AnimationPreset::applyPreset(c, element, AnimationPresetType::bounce, AnimationDirection::left, 0, 1,
                                 QPointF(10, 10), 1);
    AnimationPreset::applyPreset(c, element, AnimationPresetType::bounce, AnimationDirection::left, 0, 1,
                                 QPointF(99, 99), 1);
    const auto k = keys<QPointF>(c, "_position");
    ASSERT_EQ(k.size(), 6u);
    // The second run asked for 99, 99, but its times were taken, so the keyframes of the first run
    // stand.
    EXPECT_EQ(k[0].value, QPointF(10, 10));
}

TEST(AnimationPreset, ReplacesATrackOfAnotherValueType) {
    AnimationController c;
    // Same id as the fade uses, but with CGFloat values. The fade needs a double track and has to
    // put a new one in its place, or its keyframes would have nowhere to go.
    c.addTrack<CGFloat>(element + "_opacity", [](const CGFloat&) {});
    AnimationPreset::applyFade(c, element, false, EasingFunction::linear(), 0, 1);
    const auto k = keys<double>(c, "_opacity");
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].value, 1.0);
    EXPECT_EQ(k[1].value, 0.0);
}

TEST(AnimationPreset, CustomDoesNothing) {
    AnimationController c;
    AnimationPreset::applyPreset(c, element, AnimationPresetType::custom, AnimationDirection::up, 0, 1,
                                 QPointF(), 1);
    EXPECT_EQ(c.trackCount(), 0u);
}

TEST(AnimationPresetNames, RawValuesNamesAndSymbols) {
    EXPECT_EQ(allAnimationPresetTypes().size(), 6u);
    EXPECT_EQ(displayName(AnimationPresetType::scale), "Scale");
    EXPECT_EQ(symbolName(AnimationPresetType::scale), "arrow.up.left.and.arrow.down.right");
    EXPECT_EQ(animationPresetTypeFromRaw("fade"), AnimationPresetType::fade);
    // Raw values are matched with case, so the capitalised display form is not accepted.
    EXPECT_FALSE(animationPresetTypeFromRaw("Fade"));
    // Each raw value has to lead back to its own case, which also shows that no two cases share
    // one.
    for (auto t : allAnimationPresetTypes())
        EXPECT_EQ(animationPresetTypeFromRaw(rawValue(t)), t);
    EXPECT_EQ(allAnimationDirections().size(), 6u);
    EXPECT_EQ(displayName(AnimationDirection::outward), "Outward");
    EXPECT_EQ(animationDirectionFromRaw("inward"), AnimationDirection::inward);
    EXPECT_FALSE(animationDirectionFromRaw("Inward"));
}

} // namespace
