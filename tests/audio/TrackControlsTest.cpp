#include "AudioTestSupport.h"
#include "audio/AudioTrackControlsManager.h"

#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

struct Tracks {
    FakePlayers players;
    AudioTrackControlsManager manager{players.factory()};
    std::vector<MediaAsset> assets;
    explicit Tracks(int n) {
        for (int i = 0; i < n; ++i) {
            assets.push_back(testAsset(QStringLiteral("t%1.wav").arg(i)));
            manager.addTrack(assets.back());
        }
    }
    FakeAudioPlayer* fake(int i) {
        return static_cast<FakeAudioPlayer*>(manager.trackStates()[size_t(i)]->player());
    }
    QUuid id(int i) const { return assets[size_t(i)].id; }
};

} // namespace

TEST(AudioTrackControls, PlayAllOnNothingOnlyTurnsPlayingOn) {
    Tracks t(0);
    t.manager.playAll();
    EXPECT_TRUE(t.manager.isPlaying());
}

TEST(AudioTrackControls, SoloRuleStartsOnlySoloTracksEvenMutedOnes) {
    Tracks t(2);
    t.manager.toggleSolo(t.id(0));
    t.manager.toggleMute(t.id(0));
    t.manager.seekAll(1.5);
    t.manager.playAll();
    EXPECT_TRUE(t.fake(0)->playing);
    EXPECT_EQ(t.fake(0)->volumeValue, 0.0f) << "a muted solo track runs silently";
    EXPECT_EQ(t.fake(0)->lastSeek.value, 900);
    EXPECT_FALSE(t.fake(1)->playing);
    EXPECT_EQ(t.fake(1)->calls.last(), QStringLiteral("pause"));
}

TEST(AudioTrackControls, WithoutSoloAMutedRunningTrackIsLeftAsItWas) {
    Tracks t(2);
    t.manager.playAll();
    t.manager.toggleMute(t.id(1));
    t.fake(1)->calls.clear();
    t.manager.seekAll(2.0);
    t.fake(1)->calls.clear();
    t.manager.playAll();
    EXPECT_TRUE(t.fake(0)->playing);
    EXPECT_EQ(t.fake(0)->lastSeek.value, 1200);
    EXPECT_TRUE(t.fake(1)->calls.isEmpty()) << "the muted track is neither restarted nor paused";
    EXPECT_TRUE(t.fake(1)->playing);
}

TEST(AudioTrackControls, SoloWhileStoppedChangesOnlyTheFlagAndWhilePlayingRestartsFromTheStart) {
    Tracks t(2);
    t.manager.toggleSolo(t.id(1));
    EXPECT_TRUE(t.manager.track(t.id(1))->isSolo());
    EXPECT_FALSE(t.fake(1)->playing);
    EXPECT_FALSE(t.manager.isPlaying());
    t.manager.toggleSolo(t.id(1));
    t.manager.seekAll(3.0);
    t.manager.playAll();
    t.fake(1)->lastSeek = MediaTime{42};
    t.manager.toggleSolo(t.id(1));
    EXPECT_TRUE(t.manager.isPlaying());
    EXPECT_TRUE(t.fake(1)->playing);
    EXPECT_EQ(t.fake(1)->lastSeek.value, 1800) << "restarted from currentTime";
    EXPECT_FALSE(t.fake(0)->playing);
    // Unknown ids do nothing.
    t.manager.toggleSolo(QUuid::createUuid());
    t.manager.toggleMute(QUuid::createUuid());
    t.manager.setVolume(QUuid::createUuid(), 0.1);
}

TEST(AudioTrackControls, VolumeRuleKeepsMutedTracksSilentAndClampsVolumes) {
    Tracks t(1);
    t.manager.toggleMute(t.id(0));
    t.manager.setVolume(t.id(0), 0.3);
    EXPECT_EQ(t.fake(0)->volumeValue, 0.0f);
    t.manager.toggleMute(t.id(0));
    EXPECT_FLOAT_EQ(t.fake(0)->volumeValue, 0.3f);
    t.manager.setVolume(t.id(0), 2.0);
    EXPECT_EQ(t.fake(0)->volumeValue, 1.0f);
    t.manager.setVolume(t.id(0), -0.5);
    EXPECT_EQ(t.fake(0)->volumeValue, 0.0f);
    // A player becoming ready after a mute gets 0.
    t.manager.setVolume(t.id(0), 0.7);
    t.manager.toggleMute(t.id(0));
    t.fake(0)->volumeValue = 0.7f;
    t.fake(0)->becomeReady();
    EXPECT_EQ(t.fake(0)->volumeValue, 0.0f);
}

TEST(AudioTrackControls, TracksAreUniqueByIdAndSeekingMovesEveryPlayer) {
    Tracks t(2);
    t.manager.addTrack(t.assets[0]);
    EXPECT_EQ(t.manager.trackStates().size(), 2u);
    t.manager.removeTrack(QUuid::createUuid());
    EXPECT_EQ(t.manager.trackStates().size(), 2u);
    t.manager.seekAll(0.5);
    EXPECT_DOUBLE_EQ(t.manager.currentTime(), 0.5);
    EXPECT_EQ(t.fake(0)->lastSeek.value, 300);
    EXPECT_EQ(t.fake(1)->lastSeek.value, 300);
    EXPECT_FALSE(t.fake(0)->playing);
    t.manager.playAll();
    EXPECT_EQ(t.fake(1)->lastSeek.value, 300);
    t.players.journal->clear();
    t.manager.removeTrack(t.id(0));
    EXPECT_EQ(*t.players.journal, QStringList{QStringLiteral("pause t0.wav")}) << "a removed track stops";
}
