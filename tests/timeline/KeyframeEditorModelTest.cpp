#include "timeline/KeyframeEditorModel.h"
#include "TimelineTestSupport.h"
#include "export/ElementState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;
using Type = CanvasElement::ElementType;

namespace {
struct EditorFixture : ::testing::Test {
    AnimationController controller;
    KeyframeEditorModel model{controller};
    std::vector<CanvasElement> written;

    EditorFixture() {
        QObject::connect(&model, &KeyframeEditorModel::selectedElementWritten,
                         [this](const CanvasElement& e) { written.push_back(e); });
    }
    std::shared_ptr<KeyframeTrack<QPointF>> position(const CanvasElement& e) {
        return controller.getTrack<QPointF>(trackId(e, "_position"));
    }
    // A selected element at (100, 50) with a second position keyframe (300, 50) at 2 s,
    // which is the selected keyframe.
    CanvasElement selectedWithKeyframeAtTwo() {
        CanvasElement e = makeElement();
        model.setSelectedElement(e);
        processQueued();
        position(e)->addKeyframe({2.0, QPointF(300, 50), EasingFunction::linear()});
        model.setSelectedKeyframeTime(2.0);
        return e;
    }
};
} // namespace

TEST_F(EditorFixture, PropertiesForEachElementKind) {
    for (Type type : CanvasElement::allElementTypes) {
        const CanvasElement e = makeElement(type);
        const auto rows = KeyframeEditorModel::propertiesFor(e);
        ASSERT_EQ(rows.size(), type == Type::text ? 6u : 5u);
        EXPECT_EQ(rows[0].name, "Position");
        EXPECT_EQ(rows[1].id, trackId(e, "_size"));
        if (type == Type::text) {
            EXPECT_EQ(rows[5].name, "Font Size");
            EXPECT_EQ(rows[5].type, AnimatableProperty::PropertyType::scale());
            EXPECT_EQ(rows[5].icon, "textformat.size");
        }
    }
}

TEST_F(EditorFixture, SelectingAnElementWithoutTracksCreatesOneKeyframeEach) {
    CanvasElement e = makeElement(Type::text);
    e.rotation = 30;
    controller.seek(2.0);
    model.setSelectedElement(e);
    for (const auto& row : model.properties())
        EXPECT_EQ(model.getKeyframeCount(row.id), 1) << row.name.toStdString();
    EXPECT_EQ(position(e)->keyframes()[0].value, e.position);
    EXPECT_EQ(position(e)->keyframes()[0].easingFunction, EasingFunction::linear());
    EXPECT_EQ(controller.getTrack<QSizeF>(trackId(e, "_size"))->keyframes()[0].value, e.size);
    EXPECT_EQ(controller.getTrack<double>(trackId(e, "_rotation"))->keyframes()[0].value, 30.0);
    EXPECT_EQ(controller.getTrack<CGFloat>(trackId(e, "_fontSize"))->keyframes()[0].value.value, 16.0);
    EXPECT_EQ(controller.currentTime(), 0.0); // the clock goes back to the start
    EXPECT_FALSE(model.selectedProperty());
    processQueued();
    ASSERT_TRUE(model.selectedProperty());
    EXPECT_EQ(model.selectedProperty()->name, "Position");
}

TEST_F(EditorFixture, SetUpKeepsExistingKeyframesAndTheEasingAtZero) {
    const CanvasElement e = makeElement();
    auto track = controller.addTrack<QPointF>(trackId(e, "_position"), [](const QPointF&) {});
    track->addKeyframe({0.0, QPointF(1, 1), EasingFunction::easeIn()});
    track->addKeyframe({2.0, QPointF(9, 9), EasingFunction::linear()});
    auto opacity = controller.addTrack<double>(trackId(e, "_opacity"), [](const double&) {});
    opacity->addKeyframe({0.0005, 0.3, EasingFunction::linear()});
    // A size track of single numbers is replaced by one of width and height.
    auto legacySize = controller.addTrack<CGFloat>(trackId(e, "_size"), [](const CGFloat&) {});
    legacySize->addKeyframe({1.0, CGFloat(40), EasingFunction::linear()});

    model.setupTracksForElement(e);
    ASSERT_EQ(track->keyframes().size(), 2u);
    EXPECT_EQ(track->keyframes()[0].value, e.position);
    EXPECT_EQ(track->keyframes()[0].easingFunction, EasingFunction::easeIn());
    EXPECT_EQ(track->keyframes()[1].value, QPointF(9, 9));
    ASSERT_EQ(opacity->keyframes().size(), 2u);
    EXPECT_EQ(opacity->keyframes()[0].time, 0.0);
    EXPECT_EQ(opacity->keyframes()[1].time, 0.0005);
    auto size = controller.getTrack<QSizeF>(trackId(e, "_size"));
    ASSERT_TRUE(size);
    ASSERT_EQ(size->keyframes().size(), 1u);
    EXPECT_EQ(size->keyframes()[0].value, e.size);
}

TEST_F(EditorFixture, KeyframeCountIsOnlyForTheSelectedElementsTracks) {
    const CanvasElement e = makeElement();
    model.setSelectedElement(e);
    EXPECT_EQ(model.getKeyframeCount(trackId(e, "_position")), 1);
    EXPECT_FALSE(model.getKeyframeCount(trackId(makeElement(), "_position")));
    controller.addTrack<QString>(trackId(e, "_label"), [](const QString&) {});
    EXPECT_FALSE(model.getKeyframeCount(trackId(e, "_label")));
}

TEST_F(EditorFixture, AnimatedValuesAreWrittenBackOnlyForTheSelectedElement) {
    CanvasElement a = makeElement(Type::text, {0, 0}, {200, 100});
    model.setSelectedElement(a);
    controller.getTrack<QSizeF>(trackId(a, "_size"))
        ->addKeyframe({1.0, QSizeF(300, 999), EasingFunction::linear()});
    controller.getTrack<CGFloat>(trackId(a, "_fontSize"))
        ->addKeyframe({1.0, CGFloat(250), EasingFunction::linear()});
    controller.seek(1.0);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(model.selectedElement()->size, QSizeF(300, 150)); // aspect-locked
    EXPECT_EQ(model.selectedElement()->fontSize, 200.0);        // clamped to 8 … 200
    EXPECT_EQ(written.back(), *model.selectedElement());

    // Element A's tracks write nothing while B is selected.
    model.setSelectedElement(makeElement());
    written.clear();
    controller.seek(0.0);
    controller.seek(1.0);
    for (const auto& e : written)
        EXPECT_NE(e.id, a.id);
}

TEST_F(EditorFixture, AspectLockWithoutAPositiveWidthTakesTheValueWhole) {
    for (double width : {0.0, -10.0}) {
        CanvasElement e = makeElement(Type::rectangle, {0, 0}, {width, 100});
        model.setSelectedElement(e);
        controller.getTrack<QSizeF>(trackId(e, "_size"))->addKeyframe({1.0, QSizeF(300, 999), {}});
        controller.seek(1.0);
        EXPECT_EQ(model.selectedElement()->size, QSizeF(300, 999)) << width;
        controller.seek(0.0);
    }
    CanvasElement unlocked = makeElement();
    unlocked.isAspectRatioLocked = false;
    model.setSelectedElement(unlocked);
    controller.getTrack<QSizeF>(trackId(unlocked, "_size"))->addKeyframe({1.0, QSizeF(300, 999), {}});
    controller.seek(1.0);
    EXPECT_EQ(model.selectedElement()->size, QSizeF(300, 999));
}

TEST_F(EditorFixture, PlaybackValuesNeitherResetTheSelectionNorReseedTimeZero) {
    const CanvasElement e = selectedWithKeyframeAtTwo();
    auto track = position(e);
    ASSERT_TRUE(model.selectedProperty());

    // The editor stores the written value and reports it back, as the canvas does.
    controller.seek(1.0);
    model.setSelectedElement(written.back());
    // The canvas's own writer changed the element too: the same value reaches the model.
    CanvasElement echoed = *model.selectedElement();
    echoed.position = *track->valueAt(1.5);
    controller.setCurrentTimeValue(1.5);
    model.setSelectedElement(echoed);

    EXPECT_TRUE(model.selectedProperty());
    EXPECT_EQ(model.selectedKeyframeTime(), 2.0);
    EXPECT_EQ(track->keyframes()[0].value, QPointF(100, 50));

    // A user's move is an edit: the time-0 keyframe follows; the picked property and
    // keyframe stay while the element stays selected.
    CanvasElement moved = *model.selectedElement();
    moved.position = QPointF(7, 7);
    model.setSelectedElement(moved);
    EXPECT_EQ(track->keyframes()[0].value, QPointF(7, 7));
    EXPECT_TRUE(model.selectedProperty());
    EXPECT_EQ(model.selectedKeyframeTime(), 2.0);
}

// The editor hands the element back a turn of the event loop after the clock pushed it,
// and the clock may have ticked on meanwhile: a value of a recent tick is still playback.
TEST_F(EditorFixture, PlaybackValuesArrivingAfterTheNextTickAreStillPlayback) {
    const CanvasElement e = selectedWithKeyframeAtTwo();
    auto track = position(e);
    ASSERT_TRUE(model.selectedProperty());

    CanvasElement shown = e;
    for (int tick = 1; tick <= 3; ++tick) {
        const double t = tick / 60.0;
        controller.setCurrentTimeValue(t);
        shown.position = *track->valueAt(t);
    }
    // Two ticks later, the copy of the first tick's value and then of the third's arrive.
    CanvasElement late = e;
    late.position = *track->valueAt(1 / 60.0);
    model.setSelectedElement(late);
    model.setSelectedElement(shown);
    EXPECT_EQ(track->keyframes()[0].value, QPointF(100, 50));
    EXPECT_EQ(model.selectedKeyframeTime(), 2.0);

    // A value the track never showed recently is an edit.
    CanvasElement moved = shown;
    moved.position = *track->valueAt(1.5);
    model.setSelectedElement(moved);
    EXPECT_EQ(track->keyframes()[0].value, QPointF(250, 50));
    EXPECT_EQ(model.selectedKeyframeTime(), 2.0);
}

// Files may hold a "_height" track beside the editor's own: the size the canvas shows from
// it during playback is the animation's, not the user's, so time 0 keeps its keyframes.
TEST_F(EditorFixture, PlaybackOfAHeightTrackIsNotAnEdit) {
    const CanvasElement e = makeElement(Type::rectangle, {100, 50}, {200, 100}); // locked, 2:1
    model.setSelectedElement(e);
    processQueued();
    auto height = std::make_shared<KeyframeTrack<CGFloat>>(trackId(e, "_height"));
    height->addKeyframe({0.0, CGFloat(100), EasingFunction::linear()});
    height->addKeyframe({1.0, CGFloat(50), EasingFunction::linear()});
    controller.setTrack(height->id(), height);
    ASSERT_TRUE(model.selectedProperty());

    controller.seek(1.0);
    CanvasElement shown = e;
    shown.size = QSizeF(100, 50); // the width follows the height with the lock
    model.setSelectedElement(shown);
    EXPECT_EQ(controller.getTrack<QSizeF>(trackId(e, "_size"))->keyframes()[0].value, QSizeF(200, 100));
    EXPECT_TRUE(model.selectedProperty());

    // Any other size is the user's.
    CanvasElement resized = shown;
    resized.size = QSizeF(120, 60);
    model.setSelectedElement(resized);
    EXPECT_EQ(controller.getTrack<QSizeF>(trackId(e, "_size"))->keyframes()[0].value, QSizeF(120, 60));
    EXPECT_TRUE(model.selectedProperty());
}

TEST_F(EditorFixture, SelectingAnElementDuringPlaybackKeepsItsRestingValues) {
    CanvasElement e = makeElement();
    model.setSelectedElement(e);
    position(e)->addKeyframe({2.0, QPointF(300, 50), EasingFunction::linear()});
    model.setSelectedElement(std::nullopt);
    // The element shows its animated value at 1 s when it is selected again.
    controller.setCurrentTimeValue(1.0);
    CanvasElement animated = e;
    animated.position = QPointF(200, 50);
    model.setSelectedElement(animated);
    EXPECT_EQ(position(e)->keyframes()[0].value, QPointF(100, 50));
    EXPECT_EQ(model.selectedElement()->position, QPointF(100, 50)); // the clock went to 0
}

// Away from time 0 an aspect-locked size shows a height no keyframe holds: neither showing
// the element in the editor nor an edit of another of its fields makes that its size at
// rest.
TEST_F(EditorFixture, AnAnimatedLockedSizeIsNeverTakenForItsRestingValue) {
    const CanvasElement e = makeElement(Type::rectangle, {100, 50}, {100, 66}); // locked
    model.setSelectedElement(e);
    processQueued();
    auto size = controller.getTrack<QSizeF>(trackId(e, "_size"));
    size->addKeyframe({1.0, QSizeF(400, 266), EasingFunction::linear()});
    const auto sizeKeyframes = [&] {
        std::vector<std::pair<double, QSizeF>> all;
        for (const Keyframe<QSizeF>& k : size->keyframes())
            all.emplace_back(k.time, k.value);
        return all;
    };
    const auto saved = sizeKeyframes();

    // Another element selected, the playhead at 0.5 s, then this one as the canvas shows it.
    model.setSelectedElement(makeElement());
    controller.setCurrentTimeValue(0.5);
    const CanvasElement shown = applyKeyframeTracks({e}, controller.tracks(), 0.5).front();
    ASSERT_NE(shown.size.height(), size->valueAt(0.5)->height());
    model.setSelectedElement(shown);
    EXPECT_EQ(sizeKeyframes(), saved);
    EXPECT_EQ(model.selectedElement()->size, QSizeF(100, 66)); // the clock went to 0

    // Back at 0.5 s the user turns it: only the rotation's keyframe at 0 follows.
    controller.setCurrentTimeValue(0.5);
    model.setSelectedElement(shown);
    CanvasElement turned = shown;
    turned.rotation = 30;
    model.setSelectedElement(turned);
    EXPECT_EQ(sizeKeyframes(), saved);
    EXPECT_EQ(controller.getTrack<double>(trackId(e, "_rotation"))->valueAt(0.0), 30.0);
}

TEST_F(EditorFixture, ToolbarZoomAndDelete) {
    for (double expected : {0.75, 0.5, 0.5, 0.5}) {
        model.zoomOut();
        EXPECT_EQ(model.timelineScale(), expected);
    }
    model.resetZoom();
    for (int i = 0; i < 20; ++i)
        model.zoomIn();
    EXPECT_EQ(model.timelineScale(), 4.0);
    model.setTimelineOffset(2.0);
    model.resetZoom();
    EXPECT_EQ(model.timelineScale(), 1.0);
    EXPECT_EQ(model.timelineOffset(), 0.0);

    const CanvasElement e = makeElement();
    model.setSelectedElement(e);
    processQueued();
    // A delete is a keyframe edit the editor keeps when it removed something.
    QSignalSpy starting(&model, &KeyframeEditorModel::keyframeEditStarting);
    QSignalSpy finished(&model, &KeyframeEditorModel::keyframeEditFinished);
    model.setSelectedKeyframeTime(3.0); // no keyframe there
    model.deleteSelectedKeyframe();
    EXPECT_FALSE(model.selectedKeyframeTime());
    EXPECT_EQ(position(e)->keyframes().size(), 1u);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    model.setSelectedKeyframeTime(0.0);
    model.deleteSelectedKeyframe();
    EXPECT_TRUE(position(e)->keyframes().empty());
    EXPECT_EQ(starting.count(), 2);
    ASSERT_EQ(finished.count(), 2);
    EXPECT_EQ(finished.at(1).at(0).toString(), "Delete Keyframe");
    EXPECT_TRUE(finished.at(1).at(1).toBool());
}

TEST_F(EditorFixture, AddAndEditRequestsOpenTheSheet) {
    model.requestAdd(1.0); // nothing selected yet
    EXPECT_FALSE(model.isAddingKeyframe());
    const CanvasElement e = makeElement();
    model.setSelectedElement(e);
    processQueued();
    controller.setCurrentTimeValue(2.5);
    model.addKeyframeAtPlayhead();
    EXPECT_TRUE(model.isAddingKeyframe());
    EXPECT_EQ(model.newKeyframeTime(), 2.5);
    model.setAddingKeyframe(false);
    model.requestEdit(0.0);
    EXPECT_TRUE(model.isEditingKeyframe());
    EXPECT_EQ(model.editingKeyframeTime(), 0.0);

    // Picking another property clears the keyframe time; the same one changes nothing.
    model.setSelectedKeyframeTime(0.0);
    model.setSelectedProperty(model.properties()[0]);
    EXPECT_EQ(model.selectedKeyframeTime(), 0.0);
    model.setSelectedProperty(model.properties()[2]);
    EXPECT_FALSE(model.selectedKeyframeTime());
}
