/*
 * Checks the models behind the add/edit sheet, the property inspector and the curve editor, which
 * share one controller and its tracks. Selecting the text element in the fixture gives its tracks
 * a keyframe at time 0, so a single add leaves two and the new one has index 1. Sheet tests fill a
 * model, save, and read the track back to see what was really stored. The curve tests cover how
 * points map to pixels and how picking a keyframe moves the clock.
 */
#include "TimelineTestSupport.h"
#include "timeline/AddKeyframeSheetModel.h"
#include "timeline/CurveEditorModel.h"
#include "timeline/KeyframeEditorModel.h"
#include "timeline/PropertyInspectorModel.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {
struct SheetFixture : ::testing::Test {
    AnimationController controller;
    CanvasElement element = makeElement(CanvasElement::ElementType::text);
    KeyframeEditorModel editor{controller};

    // No queued events need to run here: the tests hand each sheet its property directly, so the
    // editor's selected property is not used.
    SheetFixture() { editor.setSelectedElement(element); }

    // Rows follow the order of propertiesFor: 0 is position, 1 size, 2 rotation, 4 opacity, and 5
    // font size, which only text elements have.
    AnimatableProperty property(int row) const {
        return KeyframeEditorModel::propertiesFor(element)[std::size_t(row)];
    }
    std::shared_ptr<KeyframeTrack<QPointF>> position() {
        return controller.getTrack<QPointF>(trackId(element, "_position"));
    }
};
} // namespace

TEST_F(SheetFixture, AddModeProposesTheValueAtThePlayhead) {
    // Selection already put the element's own position at 0; it is removed so that the ramp starts
    // from a known value.
    position()->removeKeyframe(0.0);
    position()->addKeyframe({0.0, QPointF(10, 10), EasingFunction::linear()});
    position()->addKeyframe({2.0, QPointF(110, 10), EasingFunction::linear()});
    controller.setCurrentTimeValue(1.0);
    AddKeyframeSheetModel sheet(controller, property(0), element, false, std::nullopt, 1.5);
    sheet.loadInitialValues();
    // The proposal is taken at the playhead, not at the new keyframe's time: 1.0 s is halfway from
    // 10 to 110, giving 60, whereas 1.5 s would give 85.
    EXPECT_EQ(sheet.newPositionValue, QPointF(60, 10));
    EXPECT_EQ(sheet.newKeyframeTime, 1.5);
    const auto result = sheet.saveKeyframe();
    ASSERT_TRUE(result.applied);
    EXPECT_EQ(result.time, 1.5);
    ASSERT_EQ(position()->keyframes().size(), 3u);
    EXPECT_EQ(position()->keyframes()[1].time, 1.5);
}

TEST_F(SheetFixture, AddModeCreatesAMissingTrackAndRefusesAnOccupiedTime) {
    // Scale is not among the rows the editor sets up for an element, so no track exists until the
    // first save.
    AnimatableProperty scale{uuidText(element.id) + "_scale", "Scale",
                             AnimatableProperty::PropertyType::scale(), ""};
    AddKeyframeSheetModel sheet(controller, scale, element, false, std::nullopt, 1.0);
    sheet.loadInitialValues();
    EXPECT_EQ(sheet.newScaleValue, 1.0); // the element's own scale
    // Above the upper limit for scale; the stored value is held at 5.
    sheet.newScaleValue = 10;
    ASSERT_TRUE(sheet.saveKeyframe().applied);
    auto track = controller.getTrack<CGFloat>(scale.id);
    ASSERT_TRUE(track);
    ASSERT_EQ(track->keyframes().size(), 1u);
    EXPECT_EQ(track->keyframes()[0].value.value, 5.0);

    // Only 0.0004 s from the keyframe at 1.0, which counts as the same time. Adding never
    // overwrites, so the save is refused and the reason quotes the time as typed.
    AddKeyframeSheetModel again(controller, scale, element, false, std::nullopt, 1.0004);
    const auto refused = again.saveKeyframe();
    EXPECT_FALSE(refused.applied);
    EXPECT_EQ(refused.reason, "A keyframe already exists at 1.0004 s.");
    EXPECT_EQ(track->keyframes().size(), 1u);
}

// One row of the clamp table: the property's row, the value typed and the value expected in the
// track. The variant's type has to fit the property, CGFloat for font size but double for opacity
// and rotation.
struct ClampCase {
    int row;
    AnimatableValue entered;
    AnimatableValue stored;
};

// SheetFixture already derives from Test, so the parameter interface is mixed in alone;
// TestWithParam would bring in a second Test base.
class SheetClamps : public SheetFixture, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(SheetClamps, ValuesAreHeldWithinWhatThePropertyTakes) {
    const ClampCase& c = GetParam();
    element.isAspectRatioLocked = false; // sizes as typed (the lock is tested on its own)
    AddKeyframeSheetModel sheet(controller, property(c.row), element, false, std::nullopt, 2.0);
    sheet.setEnteredValue(c.entered);
    ASSERT_TRUE(sheet.saveKeyframe().applied);
    // Reads through a separate model, so the check sees what the track holds and not what the
    // sheet was given.
    PropertyInspectorModel reader(controller, property(c.row));
    EXPECT_TRUE(sameValue(*reader.valueAt(2.0), c.stored));
}

// Font size is held to 8 … 200 and opacity to 0 … 1. A negative width becomes 0 while the height
// stays as typed. Rotation is not wrapped, so 720 remains two full turns.
INSTANTIATE_TEST_SUITE_P(Table, SheetClamps,
                         ::testing::Values(ClampCase{5, CGFloat(300), CGFloat(200)},
                                           ClampCase{5, CGFloat(2), CGFloat(8)}, ClampCase{4, 3.0, 1.0},
                                           ClampCase{4, -0.5, 0.0},
                                           ClampCase{1, QSizeF(-5, 40), QSizeF(0, 40)},
                                           ClampCase{1, QSizeF(640, 360), QSizeF(640, 360)},
                                           ClampCase{2, 720.0, 720.0}));

// Times are saved as typed: beyond the duration and before 0 alike. Only a time that is no
// number is refused.
TEST_F(SheetFixture, TimesAreSavedAsTyped) {
    // The typed times below are chosen against this length: 9.0 lies beyond it and 5.0 exactly at
    // its end. They also differ from each other and from the keyframe at 0, so none is refused as
    // occupied.
    ASSERT_EQ(controller.duration(), 5.0);
    for (const double typed : {9.0, -1.0, 5.0}) {
        AddKeyframeSheetModel sheet(controller, property(2), element, false, std::nullopt, typed);
        const auto result = sheet.saveKeyframe();
        EXPECT_TRUE(result.applied) << typed << ": " << result.reason.toStdString();
        EXPECT_EQ(result.time, typed);
    }
    AddKeyframeSheetModel nan(controller, property(2), element, false, std::nullopt, std::nan(""));
    EXPECT_FALSE(nan.saveKeyframe().applied);
}

TEST_F(SheetFixture, EditModeLoadsWithinTheToleranceWhateverIsSelected) {
    position()->addKeyframe({1.0, QPointF(5, 6), EasingFunction::bounce()});
    // Edit mode works without an element, since value and easing come from the keyframe itself.
    // The time is slightly off 1.0 to show that the lookup allows a small difference.
    AddKeyframeSheetModel sheet(controller, property(0), std::nullopt, true, 1.0000001, 1.0000001);
    sheet.loadInitialValues();
    ASSERT_TRUE(sheet.hasLoadedKeyframe());
    EXPECT_EQ(sheet.newPositionValue, QPointF(5, 6));
    EXPECT_EQ(sheet.selectedEasing, EasingFunction::bounce());
    sheet.newKeyframeTime = 1.0;
    ASSERT_TRUE(sheet.saveKeyframe().applied);
    // Saving replaced the keyframe in place; a second one beside it would make three.
    ASSERT_EQ(position()->keyframes().size(), 2u);
    EXPECT_EQ(position()->keyframes()[1].value, QPointF(5, 6)); // not the defaults
    EXPECT_EQ(position()->keyframes()[1].easingFunction, EasingFunction::bounce());
}

TEST_F(SheetFixture, EditModeNeverWritesDefaultsOverAMissingKeyframe) {
    // The track holds only its keyframe at 0, so there is nothing to load at 3.0. Saving then has
    // to fail with a reason, or the sheet's default values would end up in the track.
    AddKeyframeSheetModel sheet(controller, property(0), element, true, 3.0, 3.0);
    sheet.loadInitialValues();
    EXPECT_FALSE(sheet.hasLoadedKeyframe());
    const auto result = sheet.saveKeyframe();
    EXPECT_FALSE(result.applied);
    EXPECT_FALSE(result.reason.isEmpty());
    EXPECT_EQ(position()->keyframes().size(), 1u);
}

TEST_F(SheetFixture, MovingAnEditedKeyframeOntoAnotherReplacesTheOccupant) {
    position()->addKeyframe({1.0, QPointF(1, 1), EasingFunction::easeIn()});
    position()->addKeyframe({2.0, QPointF(2, 2), EasingFunction::linear()});
    AddKeyframeSheetModel sheet(controller, property(0), element, true, 1.0, 1.0);
    sheet.loadInitialValues();
    sheet.newKeyframeTime = 2.0;
    ASSERT_TRUE(sheet.saveKeyframe().applied);
    // From 0, 1 and 2 s only 0 and 2 remain: the edited keyframe left its old time and took the
    // place of the one at 2 s, bringing its value and easing along. Add mode refuses an occupied
    // time instead.
    ASSERT_EQ(position()->keyframes().size(), 2u);
    EXPECT_EQ(position()->keyframes()[1].time, 2.0);
    EXPECT_EQ(position()->keyframes()[1].value, QPointF(1, 1));
    EXPECT_EQ(position()->keyframes()[1].easingFunction, EasingFunction::easeIn());
}

TEST_F(SheetFixture, SizeKeyframesAreWidthAndHeight) {
    element.isAspectRatioLocked = false; // with the lock the height follows the width
    auto size = controller.getTrack<QSizeF>(trackId(element, "_size"));
    AddKeyframeSheetModel sheet(controller, property(1), element, false, std::nullopt, 2.0);
    sheet.loadInitialValues();
    EXPECT_EQ(sheet.newSizeValue, element.size);
    sheet.newSizeValue = QSizeF(400, 300);
    ASSERT_TRUE(sheet.saveKeyframe().applied);
    ASSERT_EQ(size->keyframes().size(), 2u);
    EXPECT_EQ(size->keyframes()[1].value, QSizeF(400, 300));
    // The curve graph plots a single number per keyframe, and for a size that is the width: 400 of
    // 400 × 300.
    const auto points = curveKeyframePoints(controller, property(1));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].value, 400.0);
}

TEST_F(SheetFixture, CurveAppliedInTheSheetBecomesTheEasing) {
    AddKeyframeSheetModel sheet(controller, property(2), element, false, std::nullopt, 1.0);
    sheet.applyCurve({0.42, 0, 1, 1});
    EXPECT_EQ(sheet.selectedEasing, EasingFunction::customCubicBezier(0.42, 0, 1, 1));
    // The save uses the easing selected at that moment, so a later choice wins over the applied
    // curve.
    sheet.selectedEasing = EasingFunction::linear();
    ASSERT_TRUE(sheet.saveKeyframe().applied);
    EXPECT_EQ(controller.getTrack<double>(trackId(element, "_rotation"))->keyframes()[1].easingFunction,
              EasingFunction::linear());
}

TEST_F(SheetFixture, InspectorReplacesValueAndEasingAtTheSelectedTime) {
    // Slightly off 1.0 so that the inspector has to find it by tolerance.
    position()->addKeyframe({1.0004, QPointF(100, 50), EasingFunction::easeIn()});
    PropertyInspectorModel inspector(controller, property(0));
    inspector.loadKeyframeEasing(1.0);
    EXPECT_EQ(inspector.selectedEasing, EasingFunction::easeIn());
    ASSERT_TRUE(inspector.replaceKeyframeValue(1.0, QPointF(120, 50)));
    ASSERT_EQ(position()->keyframes().size(), 2u);
    // Replacing also moves the keyframe to the time asked for, from 1.0004 to 1.0, while its
    // easing is kept.
    EXPECT_EQ(position()->keyframes()[1].time, 1.0);
    EXPECT_EQ(position()->keyframes()[1].value, QPointF(120, 50));
    EXPECT_EQ(position()->keyframes()[1].easingFunction, EasingFunction::easeIn());
    // Nothing at the time: nothing changes.
    EXPECT_FALSE(inspector.replaceKeyframeValue(3.0, QPointF(1, 1)));
    EXPECT_FALSE(inspector.replaceKeyframeEasing(EasingFunction::easeOut(), 3.0));
    // A value of another type changes nothing either.
    EXPECT_FALSE(inspector.replaceKeyframeValue(1.0, 4.0));

    // The reverse of the value edit: the easing changes and the value stays.
    inspector.applyCurveUpdate({0.42, 0, 1, 1}, 1.0);
    EXPECT_EQ(position()->keyframes()[1].easingFunction, EasingFunction::customCubicBezier(0.42, 0, 1, 1));
    EXPECT_EQ(position()->keyframes()[1].value, QPointF(120, 50));
}

TEST_F(SheetFixture, InspectorEditsFontSizeKeyframesWithClamps) {
    PropertyInspectorModel inspector(controller, property(5));
    ASSERT_EQ(inspector.editor(), KeyframeValueEditor::fontSize);
    ASSERT_TRUE(inspector.replaceKeyframeValue(0.0, CGFloat(4)));
    EXPECT_EQ(std::get<CGFloat>(*inspector.valueAt(0.0)).value, 8.0);
    ASSERT_TRUE(inspector.replaceKeyframeEasing(EasingFunction::easeOut(), 0.0));
    // Set to a different easing first, so that the load below has to fetch easeOut from the
    // keyframe to pass.
    inspector.selectedEasing = EasingFunction::linear();
    inspector.loadKeyframeEasing(0.0);
    EXPECT_EQ(inspector.selectedEasing, EasingFunction::easeOut());
    // Opacity typed as 150 % is stored as 1.
    PropertyInspectorModel opacity(controller, property(4));
    ASSERT_TRUE(opacity.replaceKeyframeValue(0.0, 1.5));
    EXPECT_EQ(std::get<double>(*opacity.valueAt(0.0)), 1.0);
}

TEST(CurveGraph, RangesGridAndZeroRanges) {
    const CurveGraph empty = CurveGraph::forPoints({});
    EXPECT_EQ(empty.verticalLineTimes().size(), 10u); // every 3.75 s over 0 … 30, plus one beyond
    EXPECT_DOUBLE_EQ(empty.verticalLineTimes()[1], 3.75);
    EXPECT_EQ(empty.horizontalLineValues().size(), 6u);
    // Without points the time range is 0 … 30, so 15 falls in the middle of 300 pixels.
    EXPECT_DOUBLE_EQ(empty.x(15, 300), 150);

    // One point spans no time and no value. Scaling by such a range would divide by zero, so the
    // point is expected in the middle of both axes and the grid lines at finite positions.
    const CurveGraph single = CurveGraph::forPoints({{"Rotation", 1.0, 45.0}});
    EXPECT_DOUBLE_EQ(single.x(1.0, 300), 150);
    EXPECT_DOUBLE_EQ(single.y(45.0, 200), 100);
    for (double v : single.verticalLineTimes())
        EXPECT_TRUE(std::isfinite(single.x(v, 300)));
    // Pixels left or right of the graph give the nearest end of the time range.
    EXPECT_EQ(single.timeAt(-50, 300), single.minTime);
    EXPECT_EQ(single.timeAt(900, 300), single.maxTime);
}

TEST_F(SheetFixture, CurveEditorLoadsTheKeyframesCurveAndSeeksOnSelection) {
    position()->addKeyframe({1.0, QPointF(3, 4), EasingFunction::customCubicBezier(0.1, 0.2, 0.3, 0.4)});
    CurveEditorModel curve(controller, property(0), 1.0);
    curve.appear();
    EXPECT_EQ(curve.currentTime, 1.0);
    EXPECT_EQ(bezierReadout(curve.bezierPoints), "cubic-bezier(0.10, 0.20, 0.30, 0.40)");
    // A position is plotted as its distance from the origin: (3, 4) gives 5.
    EXPECT_EQ(curve.keyframePoints()[1].value, 5.0);
    curve.applyPreset(3);
    EXPECT_EQ(curve.bezierPoints.x2, 0.265);
    // Components count from 0 in the order x1, y1, x2, y2, so 3 is y2. Values above 1 are accepted
    // there, and the other three keep the preset's numbers.
    curve.setComponent(3, 1.5);
    EXPECT_EQ(curve.bezierPoints, (BezierControlPoints{0.68, -0.55, 0.265, 1.5}));
    // The editor keeps the time it was given, while the clock holds it within the duration: 9
    // becomes 5, and -1 becomes 0.
    curve.keyframeSelected(9.0);
    EXPECT_EQ(curve.currentTime, 9.0);
    EXPECT_EQ(controller.currentTime(), 5.0);
    curve.keyframeSelected(-1.0);
    EXPECT_EQ(controller.currentTime(), 0.0);

    CurveEditorModel other(controller, property(0), 2.0); // no keyframe there
    other.appear();
    // With no keyframe to read from, the default control points stay.
    EXPECT_EQ(other.bezierPoints, BezierControlPoints{});
}
