#include "export/ElementState.h"
#include "animation/AnimationController.h"

#include <gtest/gtest.h>

using namespace tavrello;

namespace {

CanvasElement box(QSizeF size, bool locked) {
    CanvasElement e(CanvasElement::ElementType::rectangle, QPointF(100, 100), size, "Box");
    e.isAspectRatioLocked = locked;
    return e;
}

template <class T>
void addTrack(TrackSnapshot& tracks, const CanvasElement& element, const char* suffix,
              std::vector<T> values) {
    const QString id = uuidText(element.id) + suffix;
    auto track = std::make_shared<KeyframeTrack<T>>(id);
    for (std::size_t i = 0; i < values.size(); ++i)
        track->addKeyframe(Keyframe<T>{double(i), values[i], EasingFunction::linear()});
    tracks[id] = track;
}

TEST(ElementState, ElementsWithoutTracksComeBackUnchanged) {
    const std::vector<CanvasElement> elements{box({100, 50}, true), box({10, 10}, false)};
    TrackSnapshot tracks;
    EXPECT_EQ(applyKeyframeTracks(elements, tracks, 1.0), elements);
    EXPECT_TRUE(applyKeyframeTracks({}, tracks, 1.0).empty());
}

TEST(ElementState, AppliesPositionRotationOpacityAndColourAtTheTime) {
    std::vector<CanvasElement> elements{box({100, 50}, true)};
    const CanvasElement stored = elements[0];
    TrackSnapshot tracks;
    addTrack<QPointF>(tracks, stored, "_position", {{0, 0}, {100, 200}});
    addTrack<double>(tracks, stored, "_rotation", {0.0, 90.0});
    addTrack<double>(tracks, stored, "_opacity", {1.0, 0.0});
    addTrack<Color>(tracks, stored, "_color", {Color::black(), Color::white()});
    addTrack<CGFloat>(tracks, stored, "_fontSize", {CGFloat(10), CGFloat(90)});

    const auto at = applyKeyframeTracks(elements, tracks, 0.5);
    EXPECT_EQ(at[0].position, QPointF(50, 100));
    EXPECT_DOUBLE_EQ(at[0].rotation, 45.0);
    EXPECT_DOUBLE_EQ(at[0].opacity, 0.5);
    EXPECT_NEAR(at[0].color.red, 0.5, 0.02);
    EXPECT_EQ(at[0].fontSize, stored.fontSize); // font size animation never shows in exports
    EXPECT_EQ(at[0].id, stored.id);
    EXPECT_EQ(elements[0], stored); // the caller's elements are untouched
}

struct SizeCase {
    const char* name;
    QSizeF stored;
    bool locked;
    std::optional<double> sizeValue;   // "_size" of CGFloat
    std::optional<double> heightValue; // "_height" of CGFloat
    QSizeF expected;
};

class ElementSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ElementSize, FollowsTheSizeAndHeightRules) {
    const SizeCase& c = GetParam();
    const CanvasElement element = box(c.stored, c.locked);
    TrackSnapshot tracks;
    if (c.sizeValue)
        addTrack<CGFloat>(tracks, element, "_size", {CGFloat(*c.sizeValue)});
    if (c.heightValue)
        addTrack<CGFloat>(tracks, element, "_height", {CGFloat(*c.heightValue)});
    const auto result = applyKeyframeTracks({element}, tracks, 0.0);
    EXPECT_EQ(result[0].size, c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ElementSize,
    ::testing::Values(SizeCase{"unlocked width", {100, 50}, false, 200.0, {}, {200, 50}},
                      SizeCase{"locked keeps ratio", {100, 50}, true, 200.0, {}, {200, 100}},
                      SizeCase{"locked zero width", {0, 50}, true, 80.0, {}, {80, 50}},
                      SizeCase{"locked height alone", {100, 50}, true, {}, 30.0, {60, 30}},
                      SizeCase{"locked height ignored beside size", {100, 50}, true, 200.0, 30.0, {200, 100}},
                      SizeCase{"unlocked height beside size", {100, 50}, false, 200.0, 30.0, {200, 30}},
                      SizeCase{"unlocked height alone", {100, 50}, false, {}, 30.0, {100, 30}},
                      SizeCase{"locked zero height", {100, 0}, true, {}, 30.0, {100, 0}}));

TEST(ElementState, TracksOfOtherTypesOrWithoutKeyframesCountAsAbsent) {
    const CanvasElement element = box({100, 50}, false);
    TrackSnapshot tracks;
    addTrack<QSizeF>(tracks, element, "_size", {QSizeF(300, 300)}); // the editor's own "_size" type
    addTrack<CGFloat>(tracks, element, "_rotation", {CGFloat(45)}); // rotation must be Double
    addTrack<double>(tracks, element, "_position", {3.0});
    addTrack<QPointF>(tracks, element, "_opacity", {});
    const QString emptyId = uuidText(element.id) + "_color";
    tracks[emptyId] = std::make_shared<KeyframeTrack<Color>>(emptyId);
    EXPECT_EQ(applyKeyframeTracks({element}, tracks, 0.0)[0], element);

    // A locked element with a "_size" track of another type still lets "_height" apply.
    CanvasElement locked = box({100, 50}, true);
    TrackSnapshot lockedTracks;
    addTrack<QSizeF>(lockedTracks, locked, "_size", {QSizeF(300, 300)});
    addTrack<CGFloat>(lockedTracks, locked, "_height", {CGFloat(30)});
    EXPECT_EQ(applyKeyframeTracks({locked}, lockedTracks, 0.0)[0].size, QSizeF(60, 30));
}

TEST(ElementState, SnapshotIsADeepCopyOfTheControllersTracks) {
    AnimationController controller;
    const CanvasElement element = box({100, 50}, false);
    const QString id = uuidText(element.id) + "_rotation";
    controller.addTrack<double>(id, [](const double&) {});
    controller.addKeyframe<double>(id, 0.0, 10.0, EasingFunction::linear());
    const TrackSnapshot snapshot = snapshotTracks(controller);
    // Later edits in the editor do not reach the export.
    controller.addKeyframe<double>(id, 1.0, 90.0, EasingFunction::linear());
    EXPECT_DOUBLE_EQ(applyKeyframeTracks({element}, snapshot, 1.0)[0].rotation, 10.0);
}

} // namespace
