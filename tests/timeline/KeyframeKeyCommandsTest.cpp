/*
 * Drives the editor's keyboard commands through one handler and checks what they change in the
 * clock and the editor model. The fixture selects a text element, which gives its tracks a
 * keyframe at 0, and then runs the queued events so that Position becomes the selected property.
 * Tests then send a command and read the result from the controller or the model, and the returned
 * flag tells whether the key was used.
 */
#include "timeline/KeyframeKeyCommands.h"
#include "TimelineTestSupport.h"
#include "timeline/KeyframeEditorModel.h"

#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {
struct KeyFixture : ::testing::Test {
    AnimationController controller;
    // Holds a reference to the controller, so it has to be declared after it.
    KeyframeEditorModel model{controller};
    CanvasElement element = makeElement(CanvasElement::ElementType::text);

    KeyFixture() {
        model.setSelectedElement(element);
        // The selected property is set a turn of the event loop later; adding and deleting below
        // need it.
        processQueued();
    }
    bool press(KeyframeKey key) { return handleKeyframeEditorKey(key, model); }
};
} // namespace

TEST_F(KeyFixture, TabVisitsTheNextKeyframeOfEveryTrackKindOnce) {
    controller.getTrack<QPointF>(trackId(element, "_position"))->addKeyframe({1.0, QPointF(), {}});
    controller.getTrack<double>(trackId(element, "_opacity"))->addKeyframe({1.5, 0.5, {}});
    // Shares 1.5 s with the opacity keyframe, so Tab has to stop there once, not twice.
    controller.getTrack<Color>(trackId(element, "_color"))->addKeyframe({1.5, Color::white(), {}});
    controller.getTrack<CGFloat>(trackId(element, "_fontSize"))->addKeyframe({2.0, CGFloat(20), {}});
    controller.getTrack<QSizeF>(trackId(element, "_size"))->addKeyframe({2.5, QSizeF(1, 1), {}});
    EXPECT_EQ(allKeyframeTimesSorted(controller), (std::vector<double>{0.0, 1.0, 1.5, 2.0, 2.5}));
    std::vector<double> stops;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(press(KeyframeKey::nextKeyframe));
        stops.push_back(controller.currentTime());
    }
    // The search looks strictly after the playhead, so 0.0 is not a stop. The fifth press finds
    // nothing later and stays at 2.5, yet still counts as handled.
    EXPECT_EQ(stops, (std::vector<double>{1.0, 1.5, 2.0, 2.5, 2.5}));
    EXPECT_FALSE(nextKeyframeTime(controller, 2.5));
}

TEST_F(KeyFixture, ArrowsHomeAndEndMoveThePlayheadWithinTheDuration) {
    // Less than a full step from the edge: the move stops at 0 instead of going negative.
    controller.setCurrentTimeValue(0.05);
    press(KeyframeKey::stepBack);
    EXPECT_EQ(controller.currentTime(), 0.0);
    controller.setCurrentTimeValue(4.95);
    press(KeyframeKey::stepForward);
    EXPECT_EQ(controller.currentTime(), 5.0);
    press(KeyframeKey::home);
    EXPECT_EQ(controller.currentTime(), 0.0);
    press(KeyframeKey::end);
    EXPECT_EQ(controller.currentTime(), 5.0);
}

TEST_F(KeyFixture, PlayPauseAddAndDelete) {
    EXPECT_TRUE(press(KeyframeKey::playPause));
    EXPECT_TRUE(controller.isPlaying());
    press(KeyframeKey::playPause);
    EXPECT_FALSE(controller.isPlaying());

    controller.setCurrentTimeValue(1.25);
    EXPECT_TRUE(press(KeyframeKey::addKeyframe));
    EXPECT_TRUE(model.isAddingKeyframe());
    EXPECT_EQ(model.newKeyframeTime(), 1.25);

    // Delete without a selected keyframe is left to the canvas.
    EXPECT_FALSE(keyframeKeyConsumed(KeyframeKey::deleteKeyframe, model));
    EXPECT_FALSE(press(KeyframeKey::deleteKeyframe));
    // Time 0 holds the Position keyframe made on selection, so the key now has something to
    // delete. The emptied track stays registered.
    model.setSelectedKeyframeTime(0.0);
    EXPECT_TRUE(press(KeyframeKey::deleteKeyframe));
    EXPECT_FALSE(model.selectedKeyframeTime());
    EXPECT_TRUE(controller.getTrack<QPointF>(trackId(element, "_position"))->keyframes().empty());
}

TEST(KeyframeKeys, QtKeysMapToCommands) {
    EXPECT_EQ(keyframeKeyFor(Qt::Key_P), KeyframeKey::playPause);
    // Qt reports Shift+Tab as Backtab, and it goes forward just as Tab does.
    EXPECT_EQ(keyframeKeyFor(Qt::Key_Backtab), KeyframeKey::nextKeyframe);
    EXPECT_EQ(keyframeKeyFor(Qt::Key_Backspace), KeyframeKey::deleteKeyframe);
    EXPECT_EQ(keyframeKeyFor(Qt::Key_Delete), KeyframeKey::deleteKeyframe);
    EXPECT_FALSE(keyframeKeyFor(Qt::Key_Up));
    EXPECT_FALSE(keyframeKeyFor(Qt::Key_Space));
}
