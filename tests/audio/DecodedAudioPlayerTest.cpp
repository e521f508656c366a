// The audio layers' player against a private PulseAudio daemon whose only output is a null
// sink: real decoding and playback, recorded from the sink's monitor and measured.
#include "audio/DecodedAudioPlayer.h"
#include "audio/AudioLayerManager.h"
#include "audio/SoundServerState.h"
#include "support/SinkMonitor.h"
#include "support/TestEnvironment.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace tavrello;
using namespace tavrello::test;

namespace {
QString tone(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    EXPECT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=440:r=48000:d=3"), path}));
    return path;
}

// 6 s of mono: a 60 ms burst of 1 kHz at half level every 0.5 s.
QString beat(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("beat.wav"));
    EXPECT_TRUE(runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("aevalsrc=0.5*sin(2*PI*1000*t)*lt(mod(t\\,0.5)\\,0.06):s=48000:d=6"), path}));
    return path;
}

// The longest stretch of samples[from, to) in which no 1 ms window reaches `level`, in
// seconds. A steady tone of 440 Hz peaks in every such window.
double longestSilence(const std::vector<float>& samples, std::size_t from, std::size_t to, float level) {
    const std::size_t window = SinkMonitor::rate / 1000;
    std::size_t run = 0;
    std::size_t longest = 0;
    for (std::size_t start = from; start + window <= std::min(to, samples.size()); start += window) {
        float peak = 0.0f;
        for (std::size_t i = start; i < start + window; ++i)
            peak = std::max(peak, std::abs(samples[i]));
        run = peak < level ? run + window : 0;
        longest = std::max(longest, run);
    }
    return double(longest) / SinkMonitor::rate;
}

double decibels(double ratio) {
    return 20.0 * std::log10(ratio);
}

// A steady tone (FFmpeg's sine, at 1/8) as the monitor heard it from `press` to `end`
// (monotonic seconds), once recorded that far: when it was first heard, and the longest
// silent stretch from then to just before `end`.
// A player of a 3 s tone, ready to play, with the monitor recording; nullptr (and a failed
// check) when either is not.
std::unique_ptr<DecodedAudioPlayer> readyTone(const QTemporaryDir& dir, SinkMonitor& monitor) {
    auto player = std::make_unique<DecodedAudioPlayer>(QUrl::fromLocalFile(tone(dir)));
    if (!QTest::qWaitFor([&] { return player->status() == AudioPlayer::Status::readyToPlay; }, 15000)) {
        ADD_FAILURE() << "the tone was not read";
        return nullptr;
    }
    if (!monitor.start()) {
        ADD_FAILURE() << monitor.error().toStdString();
        return nullptr;
    }
    return player;
}

struct ToneHeard {
    double onset = NAN; // monotonic seconds; NAN when never heard
    double longestSilence = NAN;
    float peakAfterPause = NAN; // over the quarter second after `paused`, when given
};

ToneHeard toneHeard(SinkMonitor& monitor, double press, double end, double paused = NAN) {
    const double heardTo = std::isnan(paused) ? end : std::max(end, paused + 0.25);
    EXPECT_TRUE(monitor.waitUntilRecorded(heardTo)) << monitor.error().toStdString();
    monitor.stop();
    const std::vector<float> samples = monitor.samples();
    const double anchor = monitor.anchor();
    const auto sampleAt = [&](double monotonic) {
        return std::size_t(std::max(0.0, (monotonic - anchor) * SinkMonitor::rate));
    };
    std::size_t onset = sampleAt(press);
    while (onset < samples.size() && std::abs(samples[onset]) < 0.03f)
        ++onset;
    if (onset >= samples.size())
        return {};
    float peak = NAN;
    if (!std::isnan(paused)) {
        peak = 0.0f;
        for (std::size_t i = sampleAt(paused); i < std::min(sampleAt(paused + 0.25), samples.size()); ++i)
            peak = std::max(peak, std::abs(samples[i]));
    }
    return {anchor + double(onset) / SinkMonitor::rate,
            longestSilence(samples, onset, sampleAt(end) - SinkMonitor::rate / 50, 0.03f), peak};
}

// One sound server for the whole suite: Qt Multimedia connects to a server once per process.
class ThroughANullSink : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pulse_ = std::make_unique<PulseNullSink>(); }
    static void TearDownTestSuite() { pulse_.reset(); }
    void SetUp() override { ASSERT_TRUE(pulse_->isRunning()) << pulse_->error().toStdString(); }

    static inline std::unique_ptr<PulseNullSink> pulse_;
};
} // namespace

TEST_F(ThroughANullSink, PlaysSeeksAndReportsTime) {
    QTemporaryDir dir;
    DecodedAudioPlayer player(QUrl::fromLocalFile(tone(dir)));
    EXPECT_TRUE(player.hasAudioOutput()) << "the null sink is an output";
    QTRY_VERIFY_WITH_TIMEOUT(player.status() == AudioPlayer::Status::readyToPlay, 15000);
    EXPECT_NEAR(player.duration(), 3.0, 0.001);
    player.setVolume(0.5f);
    EXPECT_FLOAT_EQ(player.volume(), 0.5f);
    player.setVolume(4.0f);
    EXPECT_FLOAT_EQ(player.volume(), 1.0f);

    player.seek(MediaTime::fromSeconds(1.0));
    QSignalSpy reports(&player, &AudioPlayer::timeReported);
    player.play();
    EXPECT_TRUE(player.isPlaying());
    // Reports come every 0.01 s while playing, and the position moves on from 1 s.
    QTRY_VERIFY_WITH_TIMEOUT(reports.size() >= 20 && reports.last().first().toDouble() > 1.1, 15000);
    EXPECT_GE(reports.first().first().toDouble(), 0.99);
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    const double paused = player.position();
    const int after = int(reports.size());
    QTest::qWait(100);
    EXPECT_LE(reports.size(), after + 1) << "no reports while paused";
    EXPECT_DOUBLE_EQ(player.position(), paused) << "a paused player stays where it was heard";
}

TEST(DecodedAudioPlayer, OnlyLocalFilesArePlayedAndUnreadableOnesFail) {
    DecodedAudioPlayer remote(QUrl(QStringLiteral("http://127.0.0.1:9/sound.wav")));
    EXPECT_EQ(remote.status(), AudioPlayer::Status::failed);
    remote.play(); // harmless: nothing is opened
    // A player that cannot sound still runs on its clock while it plays: paused, it is where
    // that clock had got to, between the seek and the pause.
    const double seekedAt = monotonicSeconds();
    remote.seek(MediaTime::fromSeconds(1.0));
    remote.pause();
    const double played = monotonicSeconds() - seekedAt;
    EXPECT_GE(remote.position(), 1.0);
    EXPECT_LE(remote.position(), 1.0 + played);

    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.wav"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a sound");
    file.close();
    DecodedAudioPlayer broken(QUrl::fromLocalFile(text));
    QSignalSpy states(&broken, &AudioPlayer::statusChanged);
    QTRY_COMPARE_WITH_TIMEOUT(broken.status(), AudioPlayer::Status::failed, 15000);
    EXPECT_EQ(states.size(), 1);
}

// The editor's wiring: every tick of the clock seeks the layers, its playing flag and the
// timeline's transport both start them. What the sink plays starts with the press, stays on
// the clock, is the file's own level (a mono file at full level on both sides, as the export
// mixes it) and follows the layer's volume.
TEST_F(ThroughANullSink, TimelinePlaybackIsHeardInStepWithTheClock) {
    QTemporaryDir dir;
    const QString path = beat(dir);
    SinkMonitor monitor;
    ASSERT_TRUE(monitor.start()) << monitor.error().toStdString();

    AnimationController clock;
    clock.setDuration(10.0);
    AudioLayerManager manager;
    QObject::connect(&clock, &AnimationController::currentTimeChanged, &manager,
                     [&](double t) { manager.seek(t); });
    QObject::connect(&clock, &AnimationController::isPlayingChanged, &manager, [&](bool playing) {
        if (playing)
            manager.play();
        else
            manager.pause();
    });
    AudioLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QStringLiteral("beat");
    layer.assetURL = QUrl::fromLocalFile(path);
    layer.duration = 6.0;
    manager.addAudioLayer(layer);
    AudioPlayer* player = manager.player(layer.id);
    QTRY_VERIFY_WITH_TIMEOUT(player->status() == AudioPlayer::Status::readyToPlay, 15000);

    // Full level for the first 3 s, then half.
    const double press = monotonicSeconds();
    clock.play();
    manager.play();
    QTRY_VERIFY_WITH_TIMEOUT(clock.currentTime() >= 2.9, 10000);
    layer.volume = 0.5;
    manager.updateAudioLayer(layer);
    QTRY_VERIFY_WITH_TIMEOUT(clock.currentTime() >= 6.2, 10000);
    clock.pause();
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(monitor.waitUntilRecorded(press + 6.3)) << monitor.error().toStdString();
    monitor.stop();

    const std::vector<float> samples = monitor.samples();
    const double anchor = monitor.anchor();
    const auto sampleAt = [&](double monotonic) {
        return std::size_t(std::max(0.0, (monotonic - anchor) * SinkMonitor::rate));
    };
    const Bursts heard = findBursts(samples, sampleAt(press - 0.3), samples.size());
    ASSERT_EQ(heard.onsets.size(), 12u) << "every burst is heard once";
    // The clock runs from the press: a burst at t in the file is heard when the clock says t.
    const double start = heard.onsets.front() + anchor - press;
    EXPECT_GE(start, -0.01);
    EXPECT_LT(start, 0.1) << "sound starts with the press";
    for (std::size_t k = 0; k < heard.onsets.size(); ++k)
        EXPECT_NEAR(heard.onsets[k] + anchor - press, 0.5 * double(k), 0.05) << "burst " << k;
    const Bursts full = findBursts(samples, sampleAt(press + 0.2), sampleAt(press + 2.8));
    const Bursts half = findBursts(samples, sampleAt(press + 3.2), sampleAt(press + 5.8));
    EXPECT_NEAR(full.peak, 0.5, 0.02) << "the file's own level, as the export mixes it";
    EXPECT_NEAR(decibels(half.burstRms / full.burstRms), -6.0, 1.0);
}

// The sound is written on a thread of its own: a UI thread held up for 150 ms (a dialog opening, a
// long waveform drawn) leaves no gap in the sound, and the position still follows what is heard.
TEST_F(ThroughANullSink, AStalledUiThreadLeavesNoGapInTheSound) {
    QTemporaryDir dir;
    SinkMonitor monitor;
    const std::unique_ptr<DecodedAudioPlayer> tonePlayer = readyTone(dir, monitor);
    ASSERT_TRUE(tonePlayer);
    DecodedAudioPlayer& player = *tonePlayer;
    const double press = monotonicSeconds();
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 0.5, 10000);
    const double before = player.position();
    const double stallStart = monotonicSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const double stallEnd = monotonicSeconds();
    const double after = player.position();
    EXPECT_NEAR(after - before, stallEnd - stallStart, 0.02)
        << "the position moved on with the sound heard while the UI thread was held up";
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 1.3, 10000);
    const double end = monotonicSeconds();
    player.pause();

    const ToneHeard heard = toneHeard(monitor, press, end);
    ASSERT_LT(heard.onset, stallStart) << "the tone was heard before the stall";
    EXPECT_LT(heard.longestSilence, 0.010)
        << "a silent stretch of " << heard.longestSilence * 1000 << " ms in the tone";
}

// A play and every seek while playing start the new place at once: the stream is not made
// again for them (which, on a loaded machine, took long enough to cut the first sound), so a
// tone played and sought again and again is heard from the press without a gap; and once a
// pause returns, nothing more is heard.
TEST_F(ThroughANullSink, PlaysAndSeeksAreHeardAtOnceWithoutAGap) {
    QTemporaryDir dir;
    SinkMonitor monitor;
    const std::unique_ptr<DecodedAudioPlayer> tonePlayer = readyTone(dir, monitor);
    ASSERT_TRUE(tonePlayer);
    DecodedAudioPlayer& player = *tonePlayer;
    const double press = monotonicSeconds();
    player.play();
    for (int seek = 0; seek < 8; ++seek) {
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 0.5, 10000);
        player.seek(MediaTime::fromSeconds(0.3));
    }
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 0.5, 10000);
    const double end = monotonicSeconds();
    player.pause();
    const double paused = monotonicSeconds();

    const ToneHeard heard = toneHeard(monitor, press, end, paused);
    ASSERT_FALSE(std::isnan(heard.onset)) << "the tone was heard";
    EXPECT_LT(heard.peakAfterPause, 0.03f) << "the tone went on after the pause returned";
    std::printf("heard %.1f ms after the press; the longest silence %.1f ms\n", (heard.onset - press) * 1000,
                heard.longestSilence * 1000);
    EXPECT_LT(heard.onset - press, 1.0 / 30) << "the press is heard within a frame";
    EXPECT_LT(heard.longestSilence, 0.010)
        << "a silent stretch of " << heard.longestSilence * 1000 << " ms where a seek was heard";
}

// What the player says is being heard is what the sink plays: every burst of the beat file is
// heard when the position says the burst's time (within a frame), on the first play of a new
// player, after a seek while playing and after a pause and a play. The lanes' playheads and
// the beat markers tapped along with them take this position as the time.
TEST_F(ThroughANullSink, ThePositionIsTheTimeBeingHeard) {
    QTemporaryDir dir;
    DecodedAudioPlayer player(QUrl::fromLocalFile(beat(dir)));
    QTRY_VERIFY_WITH_TIMEOUT(player.status() == AudioPlayer::Status::readyToPlay, 15000);
    SinkMonitor monitor;
    ASSERT_TRUE(monitor.start()) << monitor.error().toStdString();

    struct Reported {
        double at;
        double position;
    };
    std::vector<Reported> reported;
    // Follows the position as a playhead does, until it reaches `until`.
    const auto follow = [&](double until) {
        const double giveUp = monotonicSeconds() + 10.0;
        while (monotonicSeconds() < giveUp) {
            const double at = monotonicSeconds();
            const double position = player.position();
            reported.push_back({at, position});
            if (position >= until)
                return true;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    const double press = monotonicSeconds();
    reported.push_back({press, player.position()});
    player.play();
    ASSERT_TRUE(follow(1.2));
    player.seek(MediaTime::fromSeconds(2.75));
    ASSERT_TRUE(follow(3.7));
    player.pause();
    QCoreApplication::processEvents();
    player.play();
    ASSERT_TRUE(follow(4.7));
    const double end = monotonicSeconds();
    player.pause();
    ASSERT_TRUE(monitor.waitUntilRecorded(end + 0.05)) << monitor.error().toStdString();
    monitor.stop();

    const std::vector<float> samples = monitor.samples();
    const double anchor = monitor.anchor();
    const Bursts heard = findBursts(samples, std::size_t(std::max(0.0, (press - anchor) * SinkMonitor::rate)),
                                    std::size_t((end - anchor) * SinkMonitor::rate));
    // Bursts at 0, 0.5 and 1.0; 3.0 and 3.5; 4.0 and 4.5.
    ASSERT_EQ(heard.onsets.size(), 7u) << "every burst is heard once";
    for (const double onset : heard.onsets) {
        const double at = anchor + onset;
        // The position reported nearest that moment, on either side.
        const auto after = std::lower_bound(reported.begin(), reported.end(), at,
                                            [](const Reported& r, double t) { return r.at < t; });
        ASSERT_NE(after, reported.end());
        // (The first burst may be measured a sample before the press.)
        const Reported& before = after == reported.begin() ? *after : *(after - 1);
        const double position = after->at > before.at
                                    ? before.position + (after->position - before.position) *
                                                            (at - before.at) / (after->at - before.at)
                                    : before.position;
        const double burst = std::round(position * 2.0) / 2.0;
        EXPECT_NEAR(position, burst, 1.0 / 60)
            << "the burst at " << burst << " s was heard " << (at - press) << " s after the first press";
    }
}

// A player of a 30 s tone that has played for 0.3 s with nothing in the way; nullptr (and a
// failed check) when it has not.
std::unique_ptr<DecodedAudioPlayer> playingLongTone(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("long.wav"));
    EXPECT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=440:r=48000:d=30"), path}));
    auto player = std::make_unique<DecodedAudioPlayer>(QUrl::fromLocalFile(path));
    const bool read =
        QTest::qWaitFor([&] { return player->status() == AudioPlayer::Status::readyToPlay; }, 15000);
    EXPECT_TRUE(read) << "the tone was not read";
    EXPECT_TRUE(player->hasAudioOutput());
    EXPECT_TRUE(SoundServerState::instance().problem().isEmpty());
    player->play();
    const bool played = QTest::qWaitFor([&] { return player->position() >= 0.3; }, 10000);
    EXPECT_TRUE(played) << "the tone did not play";
    return read && played ? std::move(player) : nullptr;
}

// A playing player that lost its output: the line says why, the player goes on on its clock.
// Returns where it was when the output went.
double goesOnSilently(const DecodedAudioPlayer& player) {
    const bool shown =
        QTest::qWaitFor([] { return !SoundServerState::instance().problem().isEmpty(); }, 5000);
    EXPECT_TRUE(shown) << "the line says why nothing is heard";
    EXPECT_FALSE(player.hasAudioOutput());
    EXPECT_TRUE(player.isPlaying());
    const double away = player.position();
    const double awayAt = monotonicSeconds();
    QTest::qWait(300);
    EXPECT_NEAR(player.position() - away, monotonicSeconds() - awayAt, 0.05)
        << "the play goes on on its clock";
    EXPECT_FALSE(SoundServerState::instance().problem().isEmpty()) << "the line stays while nothing is heard";
    return away;
}

// A player whose output came back at `back` (monotonic seconds), heard at `monitor`: the line
// goes, the play under way is heard again by itself within half a second of that, without a
// gap, where its clock has got to, and its position follows the sound, never going back from
// `away`.
void heardAgain(const DecodedAudioPlayer& player, SinkMonitor& monitor, double back, double away) {
    const bool cleared =
        QTest::qWaitFor([] { return SoundServerState::instance().problem().isEmpty(); }, 5000);
    ASSERT_TRUE(cleared) << "the line goes once sound is heard again";
    EXPECT_TRUE(player.hasAudioOutput());
    const double answered = monotonicSeconds();
    const double positionThen = player.position();
    (void)QTest::qWaitFor([&] { return monotonicSeconds() >= answered + 1.0; }, 5000);
    const double end = monotonicSeconds();
    const double position = player.position();
    const ToneHeard heard = toneHeard(monitor, back, end);
    ASSERT_FALSE(std::isnan(heard.onset)) << "the play under way is heard again";
    std::printf("heard %.0f ms after the output was back (%.0f ms after the line went)\n",
                (heard.onset - back) * 1000, (heard.onset - answered) * 1000);
    EXPECT_LT(heard.onset - answered, 0.5);
    EXPECT_LT(heard.longestSilence, 0.010) << "a silent stretch of " << heard.longestSilence * 1000 << " ms";
    EXPECT_GE(positionThen, away);
    EXPECT_NEAR(position - positionThen, end - answered, 0.05);
}

// The only output unloaded under a playing player, as the last sound card is unplugged: the
// server ends the player's stream; the player goes on on its clock and the screens say that
// there is nothing to play on. A new output then loaded and made the default: the play under
// way is heard there by itself, where its clock has got to, and the line goes. (The suite's
// null sink comes back afterwards, as the default.)
TEST_F(ThroughANullSink, PlaybackIsHeardAgainOnAnOutputThatComesBack) {
    // The test environment names the null sink for every stream; a desktop's streams follow
    // the default output instead. (Read when the process connects: no player is left from the
    // tests before.)
    const QByteArray namedSink = qgetenv("PULSE_SINK");
    qunsetenv("PULSE_SINK");
    const QString again = QStringLiteral("tavrello_again");
    struct Restore {
        QByteArray namedSink;
        QString again;
        ~Restore() {
            if (!pulseModule(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=tavrello_null")))
                pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=tavrello_null")});
            pactl({QStringLiteral("set-default-sink"), QStringLiteral("tavrello_null")});
            if (const std::optional<QString> module =
                    pulseModule(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + again))
                pactl({QStringLiteral("unload-module"), *module});
            qputenv("PULSE_SINK", namedSink);
        }
    } restore{namedSink, again};

    QTemporaryDir dir;
    const std::unique_ptr<DecodedAudioPlayer> playing = playingLongTone(dir);
    ASSERT_TRUE(playing);
    DecodedAudioPlayer& player = *playing;

    const std::optional<QString> only =
        pulseModule(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=tavrello_null"));
    ASSERT_TRUE(only);
    ASSERT_TRUE(pactl({QStringLiteral("unload-module"), *only}));
    const double away = goesOnSilently(player);
    EXPECT_TRUE(SoundServerState::instance().problem().contains(QStringLiteral("no output")))
        << SoundServerState::instance().problem().toStdString();

    ASSERT_TRUE(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=") + again}));
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), again}));
    const double back = monotonicSeconds();
    SinkMonitor monitor(again);
    ASSERT_TRUE(monitor.start()) << monitor.error().toStdString();
    heardAgain(player, monitor, back, away);
    player.pause();
}

// The sound server stopped and started again under a playing player, as a desktop's sound
// service is restarted: while it is away the player goes on on its clock and the screens are
// told why nothing is heard; once it is back, the play under way is heard again by itself,
// where its clock has got to, and a pause and a play after that are heard at once. (Last in
// the suite: it restarts the suite's server.)
TEST_F(ThroughANullSink, PlaybackIsHeardAgainOnceTheServerIsBack) {
    QTemporaryDir dir;
    const std::unique_ptr<DecodedAudioPlayer> playing = playingLongTone(dir);
    ASSERT_TRUE(playing);
    DecodedAudioPlayer& player = *playing;

    pulse_->stop();
    const double away = goesOnSilently(player);

    ASSERT_TRUE(pulse_->restart()) << pulse_->error().toStdString();
    SinkMonitor monitor;
    ASSERT_TRUE(monitor.start()) << monitor.error().toStdString();
    const double back = monotonicSeconds();
    heardAgain(player, monitor, back, away);
    if (HasFatalFailure())
        return;

    // A pause and a play are heard at once on the new connection.
    player.pause();
    SinkMonitor again;
    ASSERT_TRUE(again.start()) << again.error().toStdString();
    const double press = monotonicSeconds();
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(monotonicSeconds() >= press + 0.5, 5000);
    const ToneHeard replayed = toneHeard(again, press, monotonicSeconds());
    player.pause();
    ASSERT_FALSE(std::isnan(replayed.onset)) << "a play after the server came back is heard";
    EXPECT_LT(replayed.onset - press, 1.0 / 30) << "the press is heard within a frame";
}
