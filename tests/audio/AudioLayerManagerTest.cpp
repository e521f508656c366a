/*
 * Drives an audio layer manager through adding, seeking, playing, muting, updating and removing
 * layers, and checks what each step does to the players. Fake players stand behind the manager: it
 * gets them from a factory, and the tests look them up by layer id to read their recorded calls,
 * volume, playing flag and last seek. Timeline times go in as seconds, while seeks are checked as
 * media time in units of 1/600 s, counted from the layer's own start. Later tests add a project,
 * which must stay in step with the manager, and an animation clock coupled to it.
 */
#include "audio/AudioLayerManager.h"
#include "AudioTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

struct Fixture {
    FakePlayers players;
    // Must stay below players: members are built in declaration order, and this initializer
    // already calls players.factory(). Destruction runs the other way, so the manager goes while
    // players still exists.
    AudioLayerManager manager{players.factory()};
    QStringList changes;
    Fixture() {
        // The callback holds this, so a Fixture must not be copied or moved once built.
        manager.onAudioLayerChanged = [this](const QString& name) { changes << name; };
    }
    // The cast is valid only because the factory given to the manager makes FakeAudioPlayer
    // objects. The result is null once the layer has been removed, so fetch it before removal.
    FakeAudioPlayer* fake(const AudioLayer& l) { return static_cast<FakeAudioPlayer*>(manager.player(l.id)); }
};

} // namespace

TEST(MediaTime, SecondsBecomeUnitsOfSixHundredAndMilliseconds) {
    struct Case {
        double seconds;
        long long units;
        long long ms;
    };
    // Milliseconds come from the rounded units, not from the seconds: 0.0009 s is 0.54 units,
    // which rounds to 1, and one unit is 1.67 ms, which rounds to 2, though the input was 0.9 ms.
    // NaN and infinity become zero.
    for (const Case& c : {Case{2.5, 1500, 2500}, Case{0.01, 6, 10}, Case{1.0 / 3.0, 200, 333},
                          Case{0.0, 0, 0}, Case{0.0009, 1, 2}, Case{NAN, 0, 0}, Case{INFINITY, 0, 0}}) {
        const MediaTime t = MediaTime::fromSeconds(c.seconds);
        EXPECT_EQ(t.value, c.units) << c.seconds;
        EXPECT_EQ(t.valueIn(1000), c.ms) << c.seconds;
    }
}

TEST(AudioLayerManager, DuplicatesWithinATenthOfASecondAreRefused) {
    Fixture f;
    const AudioLayer first = testLayer(QStringLiteral("a.wav"), 1.0, 3.0);
    f.manager.addAudioLayer(first);
    AudioLayer close = testLayer(QStringLiteral("a.wav"), 1.05, 3.0);
    f.manager.addAudioLayer(close);
    EXPECT_EQ(f.manager.audioLayers().size(), 1u);
    EXPECT_EQ(f.players.made.size(), 1u);
    Project project;
    // The project and the callback must be left alone on a refusal. The callback writes to the
    // same list as the manager's own report, so an empty list rules out both.
    EXPECT_FALSE(
        f.manager.addAudioLayerToTimeline(close, &project, [&](const QString& n) { f.changes << n; }));
    EXPECT_TRUE(project.audioLayers.empty());
    EXPECT_TRUE(f.changes.isEmpty());

    // Starts 0.2 s after the first layer, beyond the tenth of a second that counts as a duplicate.
    const AudioLayer farther = testLayer(QStringLiteral("a.wav"), 1.2, 3.0);
    EXPECT_TRUE(
        f.manager.addAudioLayerToTimeline(farther, &project, [&](const QString& n) { f.changes << n; }));
    EXPECT_EQ(f.players.made.size(), 2u) << "an accepted layer gets its own player";
    EXPECT_EQ(project.audioLayers.size(), 1u);
    // Both the manager's report and the callback would land in this list, so a single entry shows
    // that a timeline add is announced through the callback alone.
    EXPECT_EQ(f.changes, QStringList{QStringLiteral("Add Audio Layer")});
    // Another file at the same start is no duplicate.
    f.manager.addAudioLayer(testLayer(QStringLiteral("b.wav"), 1.0, 3.0));
    EXPECT_EQ(f.manager.audioLayers().size(), 3u);
}

TEST(AudioLayerManager, PlayStartsOnlyLayersWhoseInclusiveWindowHoldsTheTime) {
    struct Case {
        double time;
        bool starts;
        double local;
    };
    // A layer from 2 s lasting 3 s.
    for (const Case& c : {Case{1.0, false, 0}, Case{2.0, true, 0.0}, Case{5.0, true, 3.0},
                          Case{5.001, false, 0}, Case{2.5, true, 0.5}, Case{NAN, false, 0}}) {
        // A new fixture for each case keeps the playing state of one time from leaking into the
        // next.
        Fixture f;
        const AudioLayer l = testLayer(QStringLiteral("a.wav"), 2.0, 3.0);
        f.manager.addAudioLayer(l);
        f.manager.seek(c.time);
        // The seek has already made calls on the player; clearing them leaves only what play()
        // causes.
        f.fake(l)->calls.clear();
        f.manager.play();
        EXPECT_TRUE(f.manager.isPlaying());
        EXPECT_EQ(f.fake(l)->playing, c.starts) << c.time;
        if (c.starts) {
            // The player's position is timeline time minus layer start: at 2.5 s, a layer from 2 s
            // is 0.5 s in, or 300 units.
            EXPECT_EQ(f.fake(l)->lastSeek.value, std::llround(c.local * 600)) << c.time;
            EXPECT_EQ(f.fake(l)->calls.last(), QStringLiteral("play"));
        }
    }
}

TEST(AudioLayerManager, ALayerAheadStartsOnlyWhenALaterSeekFindsItActive) {
    Fixture f;
    const AudioLayer l = testLayer(QStringLiteral("a.wav"), 2.0, 3.0);
    f.manager.addAudioLayer(l);
    f.manager.seek(1.0);
    f.manager.play();
    EXPECT_FALSE(f.fake(l)->playing) << "nothing watches the clock passing 2 s";
    f.manager.seek(2.5);
    EXPECT_TRUE(f.fake(l)->playing);
    EXPECT_EQ(f.fake(l)->lastSeek.value, 300);
    EXPECT_EQ(f.fake(l)->lastSeek.valueIn(1000), 500);
    // Before its start it pauses again.
    f.manager.seek(0.5);
    EXPECT_FALSE(f.fake(l)->playing);
}

TEST(AudioLayerManager, TheClocksTicksLeaveARunningPlayerAloneWhileItKeepsUp) {
    Fixture f;
    const AudioLayer l = testLayer(QStringLiteral("a.wav"), 0.0, 5.0);
    f.manager.addAudioLayer(l);
    f.manager.seek(1.0);
    f.manager.play();
    // Taken after play, so that only seeks made from here on count.
    const int seeks = f.fake(l)->seekCount;
    f.manager.seek(1.05); // within a tenth of a second of where the player is
    EXPECT_EQ(f.fake(l)->seekCount, seeks);
    EXPECT_TRUE(f.fake(l)->playing);
    // The clock and the timeline's transport both start the layers when play is pressed:
    // the second start leaves the running player and the sound it holds alone.
    f.manager.play();
    EXPECT_EQ(f.fake(l)->seekCount, seeks);
    EXPECT_TRUE(f.fake(l)->playing);
    // Half a second from the 1.0 s where the player was put, too far to ignore, so it is moved
    // once, to 1.5 x 600 = 900 units.
    f.manager.seek(1.5);
    EXPECT_EQ(f.fake(l)->seekCount, seeks + 1);
    EXPECT_EQ(f.fake(l)->lastSeek.value, 900);
}

TEST(AudioLayerManager, SeekWhileStoppedPositionsWithoutStarting) {
    Fixture f;
    const AudioLayer active = testLayer(QStringLiteral("a.wav"), 0.0, 5.0);
    const AudioLayer later = testLayer(QStringLiteral("b.wav"), 4.0, 1.0);
    f.manager.addAudioLayer(active);
    f.manager.addAudioLayer(later);
    f.manager.seek(1.5);
    EXPECT_EQ(f.fake(active)->lastSeek.value, 900);
    EXPECT_FALSE(f.fake(active)->playing);
    // At 1.5 s the layer from 4 s is not active, so it is paused.
    EXPECT_EQ(f.fake(later)->calls.last(), QStringLiteral("pause"));
    EXPECT_DOUBLE_EQ(f.manager.currentTime(), 1.5);
}

TEST(AudioLayerManager, MutedLayersAreNeverStartedAndSilentAndVolumeIsClamped) {
    Fixture f;
    const AudioLayer muted = testLayer(QStringLiteral("a.wav"), 0.0, 5.0, true, 0.8);
    const AudioLayer loud = testLayer(QStringLiteral("b.wav"), 0.0, 5.0, false, 3.0);
    const AudioLayer negative = testLayer(QStringLiteral("c.wav"), 0.0, 5.0, false, -1.0);
    f.manager.addAudioLayer(muted);
    f.manager.addAudioLayer(loud);
    f.manager.addAudioLayer(negative);
    // Muting wins over the layer's own 0.8. The other two volumes are brought into 0 to 1: 3.0
    // gives 1 and -1.0 gives 0.
    EXPECT_EQ(f.fake(muted)->volumeValue, 0.0f);
    EXPECT_EQ(f.fake(loud)->volumeValue, 1.0f);
    EXPECT_EQ(f.fake(negative)->volumeValue, 0.0f);
    f.manager.play();
    EXPECT_FALSE(f.fake(muted)->playing);
    // A seek during playback starts active layers, so this second path must respect muting too.
    f.manager.seek(1.0);
    EXPECT_FALSE(f.fake(muted)->playing);
    EXPECT_EQ(f.fake(muted)->calls.last(), QStringLiteral("pause"));
    EXPECT_TRUE(f.fake(loud)->playing);
}

TEST(AudioLayerManager, MutingAPlayingLayerSilencesItWithoutPausingAndReportsTheUpdate) {
    Fixture f;
    AudioLayer l = testLayer(QStringLiteral("a.wav"), 0.0, 5.0);
    const AudioLayer other = testLayer(QStringLiteral("b.wav"), 0.0, 5.0);
    f.manager.addAudioLayer(l);
    f.manager.addAudioLayer(other);
    f.manager.play();
    // Changes only the test's copy; the manager learns of it through updateAudioLayer, which finds
    // the layer by id.
    l.isMuted = true;
    f.manager.updateAudioLayer(l);
    EXPECT_EQ(f.fake(l)->volumeValue, 0.0f);
    EXPECT_TRUE(f.fake(l)->playing);
    EXPECT_TRUE(f.fake(other)->playing);
    EXPECT_EQ(f.changes, QStringList{QStringLiteral("Update Audio Layer")});
    // An unknown layer changes nothing and reports nothing.
    f.manager.updateAudioLayer(testLayer(QStringLiteral("x.wav"), 0, 1));
    EXPECT_EQ(f.changes.size(), 1);
}

TEST(AudioLayerManager, APlayerThatBecomesReadyTakesTheLevelInForce) {
    Fixture f;
    AudioLayer l = testLayer(QStringLiteral("a.wav"), 0.0, 5.0, false, 0.4);
    f.manager.addAudioLayer(l);
    l.isMuted = true;
    f.manager.updateAudioLayer(l);
    f.fake(l)->volumeValue = 0.9f; // as if the backend had reset it while loading
    // Becoming ready must apply the current level, 0 for the muted layer, not the 0.4 it was added
    // with or the 0.9 set above.
    f.fake(l)->becomeReady();
    EXPECT_EQ(f.fake(l)->volumeValue, 0.0f);
}

TEST(AudioLayerManager, RemovingReportsAndReachesTheProject) {
    Fixture f;
    Project project;
    const AudioLayer l = testLayer(QStringLiteral("a.wav"), 0.0, 5.0);
    QStringList callbacks;
    ASSERT_TRUE(f.manager.addAudioLayerToTimeline(l, &project, [&](const QString& n) { callbacks << n; }));
    FakeAudioPlayer* player = f.fake(l);
    f.manager.play();
    ASSERT_TRUE(player->playing);
    f.manager.removeAudioLayerFromTimeline(l, &project, [&](const QString& n) { callbacks << n; });
    EXPECT_TRUE(f.manager.audioLayers().empty());
    EXPECT_TRUE(project.audioLayers.empty());
    EXPECT_EQ(f.manager.player(l.id), nullptr);
    // Only the removal reaches the manager's own report, while the callbacks below see both the
    // add and the removal.
    EXPECT_EQ(f.changes, QStringList{QStringLiteral("Remove Audio Layer")});
    EXPECT_EQ(callbacks,
              (QStringList{QStringLiteral("Add Audio Layer"), QStringLiteral("Remove Audio Layer")}));
    // An id no layer has is still reported.
    f.manager.removeAudioLayer(QUuid::createUuid());
    EXPECT_EQ(f.changes.size(), 2);
    // removeAllAudioLayers reports nothing.
    f.manager.addAudioLayer(testLayer(QStringLiteral("b.wav"), 0, 1));
    f.manager.removeAllAudioLayers();
    EXPECT_EQ(f.changes.size(), 2);
    EXPECT_EQ(f.manager.playerCount(), 0u);
}

TEST(AudioLayerManager, PlayersAreStoppedWhenTheManagerGoes) {
    // Declared outside the block so that the journal can still be read after the manager is
    // destroyed.
    FakePlayers players;
    {
        AudioLayerManager manager(players.factory());
        manager.addAudioLayer(testLayer(QStringLiteral("a.wav"), 0.0, 5.0));
        manager.play();
        // Drops the entries from adding and playing, leaving only what destruction causes.
        players.journal->clear();
    }
    EXPECT_EQ(*players.journal, QStringList{QStringLiteral("pause a.wav")});
}

TEST(AudioLayerManager, ClockCouplingSeeksTheAudioUnclampedAndTheClockClamped) {
    Fixture f;
    AnimationController clock;
    clock.setDurationValue(5.0);
    // Lasts longer than the 5 s clock, so 7 s lies past the clock's end but still inside the
    // layer: 7 x 600 = 4200 units.
    const AudioLayer l = testLayer(QStringLiteral("a.wav"), 0.0, 10.0);
    f.manager.addAudioLayer(l);
    seekWithAudio(clock, 7.0, f.manager);
    EXPECT_DOUBLE_EQ(clock.currentTime(), 5.0);
    EXPECT_DOUBLE_EQ(f.manager.currentTime(), 7.0);
    EXPECT_EQ(f.fake(l)->lastSeek.value, 4200);
    seekWithAudio(clock, -2.0, f.manager);
    EXPECT_DOUBLE_EQ(clock.currentTime(), 0.0);

    // Moved before the coupling, to show that connecting hands the clock's present time to the
    // manager. Playback then starts from there, at 1.25 x 600 = 750 units.
    clock.setCurrentTimeValue(1.25);
    connectAudioLayerManager(clock, f.manager);
    EXPECT_EQ(f.manager.animationController(), &clock);
    EXPECT_DOUBLE_EQ(f.manager.currentTime(), 1.25);
    playWithAudio(clock, f.manager);
    EXPECT_TRUE(clock.isPlaying());
    EXPECT_TRUE(f.fake(l)->playing);
    EXPECT_EQ(f.fake(l)->lastSeek.value, 750);
    pauseWithAudio(clock, f.manager);
    EXPECT_FALSE(clock.isPlaying());
    EXPECT_FALSE(f.fake(l)->playing);
}
