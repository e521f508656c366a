/*
 * These tests check how keyframe tracks change canvas elements for an export at a given time. Each
 * builds elements, fills a map of tracks whose keys are the element's id text plus a suffix such
 * as "_size", asks for the state at one time and compares it with values worked out by hand.
 * applyKeyframeTracks is the reference rule: isAppliedTrack has to agree with it, and
 * ResolvedTracks has to give the same elements when it overwrites one copy repeatedly. The
 * snapshot test ties that map to the tracks of a live AnimationController.
 */
#include "export/ElementState.h"
#include "animation/AnimationController.h"

#include <gtest/gtest.h>

using namespace tavrello;

namespace {

// Position and type are fixed, so the boxes differ in size and aspect lock, the two inputs of the
// size rules.
CanvasElement box(QSizeF size, bool locked) {
    CanvasElement e(CanvasElement::ElementType::rectangle, QPointF(100, 100), size, "Box");
    e.isAspectRatioLocked = locked;
    return e;
}

// Puts the values at times 0, 1, 2 and so on with linear easing, so time 0.5 is the plain average
// of the first two. One value gives a constant track, and an empty list gives a track without
// keyframes.
template <class T>
void addTrack(TrackSnapshot& tracks, const CanvasElement& element, const char* suffix,
              std::vector<T> values) {
    const QString id = uuidText(element.id) + suffix;
    auto track = std::make_shared<KeyframeTrack<T>>(id);
    for (std::size_t i = 0; i < values.size(); ++i)
        track->addKeyframe(Keyframe<T>{double(i), values[i], EasingFunction::linear()});
    // The key must be the element's id text plus the suffix, since the rule finds tracks by it. A
    // second call with the same element and suffix replaces the first track, whatever its value
    // type.
    tracks[id] = track;
}

TEST(ElementState, ElementsWithoutTracksComeBackUnchanged) {
    const std::vector<CanvasElement> elements{box({100, 50}, true), box({10, 10}, false)};
    TrackSnapshot tracks;
    EXPECT_EQ(applyKeyframeTracks(elements, tracks, 1.0), elements);
    EXPECT_TRUE(applyKeyframeTracks({}, tracks, 1.0).empty());
}

TEST(ElementState, AppliesEveryAnimatedFieldAtTheTime) {
    std::vector<CanvasElement> elements{box({100, 50}, true)};
    const CanvasElement stored = elements[0];
    TrackSnapshot tracks;
    addTrack<QPointF>(tracks, stored, "_position", {{0, 0}, {100, 200}});
    addTrack<double>(tracks, stored, "_rotation", {0.0, 90.0});
    addTrack<double>(tracks, stored, "_opacity", {1.0, 0.0});
    addTrack<double>(tracks, stored, "_scale", {1.0, 3.0});
    addTrack<Color>(tracks, stored, "_color", {Color::black(), Color::white()});
    addTrack<CGFloat>(tracks, stored, "_fontSize", {CGFloat(10), CGFloat(90)});
    addTrack<QString>(tracks, stored, "_text", {QStringLiteral("a"), QStringLiteral("b")});

    // Halfway between the keyframes at 0 and 1 each number is the mean of its two values, for
    // example position (0+100)/2 and (0+200)/2.
    const auto at = applyKeyframeTracks(elements, tracks, 0.5);
    EXPECT_EQ(at[0].position, QPointF(50, 100));
    EXPECT_DOUBLE_EQ(at[0].rotation, 45.0);
    EXPECT_DOUBLE_EQ(at[0].opacity, 0.5);
    EXPECT_DOUBLE_EQ(at[0].scale, 2.0);
    // Colour gets a tolerance of 0.02, so a channel need not land exactly on one half.
    EXPECT_NEAR(at[0].color.red, 0.5, 0.02);
    EXPECT_DOUBLE_EQ(at[0].fontSize, 50.0);
    EXPECT_EQ(at[0].text, stored.text); // text tracks are never played
    EXPECT_EQ(at[0].id, stored.id);
    EXPECT_EQ(elements[0], stored); // the caller's elements are untouched
}

TEST(ElementState, FontSizesFromTracksStayInTheEditorsRange) {
    // The range is 8 to 200: 4 is raised to 8 and 300 is cut to 200, while both limits and the
    // fractional 48.5 pass unchanged.
    const struct { double value, shown; } cases[] = {{4, 8}, {8, 8}, {48.5, 48.5}, {200, 200}, {300, 200}};
    CanvasElement text(CanvasElement::ElementType::text, QPointF(10, 10), QSizeF(100, 30), "Text");
    for (const auto& c : cases) {
        TrackSnapshot tracks;
        addTrack<CGFloat>(tracks, text, "_fontSize", {CGFloat(c.value)});
        EXPECT_EQ(applyKeyframeTracks({text}, tracks, 0.0)[0].fontSize, c.shown) << c.value;
    }
}

// Set at most one of bothValue and widthValue in a case: both are stored under "_size", so the
// width track would replace the other. An empty optional means that no such track exists.
struct SizeCase {
    const char* name;
    QSizeF stored;
    bool locked;
    std::optional<QSizeF> bothValue;   // "_size" of CGSize, as the editor writes it
    std::optional<double> widthValue;  // "_size" of CGFloat
    std::optional<double> heightValue; // "_height" of CGFloat
    QSizeF expected;
};

class ElementSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ElementSize, FollowsTheSizeAndHeightRules) {
    const SizeCase& c = GetParam();
    const CanvasElement element = box(c.stored, c.locked);
    TrackSnapshot tracks;
    if (c.bothValue)
        addTrack<QSizeF>(tracks, element, "_size", {*c.bothValue});
    if (c.widthValue)
        addTrack<CGFloat>(tracks, element, "_size", {CGFloat(*c.widthValue)});
    if (c.heightValue)
        addTrack<CGFloat>(tracks, element, "_height", {CGFloat(*c.heightValue)});
    // Every track here has a single keyframe at time 0, so the result depends on the size rules
    // and not on interpolation.
    const auto result = applyKeyframeTracks({element}, tracks, 0.0);
    EXPECT_EQ(result[0].size, c.expected) << c.name;
}

// A locked 100x50 box given 300x300 keeps the width and derives the height, 300*50/100 = 150. A
// height track then applies after a two-dimensional size, 30*100/50 = 60 wide, but a locked box
// ignores it beside a width-only size. With zero stored width there is no ratio, so sizes pass as
// given and a lone width leaves the height at 50. With zero stored height a locked box ignores the
// height track.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementSize,
    ::testing::Values(
        SizeCase{"both unlocked", {100, 50}, false, QSizeF(300, 300), {}, {}, {300, 300}},
        SizeCase{"both locked keeps ratio", {100, 50}, true, QSizeF(300, 300), {}, {}, {300, 150}},
        SizeCase{"both locked zero width", {0, 50}, true, QSizeF(300, 20), {}, {}, {300, 20}},
        SizeCase{"both locked then height", {100, 50}, true, QSizeF(300, 300), {}, 30.0, {60, 30}},
        SizeCase{"both unlocked then height", {100, 50}, false, QSizeF(300, 300), {}, 30.0, {300, 30}},
        SizeCase{"unlocked width", {100, 50}, false, {}, 200.0, {}, {200, 50}},
        SizeCase{"locked keeps ratio", {100, 50}, true, {}, 200.0, {}, {200, 100}},
        SizeCase{"locked zero width", {0, 50}, true, {}, 80.0, {}, {80, 50}},
        SizeCase{"locked height alone", {100, 50}, true, {}, {}, 30.0, {60, 30}},
        SizeCase{"locked height ignored beside size", {100, 50}, true, {}, 200.0, 30.0, {200, 100}},
        SizeCase{"unlocked height beside size", {100, 50}, false, {}, 200.0, 30.0, {200, 30}},
        SizeCase{"unlocked height alone", {100, 50}, false, {}, {}, 30.0, {100, 30}},
        SizeCase{"locked zero height", {100, 0}, true, {}, {}, 30.0, {100, 0}}));

TEST(ElementState, TracksOfOtherTypesOrWithoutKeyframesCountAsAbsent) {
    const CanvasElement element = box({100, 50}, false);
    TrackSnapshot tracks;
    addTrack<double>(tracks, element, "_size", {300.0});            // sizes are CGSize or CGFloat
    addTrack<CGFloat>(tracks, element, "_rotation", {CGFloat(45)}); // rotation must be Double
    addTrack<double>(tracks, element, "_position", {3.0});
    addTrack<double>(tracks, element, "_fontSize", {30.0});
    addTrack<QPointF>(tracks, element, "_opacity", {});
    const QString emptyId = uuidText(element.id) + "_color";
    // This track has the right value type for its field, so the missing keyframes are the only
    // reason for it to count as absent.
    tracks[emptyId] = std::make_shared<KeyframeTrack<Color>>(emptyId);
    EXPECT_EQ(applyKeyframeTracks({element}, tracks, 0.0)[0], element);

    // A locked element's "_size" track of another type leaves "_height" to apply.
    CanvasElement locked = box({100, 50}, true);
    TrackSnapshot lockedTracks;
    addTrack<double>(lockedTracks, locked, "_size", {300.0});
    addTrack<CGFloat>(lockedTracks, locked, "_height", {CGFloat(30)});
    EXPECT_EQ(applyKeyframeTracks({locked}, lockedTracks, 0.0)[0].size, QSizeF(60, 30));
}

// The list of what is applied (which the editor reads to tell apart tracks it cannot show)
// and the rule itself never disagree: every property name and value kind, tried.
TEST(ElementState, TheAppliedTrackListMatchesWhatIsApplied) {
    // The box is unlocked so that width and height can each change without the aspect ratio
    // interfering.
    const CanvasElement element = box({100, 50}, false);
    // Each sample has to differ from what the element already holds, or an applied track would
    // look like an ignored one. For the same reason 33 lies inside the 8 to 200 font size range,
    // where it is not clamped.
    const std::pair<ValueKind, AnimatableValue> values[] = {
        {ValueKind::doubleValue, 33.0},
        {ValueKind::cgFloat, CGFloat(33)},
        {ValueKind::point, QPointF(33, 33)},
        {ValueKind::size, QSizeF(33, 33)},
        {ValueKind::color, Color::rgba(0.125, 0.5, 0.75)},
        {ValueKind::string, QStringLiteral("x")},
        {ValueKind::pointArray, PointArray{QPointF(1, 1)}}};
    // Both "fontSize" and "font_size" are tried, so the list and the rule must also agree on the
    // spelling of a name.
    const char* names[] = {"position", "size",  "height",   "rotation", "opacity",
                           "scale",    "color", "fontSize", "text",     "font_size"};
    for (const char* name : names)
        for (const auto& [kind, value] : values) {
            // A fresh map for each pair leaves one track in play, so any change can come only from
            // that name and kind.
            TrackSnapshot tracks;
            const QString id = uuidText(element.id) + "_" + name;
            // The visit recovers the static type of the sample, which is needed to create a
            // KeyframeTrack of exactly that type.
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    auto track = std::make_shared<KeyframeTrack<T>>(id);
                    track->addKeyframe(Keyframe<T>{0.0, v, EasingFunction::linear()});
                    tracks[id] = track;
                },
                value);
            // Comparing whole elements catches a change in any field, not just the one the name
            // suggests.
            const bool changed = !(applyKeyframeTracks({element}, tracks, 0.0)[0] == element);
            EXPECT_EQ(isAppliedTrack(QString::fromLatin1(name), kind), changed) << name << " " << int(kind);
        }
}

TEST(ElementState, SnapshotIsADeepCopyOfTheControllersTracks) {
    AnimationController controller;
    const CanvasElement element = box({100, 50}, false);
    const QString id = uuidText(element.id) + "_rotation";
    // The setter does nothing, because the test reads values through the snapshot and not through
    // the controller's callbacks.
    controller.addTrack<double>(id, [](const double&) {});
    controller.addKeyframe<double>(id, 0.0, 10.0, EasingFunction::linear());
    const TrackSnapshot snapshot = snapshotTracks(controller);
    // Later edits in the editor do not reach the export.
    controller.addKeyframe<double>(id, 1.0, 90.0, EasingFunction::linear());
    // With its single keyframe the copied track holds 10 at time 1. A snapshot that shared tracks
    // with the controller would give 90.
    EXPECT_DOUBLE_EQ(applyKeyframeTracks({element}, snapshot, 1.0)[0].rotation, 10.0);
}

// An export looks the tracks up once and sets the animated fields of one reused copy of the
// elements frame after frame, in any order of times: each frame must come out as the rule
// gives it from the stored elements, whatever the frame before left in the copy (a field
// whose track has no keyframes, a size rule that reads the stored proportions).
TEST(ElementState, ResolvedTracksReusedOverFramesGiveTheRulesValuesAtEveryTime) {
    CanvasElement locked = box({100, 50}, true);
    CanvasElement unlocked = box({80, 40}, false);
    CanvasElement widthOnly = box({60, 30}, true);
    CanvasElement text(CanvasElement::ElementType::text, QPointF(10, 10), QSizeF(100, 30), "Text");
    const CanvasElement still = box({20, 20}, false);
    CanvasElement noWidth = box({0, 50}, true); // no proportions to keep: sizes pass as they are
    TrackSnapshot tracks;
    addTrack<QSizeF>(tracks, noWidth, "_size", {QSizeF(300, 20), QSizeF(100, 100)});
    addTrack<QPointF>(tracks, locked, "_position", {{0, 0}, {100, 200}, {50, 50}});
    addTrack<QSizeF>(tracks, locked, "_size", {QSizeF(100, 50), QSizeF(300, 300)});
    addTrack<CGFloat>(tracks, locked, "_height", {CGFloat(20), CGFloat(60)});
    addTrack<double>(tracks, locked, "_rotation", {0.0, 90.0});
    addTrack<CGFloat>(tracks, unlocked, "_height", {CGFloat(10), CGFloat(90)});
    addTrack<double>(tracks, unlocked, "_opacity", {1.0, 0.0});
    addTrack<double>(tracks, unlocked, "_scale", {1.0, 3.0});
    addTrack<Color>(tracks, unlocked, "_color", {Color::black(), Color::white()});
    addTrack<CGFloat>(tracks, widthOnly, "_size", {CGFloat(60), CGFloat(240)});
    addTrack<CGFloat>(tracks, widthOnly, "_height", {CGFloat(10)}); // the width rules
    addTrack<CGFloat>(tracks, text, "_fontSize", {CGFloat(4), CGFloat(300)});
    const QString empty = uuidText(text.id) + "_position";
    tracks[empty] = std::make_shared<KeyframeTrack<QPointF>>(empty);
    // The order matters: the checks below pick elements by index, and the reused copy must match
    // this list position by position.
    const std::vector<CanvasElement> stored{locked, still, unlocked, widthOnly, text, noWidth};

    const ResolvedTracks resolved(stored, tracks);
    EXPECT_EQ(resolved.animatedElementCount(), 5u); // the still box has no track
    std::vector<CanvasElement> reused = stored;
    // The times jump back and forth, repeat 0, and reach before the first keyframe and past the
    // last, so a value left over from the previous frame would show up as a mismatch.
    for (double t : {0.0, 1.5, 0.25, 2.0, 0.0, 3.0, 0.7, -1.0, 1.0}) {
        resolved.applyAt(reused, t);
        // The expected frame is computed afresh from the stored elements, which are never
        // overwritten.
        const std::vector<CanvasElement> expected = applyKeyframeTracks(stored, tracks, t);
        ASSERT_EQ(reused.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(reused[i], expected[i]) << "element " << i << " at " << t;
    }
    // Fields the rule leaves alone stay as they were, and the values are those of the rule.
    resolved.applyAt(reused, 0.5);
    EXPECT_EQ(reused[1], still);
    EXPECT_EQ(reused[0].position, QPointF(50, 100));
    // The size track gives 200x175 at 0.5, which the lock turns into 200x100; the height of 40
    // then makes the width 40*100/50 = 80.
    EXPECT_EQ(reused[0].size, QSizeF(80, 40)); // "_height" 40 after "_size", proportions kept
    EXPECT_EQ(reused[2].size, QSizeF(80, 50));
    // The width is (60+240)/2 = 150 and the height follows the stored 60:30 ratio. The height
    // track's 10 has no effect.
    EXPECT_EQ(reused[3].size, QSizeF(150, 75));
    EXPECT_EQ(reused[4].position, text.position);
    // The limits apply after interpolation: (4+300)/2 = 152, whereas clamping the keyframes first
    // would give (8+200)/2 = 104.
    EXPECT_DOUBLE_EQ(reused[4].fontSize, 152.0);
    EXPECT_EQ(reused[5].size, QSizeF(200, 60));
}

} // namespace
