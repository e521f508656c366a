// The track controls act on the editor's audio layers: one state and one player per layer,
// the state the export mixes.
#include "AudioTestSupport.h"
#include "audio/AudioTrackControlsManager.h"
#include "export/CanvasAudioRenderer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

struct Controls {
    FakePlayers players;
    AudioLayerManager layers{players.factory()};
    AudioTrackControlsManager controls{&layers};
    QStringList changes; // what the editor is told (it saves each)

    explicit Controls(int n, double start = 0.0) {
        layers.onAudioLayerChanged = [this](const QString& name) { changes << name; };
        for (int i = 0; i < n; ++i)
            layers.addAudioLayer(testLayer(QStringLiteral("t%1.wav").arg(i), start, 5.0));
    }
    const AudioLayer& layer(int i) const { return layers.audioLayers()[size_t(i)]; }
    QUuid id(int i) const { return layer(i).id; }
    FakeAudioPlayer* fake(int i) { return static_cast<FakeAudioPlayer*>(layers.player(id(i))); }
};

} // namespace

TEST(AudioTrackControls, VolumeMuteAndSoloAreTheLayersOwnAndEveryChangeIsReported) {
    Controls t(2);
    ASSERT_EQ(t.controls.tracks().size(), 2u);
    EXPECT_EQ(t.controls.track(t.id(1))->name, QStringLiteral("t1.wav"));
    QSignalSpy changed(&t.controls, &AudioTrackControlsManager::tracksChanged);

    t.controls.setVolume(t.id(0), 0.5);
    EXPECT_EQ(t.layer(0).volume, 0.5) << "the layer holds the volume the controls set";
    EXPECT_EQ(t.fake(0)->volumeValue, 0.5f) << "and its own player plays at it";
    EXPECT_EQ(t.changes, QStringList{QStringLiteral("Update Audio Layer")}) << "reported, so saved";
    EXPECT_EQ(changed.size(), 1);
    t.controls.setVolume(t.id(0), 0.5);
    EXPECT_EQ(t.changes.size(), 1) << "the same volume again is no change";
    struct Case {
        double asked, kept;
    };
    for (const Case& c : {Case{2.0, 1.0}, Case{-0.5, 0.0}, Case{NAN, 0.0}, Case{0.6, 0.6}}) {
        t.controls.setVolume(t.id(0), c.asked);
        EXPECT_EQ(t.layer(0).volume, c.kept) << c.asked;
    }

    // One mute: the controls' and the layer row's (which updates the layer) agree.
    t.controls.toggleMute(t.id(0));
    EXPECT_TRUE(t.layer(0).isMuted);
    EXPECT_EQ(t.fake(0)->volumeValue, 0.0f);
    AudioLayer unmuted = t.layer(0);
    unmuted.isMuted = false;
    t.layers.updateAudioLayer(unmuted); // the layer row's mute button
    EXPECT_FALSE(t.controls.track(t.id(0))->isMuted);
    EXPECT_FLOAT_EQ(t.fake(0)->volumeValue, 0.6f);

    t.controls.toggleSolo(t.id(1));
    EXPECT_TRUE(t.layer(1).isSolo);
    EXPECT_FALSE(t.layer(0).isSolo);

    // Ids of no layer do nothing.
    const int before = int(t.changes.size());
    t.controls.toggleSolo(QUuid::createUuid());
    t.controls.toggleMute(QUuid::createUuid());
    t.controls.setVolume(QUuid::createUuid(), 0.1);
    EXPECT_EQ(t.changes.size(), before);
    EXPECT_EQ(t.players.made.size(), 2u) << "no player but the layers' own";
}

// Solo: only solo layers are heard, by the same rule the export mixes by; a muted solo layer
// keeps the others silent.
TEST(AudioTrackControls, SoloLeavesOnlySoloLayersHeard) {
    Controls t(3);
    t.layers.seek(1.0);
    t.layers.play();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(t.fake(i)->playing) << i;
    t.controls.toggleSolo(t.id(1));
    EXPECT_EQ(t.fake(0)->volumeValue, 0.0f) << "silenced at once";
    EXPECT_EQ(t.fake(1)->volumeValue, 1.0f);
    EXPECT_EQ(t.layer(0).volume, 1.0) << "its own volume stays as set";
    t.layers.seek(1.02); // the clock's next tick
    EXPECT_FALSE(t.fake(0)->playing);
    EXPECT_TRUE(t.fake(1)->playing);
    EXPECT_FALSE(t.fake(2)->playing);
    const auto heard = [&] {
        QStringList names;
        for (const AudioLayer& l : t.layers.activeAudioLayers(1.5))
            names << l.name;
        return names;
    };
    EXPECT_EQ(heard(), QStringList{QStringLiteral("t1.wav")});
    t.controls.toggleSolo(t.id(2));
    EXPECT_EQ(heard(), (QStringList{QStringLiteral("t1.wav"), QStringLiteral("t2.wav")}));
    t.controls.toggleSolo(t.id(2));
    t.controls.toggleMute(t.id(1));
    EXPECT_TRUE(heard().isEmpty()) << "a muted solo layer keeps the others silent";
    t.controls.toggleMute(t.id(1));
    t.controls.toggleSolo(t.id(1));
    EXPECT_EQ(heard().size(), 3);
    EXPECT_EQ(t.fake(0)->volumeValue, 1.0f);
    t.layers.seek(1.04);
    EXPECT_TRUE(t.fake(0)->playing) << "heard again from the next tick";
    EXPECT_EQ(t.fake(0)->lastSeek.value, std::llround(1.04 * 600));

    // A project opened with a solo layer: the layer added last silences the others too.
    Controls opened(1);
    AudioLayer solo = testLayer(QStringLiteral("s.wav"), 0.0, 5.0);
    solo.isSolo = true;
    opened.layers.addAudioLayer(solo);
    EXPECT_EQ(opened.fake(0)->volumeValue, 0.0f);
    opened.layers.removeAudioLayer(solo.id);
    EXPECT_EQ(opened.fake(0)->volumeValue, 1.0f) << "the solo layer gone, the others sound";
}

// Play all runs the timeline: the clock and the layers' own players, never a player of the
// controls'; the controls follow the layers' playing flag whoever changed it.
TEST(AudioTrackControls, PlayAllRunsTheTimelineThroughTheLayersPlayers) {
    Controls t(2);
    AnimationController clock;
    clock.setDurationValue(10.0);
    clock.setCurrentTimeValue(2.0);
    connectAudioLayerManager(clock, t.layers);
    QSignalSpy playing(&t.controls, &AudioTrackControlsManager::isPlayingChanged);
    t.players.journal->clear();
    t.controls.togglePlayback();
    EXPECT_TRUE(clock.isPlaying());
    EXPECT_TRUE(t.controls.isPlaying());
    ASSERT_EQ(playing.size(), 1);
    EXPECT_EQ(*t.players.journal,
              (QStringList{QStringLiteral("play t0.wav"), QStringLiteral("play t1.wav")}));
    EXPECT_EQ(t.fake(0)->lastSeek.value, 1200);
    t.controls.togglePlayback();
    EXPECT_FALSE(clock.isPlaying());
    EXPECT_FALSE(t.fake(0)->playing);
    EXPECT_FALSE(t.fake(1)->playing);
    // The timeline's own transport: the controls hear of it.
    playWithAudio(clock, t.layers);
    EXPECT_TRUE(t.controls.isPlaying());
    EXPECT_EQ(playing.size(), 3);
    pauseWithAudio(clock, t.layers);
    EXPECT_EQ(t.players.made.size(), 2u);

    // Without a clock the layers alone play; without layers nothing does.
    Controls bare(1);
    bare.controls.playAll();
    EXPECT_TRUE(bare.fake(0)->playing);
    bare.controls.pauseAll();
    EXPECT_FALSE(bare.fake(0)->playing);
    AudioTrackControlsManager none(nullptr);
    none.playAll();
    EXPECT_FALSE(none.isPlaying());
    EXPECT_TRUE(none.tracks().empty());
}

// What the controls set is what the export mixes: the layers the editor exports are the
// manager's, so half volume set in the controls is 6 dB down in the movie, and a solo layer
// is mixed alone.
TEST(AudioTrackControls, TheExportMixesWhatTheControlsSet) {
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=440:r=48000:d=2"), tone}));
    const QString other = dir.filePath(QStringLiteral("other.wav"));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=1000:r=48000:d=2"), other}));
    const auto mixedLevel = [&](const std::vector<AudioLayer>& layers, const QString& name) {
        const QString movie = dir.filePath(name + QStringLiteral(".mov"));
        EXPECT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("color=c=gray:s=320x240:r=10:d=1.5"), QStringLiteral("-c:v"),
                               QStringLiteral("libx264"), movie}));
        const auto outcome = CanvasAudioRenderer::composeAudio(movie, layers, 1.5, nullptr, dir.path());
        EXPECT_FALSE(outcome.error.has_value()) << outcome.error->message.toStdString();
        const MediaToolRun run =
            runMediaTool(QStringLiteral("ffmpeg"), {QStringLiteral("-i"), outcome.path, QStringLiteral("-af"),
                                                    QStringLiteral("volumedetect"), QStringLiteral("-f"),
                                                    QStringLiteral("null"), QStringLiteral("-")});
        const auto match = QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+) dB"))
                               .match(QString::fromUtf8(run.errors));
        EXPECT_TRUE(match.hasMatch()) << run.errors.toStdString();
        return match.hasMatch() ? match.captured(1).toDouble() : NAN;
    };

    FakePlayers players;
    AudioLayerManager layers(players.factory());
    AudioTrackControlsManager controls(&layers);
    AudioLayer layer = testLayer(QStringLiteral("tone.wav"), 0.0, 2.0);
    layer.assetURL = QUrl::fromLocalFile(tone);
    layers.addAudioLayer(layer);
    const double full = mixedLevel(layers.audioLayers(), QStringLiteral("full"));
    controls.setVolume(layer.id, 0.5);
    const double half = mixedLevel(layers.audioLayers(), QStringLiteral("half"));
    EXPECT_NEAR(full - half, 6.02, 0.3);

    AudioLayer second = testLayer(QStringLiteral("other.wav"), 0.0, 2.0);
    second.assetURL = QUrl::fromLocalFile(other);
    layers.addAudioLayer(second);
    const double both = mixedLevel(layers.audioLayers(), QStringLiteral("both"));
    controls.toggleSolo(layer.id);
    EXPECT_NEAR(mixedLevel(layers.audioLayers(), QStringLiteral("solo")), half, 0.3)
        << "the solo layer alone, at its volume";
    EXPECT_GT(both - half, 2.0) << "both layers mixed when none is solo";
}
