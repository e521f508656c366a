/*
 * Drives the controller through its clock, its tracks and its log. Most timing tests inject a
 * hand-stepped clock and call the tick handler themselves, so elapsed time is exact and no event
 * loop is needed; one test lets the real timer run. The track tests register callbacks that count
 * or collect what is pushed, then seek, stop or update and compare. Removal tests also read the
 * log lines through a message handler installed for the length of the test.
 */
#include "animation/AnimationController.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {

// A clock that tests step by hand.
struct ManualClock {
    // Starting away from zero shows up code that takes the clock's reading itself for the
    // animation time instead of a difference of two readings.
    double now = 100.0;
    AnimationController::Clock fn() {
        // The closure points at this object, so the clock has to outlive the controller. The tests
        // declare it first, and it is therefore destroyed last.
        return [this] { return now; };
    }
};

// Collects log lines of the controller's category.
class LogCapture {
public:
    // Emptying the list first keeps lines of an earlier capture out. While the capture lives,
    // messages of other categories are swallowed, since the handler does not pass them on to the
    // previous one.
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
            if (QByteArray(ctx.category ? ctx.category : "") == "com.app.Tavrello.AnimationController")
                lines() << msg;
        });
    }
    // Puts the former handler back, even when an ASSERT leaves the test early.
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // The message handler is a plain function pointer, so its lambda can capture nothing; a static
    // list is how it reaches its store.
    static QStringList& lines() {
        static QStringList l;
        return l;
    }

private:
    QtMessageHandler previous_;
};

// Upper case without braces is the form that uuidText gives, and the tests build track ids from it
// as element id, underscore, property.
const QString elementA = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const QString elementB = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";

TEST(AnimationController, StartsStoppedAtZeroWithFiveSecondsAndNoTracks) {
    AnimationController c;
    EXPECT_EQ(c.currentTime(), 0.0);
    EXPECT_EQ(c.duration(), 5.0);
    EXPECT_FALSE(c.isPlaying());
    EXPECT_TRUE(c.allTrackIds().isEmpty());
    EXPECT_FALSE(c.timerActive());
}

TEST(AnimationController, TicksAdvanceByMeasuredTimeAndWrapAtTheEnd) {
    ManualClock clock;
    AnimationController c(nullptr, clock.fn());
    std::vector<double> pushed;
    auto track = c.addTrack<double>(elementA + "_opacity", [&](const double& v) { pushed.push_back(v); });
    track->addKeyframe({0, 0, {}});
    track->addKeyframe({5, 1, {}});

    // Close to the 5 s end, so that two small steps cross it: 4.99 + 0.005 = 4.995 stays inside,
    // and a further 0.02 would give 5.015 and wraps to 0.
    c.seek(4.99);
    c.play();
    EXPECT_TRUE(c.isPlaying());
    EXPECT_TRUE(c.timerActive());
    clock.now += 0.005;
    c.handleTimerTick();
    EXPECT_NEAR(c.currentTime(), 4.995, 1e-9);
    clock.now += 0.02;
    c.handleTimerTick();
    EXPECT_EQ(c.currentTime(), 0.0); // not 0.015: the rest of the step is dropped
    EXPECT_TRUE(c.isPlaying());      // and playback goes on
    clock.now += 0.25;
    c.handleTimerTick(); // a late tick catches up in one step
    EXPECT_NEAR(c.currentTime(), 0.25, 1e-9);
    // The track runs from 0 to 1 over 5 s, so 0.25 s gives 0.25 / 5 = 0.05. This also shows that a
    // default easing is linear.
    EXPECT_NEAR(pushed.back(), 0.05, 1e-9);
}

TEST(AnimationController, PauseKeepsTheTimeAndPlayContinuesFromIt) {
    ManualClock clock;
    AnimationController c(nullptr, clock.fn());
    c.play();
    clock.now += 1.0;
    c.handleTimerTick();
    c.pause();
    EXPECT_FALSE(c.isPlaying());
    EXPECT_FALSE(c.timerActive());
    clock.now += 10.0; // time passing while paused does not count
    c.handleTimerTick();
    EXPECT_DOUBLE_EQ(c.currentTime(), 1.0);
    // Play has to take a fresh clock reading here. Measured from the last tick before the pause,
    // the next step would be 10.5 s instead of 0.5 s.
    c.play();
    clock.now += 0.5;
    c.handleTimerTick();
    EXPECT_DOUBLE_EQ(c.currentTime(), 1.5);
}

TEST(AnimationController, PlayWhilePlayingRestartsWithoutMovingTheTime) {
    ManualClock clock;
    AnimationController c(nullptr, clock.fn());
    c.play();
    clock.now += 1.0;
    // The second that passed before this call had no tick yet and is discarded, because playing
    // again moves the starting point of the measurement.
    c.play();
    c.handleTimerTick();
    EXPECT_EQ(c.currentTime(), 0.0); // the restart measured from now
    EXPECT_TRUE(c.timerActive());
}

// Runs the timer as the event loop would: each tick fires when its scheduled delay has
// passed on the injected clock (plus lateness), until `seconds` have gone by.
static int ticksWithin(double seconds, double lateness) {
    ManualClock clock;
    AnimationController c(nullptr, clock.fn());
    // Longer than the longest run asked for (4 s), so the time does not wrap and can be compared
    // with the clock directly.
    c.setDuration(10.0);
    const double start = clock.now;
    c.play();
    int ticks = 0;
    for (;;) {
        clock.now += c.scheduledTickDelayMs() / 1000.0 + lateness;
        // The small allowance lets a tick that falls exactly on the limit count despite rounding.
        // Without it the 60th tick of a one-second run could be lost.
        if (clock.now - start > seconds + 1e-9)
            break;
        c.handleTimerTick();
        ++ticks;
        EXPECT_NEAR(c.currentTime(), clock.now - start, 1e-9); // the clock follows measured time
    }
    return ticks;
}

TEST(AnimationController, TicksSixtyTimesASecond) {
    EXPECT_EQ(ticksWithin(1.0, 0.0), 60);
    // Ticks that fire a little late keep to the 1/60 s grid instead of drifting.
    const int late = ticksWithin(1.0, 0.0004);
    // Lateness that added up would make each period 1/60 s + 0.4 ms, about 17.07 ms, and just 58
    // ticks would fit in the second. The lower bound of 59 rules that out.
    EXPECT_GE(late, 59);
    EXPECT_LE(late, 61);
    EXPECT_EQ(ticksWithin(4.0, 0.0), 240);
}

TEST(AnimationController, StalledTickSkipsMissedDeadlines) {
    ManualClock clock;
    AnimationController c(nullptr, clock.fn());
    c.play();
    // A quarter of a second is 15 periods of 1/60 s, so many deadlines have gone by when the
    // single tick comes.
    clock.now += 0.25;
    c.handleTimerTick();
    // The next deadline is the next point of the grid, not an immediate burst of missed ones.
    EXPECT_GT(c.scheduledTickDelayMs(), 0);
    // One period is about 16.7 ms, so 17 leaves room for a delay rounded up to whole milliseconds.
    EXPECT_LE(c.scheduledTickDelayMs(), 17);
}

TEST(AnimationController, RealTimerAdvancesTheClock) {
    AnimationController c;
    c.play();
    // Waits on the event loop until the time has moved, for at most 5 s; a slow machine makes the
    // test longer but does not fail it early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.currentTime() > 0.05; }, 5000));
    c.pause();
    EXPECT_LT(c.currentTime(), 5.0);
}

TEST(AnimationController, StopReturnsToZeroAndPushesEvenWhenNotPlaying) {
    AnimationController c;
    int calls = 0;
    double last = -1;
    auto track = c.addTrack<double>(elementA + "_rotation", [&](const double& v) {
        ++calls;
        last = v;
    });
    track->addKeyframe({0, 45, {}});
    track->addKeyframe({1, 90, {}});
    c.setCurrentTimeValue(0.5); // a direct write neither clamps nor pushes
    EXPECT_EQ(calls, 0);
    // The controller was not started, yet stopping still pushes the value at time 0, so the
    // element goes back to its first keyframe, 45.
    c.stop();
    EXPECT_EQ(c.currentTime(), 0.0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last, 45);
}

TEST(AnimationController, SeekClampsIntoTheAnimationAndPushes) {
    AnimationController c;
    std::vector<double> pushed;
    auto track = c.addTrack<double>(elementA + "_opacity", [&](const double& v) { pushed.push_back(v); });
    track->addKeyframe({0, 0, {}});
    track->addKeyframe({5, 1, {}});
    c.seek(-1);
    EXPECT_EQ(c.currentTime(), 0.0);
    c.seek(7);
    EXPECT_EQ(c.currentTime(), 5.0);
    c.setCurrentTime(2.5);
    EXPECT_EQ(c.currentTime(), 2.5);
    // Not-a-number fails every ordered comparison, so a plain clamp could let it through; the time
    // has to land on 0.
    c.seek(std::nan(""));
    EXPECT_EQ(c.currentTime(), 0.0);
    // One push for each of the four moves, in order: clamped to 0, clamped to 5, the middle at 2.5
    // / 5 = 0.5, and 0 again for not-a-number.
    EXPECT_EQ(pushed, (std::vector<double>{0.0, 1.0, 0.5, 0.0}));
}

TEST(AnimationController, SetDurationResetsTheTimeWithoutPushing) {
    AnimationController c;
    int calls = 0;
    c.addTrack<double>(elementA + "_opacity", [&](const double&) { ++calls; })->addKeyframe({0, 1, {}});
    c.seek(3);
    // The seek above has pushed already; counting restarts so that a push can be put down to
    // setDuration.
    calls = 0;
    QSignalSpy durationSpy(&c, &AnimationController::durationChanged);
    c.setDuration(10);
    EXPECT_EQ(c.duration(), 10.0);
    EXPECT_EQ(c.currentTime(), 0.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(durationSpy.count(), 1);
}

TEST(AnimationController, ObservablePropertiesNotifyOnChange) {
    AnimationController c;
    QSignalSpy timeSpy(&c, &AnimationController::currentTimeChanged);
    QSignalSpy playSpy(&c, &AnimationController::isPlayingChanged);
    c.seek(1.0);
    c.seek(1.0); // unchanged: no second notification
    c.play();
    c.pause();
    EXPECT_EQ(timeSpy.count(), 1);
    EXPECT_EQ(playSpy.count(), 2);
    // QObject::setProperty returns true for a declared, writable property. For an unknown name it
    // would add a dynamic one and return false.
    EXPECT_TRUE(c.setProperty("currentTime", 2.0));
    EXPECT_EQ(c.currentTime(), 2.0);
}

TEST(AnimationController, AddingTwiceUnderOneIdKeepsOnlyTheSecond) {
    AnimationController c;
    int first = 0, second = 0;
    c.addTrack<double>(elementA + "_opacity", [&](const double&) { ++first; })->addKeyframe({0, 1, {}});
    auto track = c.addTrack<double>(elementA + "_opacity", [&](const double&) { ++second; });
    // The second registration starts with an empty track: the keyframe given to the first is gone
    // along with its callback.
    EXPECT_TRUE(c.getTrack<double>(elementA + "_opacity")->allKeyframes().empty());
    track->addKeyframe({0, 1, {}});
    c.updateAnimatedProperties();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(c.allTrackIds().size(), 1);
}

TEST(AnimationController, GetTrackIsTypedAndDoubleIsNotCGFloat) {
    AnimationController c;
    c.addTrack<double>(elementA + "_opacity", [](const double&) {});
    EXPECT_TRUE(c.getTrack<double>(elementA + "_opacity"));
    // CGFloat is a type of its own here, so asking for the wrong one of the two gives no track
    // rather than a converted value.
    EXPECT_FALSE(c.getTrack<CGFloat>(elementA + "_opacity"));
    EXPECT_FALSE(c.getTrack<double>("missing"));
    EXPECT_TRUE(c.hasTrack(elementA + "_opacity"));
    EXPECT_FALSE(c.hasTrack("missing"));
}

TEST(AnimationController, PushesEveryValueKindButArraysAndStrings) {
    AnimationController c;
    QStringList seen;
    // The name is captured by value because the inner lambda outlives this call; the list is
    // shared by reference. The generic parameter lets one recorder serve tracks of different value
    // types.
    auto record = [&](const QString& name) { return [&seen, name](const auto&) { seen << name; }; };
    c.addTrack<double>("d", record("double"))->addKeyframe({0, 1.0, {}});
    c.addTrack<CGFloat>("f", record("cgfloat"))->addKeyframe({0, CGFloat(1), {}});
    c.addTrack<QPointF>("p", record("point"))->addKeyframe({0, QPointF(1, 1), {}});
    c.addTrack<QSizeF>("s", record("size"))->addKeyframe({0, QSizeF(1, 1), {}});
    c.addTrack<Color>("c", record("color"))->addKeyframe({0, Color::white(), {}});
    c.addTrack<PointArray>("a", record("array"))->addKeyframe({0, PointArray{{1, 1}}, {}});
    c.addTrack<QString>("t", record("string"))->addKeyframe({0, QString("x"), {}});
    c.addTrack<double>("empty", record("empty")); // no keyframes: no value, no call
    // A track set directly has no callback, and the update has to pass over it.
    c.setTrack("no-callback", std::make_shared<KeyframeTrack<double>>("no-callback"));
    c.updateAnimatedProperties();
    // Sorted so that the comparison does not depend on the order in which tracks are visited.
    seen.sort();
    EXPECT_EQ(seen, QStringList({"cgfloat", "color", "double", "point", "size"}));
}

TEST(AnimationController, AdapterIgnoresValuesOfAnotherType) {
    int calls = 0;
    auto adapter = makeCallbackAdapter<double>([&](const double&) { ++calls; });
    // The adapter compares the held type and does not convert: a CGFloat of 2.0 is ignored where a
    // double of 2.0 is delivered.
    adapter(AnimatableValue(CGFloat(2.0)));
    adapter(AnimatableValue(QPointF(1, 1)));
    EXPECT_EQ(calls, 0);
    adapter(AnimatableValue(2.0));
    EXPECT_EQ(calls, 1);
}

TEST(AnimationController, RemoveTracksForElementTakesOnlyThatElementsTracks) {
    AnimationController c;
    c.addTrack<QPointF>(elementA + "_position", [](const QPointF&) {});
    c.addTrack<double>(elementA + "_opacity", [](const double&) {});
    c.addTrack<double>(elementB + "_opacity", [](const double&) {});
    // Installed after the tracks are added, so the lines counted below come from the removal.
    LogCapture log;
    c.removeTracksForElement(QUuid(elementA));
    EXPECT_EQ(c.allTrackIds(), QStringList{elementB + "_opacity"});
    EXPECT_FALSE(c.hasCallback(elementA + "_position"));
    ASSERT_EQ(LogCapture::lines().size(), 2);
    EXPECT_EQ(LogCapture::lines()[0], "AnimationController: Removed 2 tracks for element: " + elementA);
    EXPECT_TRUE(LogCapture::lines()[1].startsWith("   Removed tracks: "));
    EXPECT_TRUE(LogCapture::lines()[1].contains(elementA + "_position"));
    EXPECT_TRUE(LogCapture::lines()[1].contains(elementA + "_opacity"));

    LogCapture::lines().clear();
    c.removeTracksForElement(QUuid(elementA));
    // With nothing removed there is the count line alone; the second line, which lists ids, is
    // left out.
    EXPECT_EQ(LogCapture::lines(),
              QStringList{"AnimationController: Removed 0 tracks for element: " + elementA});
}

TEST(AnimationController, ClearAllTracksReportsTheCount) {
    AnimationController c;
    c.addTrack<double>("a", [](const double&) {});
    c.addTrack<double>("b", [](const double&) {});
    LogCapture log;
    c.clearAllTracks();
    EXPECT_EQ(c.trackCount(), 0u);
    EXPECT_FALSE(c.hasCallback("a"));
    EXPECT_EQ(LogCapture::lines(), QStringList{"AnimationController DEBUG: Cleared all 2 tracks"});
}

TEST(AnimationController, KeyframeHelpersAreTypedAndSkipArraysAndStrings) {
    AnimationController c;
    c.addTrack<QPointF>(elementA + "_position", [](const QPointF&) {});
    EXPECT_TRUE(c.addKeyframe(elementA + "_position", 1.0, QPointF(3, 4), EasingFunction::spring()));
    EXPECT_FALSE(c.addKeyframe(elementA + "_position", 1.0, QPointF(5, 6), {})); // time taken
    EXPECT_FALSE(c.addKeyframe(elementA + "_position", 2.0, 1.0, {}));           // wrong type
    EXPECT_FALSE(c.addKeyframe("missing", 2.0, 1.0, {}));
    // Removal matches a time within a tolerance: 1.0005 finds the keyframe at 1.0, and the next
    // call has nothing left to remove.
    EXPECT_TRUE(c.removeKeyframe(elementA + "_position", 1.0005));
    EXPECT_FALSE(c.removeKeyframe(elementA + "_position", 1.0));
    EXPECT_FALSE(c.removeKeyframe("missing", 1.0));

    // The track's own method accepts an array keyframe; the controller's helper refuses to remove
    // it, and the size check shows that it stayed.
    c.addTrack<PointArray>("points", [](const PointArray&) {})->addKeyframe({1.0, PointArray{{1, 1}}, {}});
    EXPECT_FALSE(c.removeKeyframe("points", 1.0));
    EXPECT_EQ(c.getTrack<PointArray>("points")->allKeyframes().size(), 1u);
}

TEST(AnimationController, AllKeyframesAndTimesLeaveStringsOut) {
    AnimationController c;
    auto position = c.addTrack<QPointF>(elementA + "_position", [](const QPointF&) {});
    position->addKeyframe({0, QPointF(0, 0), {}});
    position->addKeyframe({2, QPointF(1, 1), {}});
    auto opacity = c.addTrack<double>(elementA + "_opacity", [](const double&) {});
    opacity->addKeyframe({0, 1.0, {}});
    opacity->addKeyframe({1, 0.0, {}});
    c.addTrack<QString>(elementA + "_text", [](const QString&) {})->addKeyframe({3, QString("x"), {}});
    // Time 0 occurs in two tracks but is listed once, while the count below keeps both keyframes:
    // 2 + 2 = 4. The text keyframe at 3 is in neither.
    EXPECT_EQ(c.allKeyframeTimes(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(c.allKeyframes().size(), 4u);
}

TEST(AnimationController, ClonedTracksAreDeepCopies) {
    AnimationController c;
    auto track = c.addTrack<double>("x", [](const double&) {});
    track->addKeyframe({0, 1.0, {}});
    auto copies = c.cloneTracks();
    // Added after the copy was taken: a copy that shared its keyframes would now hold two.
    track->addKeyframe({1, 2.0, {}});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies["x"]->keyframeCount(), 1u);
    EXPECT_NE(copies["x"].get(), track.get());
}

TEST(UuidText, IsUpperCaseWithoutBraces) {
    EXPECT_EQ(uuidText(QUuid("{0f8fad5b-d9cb-469f-a165-70867728950e}")), elementA);
}

} // namespace
