// Runs the audio road (AudioRoadMain.cpp) in a real window on Xvfb with a PulseAudio null
// sink as the only audio output, records what the sink plays from its monitor, and checks
// what the driver reports, what was heard, what the export holds and what the screenshots
// show (kept in audio-road-screenshots/ beside the test).
#include "support/RoadRun.h"
#include "support/SinkMonitor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {
QString outputFolder() {
    return QDir::current().absoluteFilePath(QStringLiteral("audio-road-screenshots"));
}

// Columns of the image holding at least `least` strongly blue pixels (a marker line, also
// where it is drawn between two pixel columns or behind the capsule's dark tint).
std::vector<int> blueColumns(const QImage& image, int least) {
    std::vector<int> out;
    for (int x = 0; x < image.width(); ++x) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor p = image.pixelColor(x, y);
            n += p.red() < 110 && p.blue() > 190 && p.blue() - p.red() > 120;
        }
        if (n >= least)
            out.push_back(x);
    }
    return out;
}

// Columns of the image holding at least `least` pixels near the colour.
std::vector<int> columnsWith(const QImage& image, QColor colour, int tolerance, int least) {
    std::vector<int> out;
    for (int x = 0; x < image.width(); ++x) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor p = image.pixelColor(x, y);
            n += std::abs(p.red() - colour.red()) <= tolerance &&
                 std::abs(p.green() - colour.green()) <= tolerance &&
                 std::abs(p.blue() - colour.blue()) <= tolerance;
        }
        if (n >= least)
            out.push_back(x);
    }
    return out;
}
// One stretch the driver played: when play was pressed and the stretch ended (monotonic
// seconds), what the clock said while it ran, and how many streams the sound server played.
struct Stretch {
    double press = NAN, end = NAN;
    std::vector<std::pair<double, double>> clock; // (monotonic, clock time)
    int streams = -1;

    // The clock's time at a monotonic moment, between the two reports around it.
    double clockAt(double monotonic) const {
        if (clock.size() < 2)
            return NAN;
        std::size_t i = 1;
        while (i + 1 < clock.size() && clock[i].first < monotonic)
            ++i;
        const auto& [m0, t0] = clock[i - 1];
        const auto& [m1, t1] = clock[i];
        return t0 + (monotonic - m0) * (t1 - t0) / (m1 - m0);
    }
    // The monotonic moment the clock said the time.
    double monotonicAt(double time) const {
        if (clock.size() < 2)
            return NAN;
        std::size_t i = 1;
        while (i + 1 < clock.size() && clock[i].second < time)
            ++i;
        const auto& [m0, t0] = clock[i - 1];
        const auto& [m1, t1] = clock[i];
        return m0 + (time - t0) * (m1 - m0) / (t1 - t0);
    }
};

Stretch stretchOf(const RoadRun& road, const QString& name) {
    Stretch out;
    for (const QStringList& v : road.values.value("PRESS"))
        if (v.size() == 2 && v[0] == name)
            out.press = v[1].toDouble();
    for (const QStringList& v : road.values.value("PHASE"))
        if (v.size() == 2 && v[0] == name)
            out.end = v[1].toDouble();
    for (const QStringList& v : road.values.value("STREAMS"))
        if (v.size() == 2 && v[0] == name)
            out.streams = v[1].toInt();
    for (const QStringList& v : road.values.value("CLOCK"))
        if (v.size() == 3 && v[0] == name)
            out.clock.emplace_back(v[1].toDouble(), v[2].toDouble());
    return out;
}

// What the sink monitor recorded, placed on the monotonic clock.
struct Heard {
    std::vector<float> samples;
    double anchor = NAN;

    std::size_t sampleAt(double monotonic) const {
        return std::size_t(std::clamp((monotonic - anchor) * SinkMonitor::rate, 0.0, double(samples.size())));
    }
    Bursts bursts(const Stretch& s) const { return findBursts(samples, sampleAt(s.press), sampleAt(s.end)); }
    // The mean power, in dB, of what was heard while the clock ran from `from` to `to`.
    double level(const Stretch& s, double from, double to) const {
        const std::size_t a = sampleAt(s.monotonicAt(from)), b = sampleAt(s.monotonicAt(to));
        double sum = 0.0;
        for (std::size_t i = a; i < b; ++i)
            sum += double(samples[i]) * samples[i];
        return b > a ? 10.0 * std::log10(sum / double(b - a)) : NAN;
    }
    double peak(const Stretch& s, double from, double to) const {
        float out = 0.0f;
        for (std::size_t i = sampleAt(s.monotonicAt(from)), b = sampleAt(s.monotonicAt(to)); i < b; ++i)
            out = std::max(out, std::abs(samples[i]));
        return out;
    }
};

// ffmpeg's volumedetect over the movie's sound from `from` to `to` (both sides averaged, as
// the monitor records them): mean and max volume, dB.
std::pair<double, double> exportedLevels(const QString& movie, double from, double to) {
    const MediaToolRun run =
        runMediaTool(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("info"), QStringLiteral("-ss"),
                      QString::number(from), QStringLiteral("-to"), QString::number(to), QStringLiteral("-i"),
                      movie, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-af"),
                      QStringLiteral("pan=mono|c0=0.5*c0+0.5*c1,volumedetect"), QStringLiteral("-f"),
                      QStringLiteral("null"), QStringLiteral("-")});
    const QString log = QString::fromUtf8(run.errors);
    const auto mean = QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+) dB")).match(log);
    const auto max = QRegularExpression(QStringLiteral("max_volume: (-?[0-9.]+) dB")).match(log);
    return {mean.hasMatch() ? mean.captured(1).toDouble() : NAN,
            max.hasMatch() ? max.captured(1).toDouble() : NAN};
}

// The movie's sound from `from` to `to` seconds, mixed to mono at the monitor's rate.
std::vector<float> exportedSamples(const QString& movie, double from, double to) {
    const MediaToolRun run = runMediaTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(from),
         QStringLiteral("-to"), QString::number(to), QStringLiteral("-i"), movie, QStringLiteral("-map"),
         QStringLiteral("0:a:0"), QStringLiteral("-af"), QStringLiteral("pan=mono|c0=0.5*c0+0.5*c1"),
         QStringLiteral("-ar"), QString::number(SinkMonitor::rate), QStringLiteral("-f"),
         QStringLiteral("f32le"), QStringLiteral("-")});
    std::vector<float> samples(std::size_t(run.output.size()) / sizeof(float));
    std::memcpy(samples.data(), run.output.constData(), samples.size() * sizeof(float));
    return samples;
}

double decibels(double ratio) {
    return 20.0 * std::log10(ratio);
}

// The beat: 6 s of a 1 kHz tone at 0.8 in bursts 0.2 s long every 0.5 s, from 0.15 s on,
// each rising and falling smoothly (a sin² envelope), so that its waveform slants and the
// markers at 0.5 and 1.0 s fall on silence.
constexpr double burstStart = 0.15;
constexpr double burstLength = 0.2;
constexpr double beatLevel = 0.8;
const char* const beatExpression = "aevalsrc=0.8*sin(2*PI*1000*t)*between(mod(t\\,0.5)\\,0.15\\,0.35)*"
                                   "pow(sin(PI*(mod(t\\,0.5)-0.15)/0.2)\\,2):s=48000:d=6";

// When a burst heard at `peak` first reaches the threshold findBursts looks for, after its start.
double onsetDelay(double peak, double threshold = 0.02) {
    return burstLength / M_PI * std::asin(std::sqrt(threshold / peak));
}

} // namespace

TEST(AudioRoad, MarkersBecomeKeyframesAndThePlayheadAndAudioMoveTogether) {
    PulseNullSink pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
    XvfbDisplay xvfb(1400, 1100);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString audio = home.filePath(QStringLiteral("beat.wav"));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QString::fromLatin1(beatExpression), audio}));
    SinkMonitor monitor;
    ASSERT_TRUE(monitor.start()) << monitor.error().toStdString();
    // The media backend a fresh machine gets: none named.
    const RoadRun road = runRoad(xvfb, TAVRELLO_AUDIO_ROAD, home.path(), outputFolder(), 240000,
                                 {{QStringLiteral("TAVRELLO_ROAD_AUDIO"), audio},
                                  {QStringLiteral("PULSE_SERVER"), pulse.serverAddress()},
                                  {QStringLiteral("QT_MEDIA_BACKEND"), QString()}});
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << "the road did not finish\n" << road.transcript().toStdString();
    const Stretch full = stretchOf(road, QStringLiteral("full"));
    const Stretch half = stretchOf(road, QStringLiteral("half"));
    const Stretch muted = stretchOf(road, QStringLiteral("muted"));
    const Stretch heardAgain = stretchOf(road, QStringLiteral("heard"));
    for (const Stretch* s : {&full, &half, &muted, &heardAgain})
        ASSERT_TRUE(std::isfinite(s->end) && s->clock.size() >= 10) << road.transcript().toStdString();
    ASSERT_TRUE(monitor.waitUntilRecorded(heardAgain.end + 0.2)) << monitor.error().toStdString();
    monitor.stop();
    const Heard heard{monitor.samples(), monitor.anchor()};

    EXPECT_EQ(road.value("LAYERS"), QStringList{QStringLiteral("1")});
    const QStringList markers = road.value("MARKERS");
    ASSERT_EQ(markers.size(), 3);
    // Lane clicks land within a pixel of 0.5, 1.0 and 1.5 s.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(markers[i].toDouble(), 0.5 * (i + 1), 0.03);
    // The rectangle's position track: its resting keyframe at 0 and one at every marker.
    const QStringList keyframes = road.value("KEYFRAMES");
    ASSERT_EQ(keyframes.size(), 4) << road.transcript().toStdString();
    EXPECT_DOUBLE_EQ(keyframes[0].toDouble(), 0.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(keyframes[i + 1].toDouble(), markers[i].toDouble());
    EXPECT_EQ(road.value("EDITOR"), (QStringList{QStringLiteral("Position"), QStringLiteral("4")}))
        << "the keyframe editor counts them";
    EXPECT_EQ(road.value("MUTED"), QStringList{QStringLiteral("0.000")});

    // ---- Heard: every burst once, when the clock says its time, at the file's level ----
    const Bursts fullBursts = heard.bursts(full);
    EXPECT_NEAR(fullBursts.peak, beatLevel, 0.08) << "one stream at the file's level (two would double it)";
    EXPECT_EQ(full.streams, 1) << "one stream plays, with the track controls open";
    ASSERT_GE(fullBursts.onsets.size(), 6u) << road.transcript().toStdString();
    ASSERT_LE(fullBursts.onsets.size(), 7u);
    const double delay = onsetDelay(fullBursts.peak);
    for (std::size_t k = 0; k < fullBursts.onsets.size(); ++k) {
        const double clockThen = full.clockAt(heard.anchor + fullBursts.onsets[k]);
        EXPECT_NEAR(clockThen, burstStart + 0.5 * double(k) + delay, 0.05)
            << "burst " << k << " is heard when the clock says its time";
    }

    // ---- Half volume in the track controls: 6 dB down, still one stream ----
    EXPECT_EQ(road.value("VOLUME"), (QStringList{QStringLiteral("0.5000"), QStringLiteral("50%")}));
    EXPECT_EQ(half.streams, 1) << "one stream plays at half volume";
    // Over the bursts' loud stretches: a gap in what the sink played (a starved machine, an
    // instrumented build) would lower a mean over the whole stretch, not the level heard.
    EXPECT_NEAR(decibels(heard.bursts(half).burstRms / fullBursts.burstRms), -6.02, 1.0);
    EXPECT_NEAR(decibels(heard.bursts(half).peak / fullBursts.peak), -6.02, 1.0);

    // ---- Muted in the track controls: silence, and the layer's row shows it ----
    EXPECT_EQ(road.value("ROWMUTED"), QStringList{QStringLiteral("Unmute_layer")});
    const Bursts silent = heard.bursts(muted);
    EXPECT_TRUE(silent.onsets.empty()) << silent.onsets.size() << " bursts heard while muted";
    EXPECT_LT(silent.peak, 0.005);

    // ---- Saved and reopened as set ----
    {
        QFile file(road.value("FILE").value(0));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << road.transcript().toStdString();
        const QJsonArray layers =
            QJsonDocument::fromJson(file.readAll()).object().value("audioLayers").toArray();
        ASSERT_EQ(layers.size(), 1);
        const QJsonObject saved = layers[0].toObject();
        EXPECT_EQ(saved.value("volume").toDouble(), 0.5);
        EXPECT_TRUE(saved.value("isMuted").toBool());
        EXPECT_TRUE(saved.value("isSolo").toBool());
    }
    // Volume, muted, solo; the controls read 50 % with the slider disabled while muted.
    EXPECT_EQ(road.value("REOPENED"),
              (QStringList{QStringLiteral("0.5000"), QStringLiteral("1"), QStringLiteral("1"),
                           QStringLiteral("50%"), QStringLiteral("0")}));

    // ---- The export mixes what was heard ----
    const QString movie = road.value("MOVIE").value(0);
    const auto [exportedMean, exportedMax] = exportedLevels(movie, 0.1, 2.9);
    const double heardMean = heard.level(heardAgain, 0.1, 2.9);
    const double heardPeak = decibels(heard.peak(heardAgain, 0.1, 2.9));
    std::printf("heard: peak %.3f at full volume, %.2f dB at half; %zu bursts, the first at %.4f s on the "
                "clock; before the export %.2f dB mean, %.2f dB peak; exported %.2f dB mean, %.2f dB peak\n",
                fullBursts.peak, heard.level(half, 0.1, 3.0) - heard.level(full, 0.1, 3.0),
                fullBursts.onsets.size(), full.clockAt(heard.anchor + fullBursts.onsets[0]), heardMean,
                heardPeak, exportedMean, exportedMax);
    EXPECT_NEAR(heardPeak, decibels(beatLevel / 2), 1.0) << "heard at the volume set";
    // Over the loud stretches, as above: a gap in what the sink played must not count.
    const std::vector<float> exported = exportedSamples(movie, 0.1, 2.9);
    const Bursts exportedBursts = findBursts(exported, 0, exported.size());
    const Bursts heardBursts = heard.bursts(heardAgain);
    ASSERT_GT(exportedBursts.burstRms, 0.0) << "the movie has no sound";
    EXPECT_NEAR(decibels(exportedBursts.burstRms / heardBursts.burstRms), 0.0, 1.0)
        << "the movie's sound is as loud as what was heard (mean " << exportedMean << " dB exported, "
        << heardMean << " dB heard)";
    EXPECT_NEAR(exportedMax, heardPeak, 1.0);
    // While playing, the layer's player is where the clock is.
    const QList<QStringList> together = road.values.value("TOGETHER");
    ASSERT_EQ(together.size(), 3) << road.transcript().toStdString();
    for (const QStringList& pair : together) {
        ASSERT_EQ(pair.size(), 2);
        EXPECT_NEAR(pair[1].toDouble(), pair[0].toDouble(), 0.25) << "clock " << pair[0].toStdString();
    }

    // What a person sees: the lanes with the layer's block, the waveform, three blue marker
    // lines, and the red playhead that has moved on while playing.
    const QImage lanes = crop(road, outputFolder(), QStringLiteral("audio-lanes"), QStringLiteral("lanes"));
    ASSERT_FALSE(lanes.isNull());
    EXPECT_GT(countNear(lanes, QColor(0, 122, 255), 40), 200) << "the layer's blue block";
    const QImage tracks = crop(road, outputFolder(), QStringLiteral("markers"), QStringLiteral("waveform"));
    ASSERT_FALSE(tracks.isNull());
    // Below the labels, three separate lines (each 1.5 points: one or two columns); the
    // waveform's slanting outline never fills two thirds of a column.
    const QImage belowLabels = tracks.copy(0, 20, tracks.width(), tracks.height() - 20);
    const std::vector<int> markerColumns = blueColumns(belowLabels, belowLabels.height() * 2 / 3);
    int groups = 0;
    for (size_t i = 0; i < markerColumns.size(); ++i)
        groups += i == 0 || markerColumns[i] > markerColumns[i - 1] + 1;
    EXPECT_EQ(groups, 3) << "blue marker lines across the waveform";
    // The waveform lies on the playhead's time scale: the beat is silent every 0.5 s, so the
    // markers placed at 0.5 and 1.0 s sit on its silences and its loudest points lie halfway.
    // Measured below the middle, away from the labels.
    const int middle = tracks.height() / 2;
    const auto reachBelowMiddle = [&](int x) {
        int reach = 0;
        for (int y = middle; y < tracks.height(); ++y) {
            const QColor p = tracks.pixelColor(x, y);
            if (p.blue() > 180 && p.blue() - p.red() > 100)
                reach = y - middle;
        }
        return reach;
    };
    std::vector<int> markerStarts;
    for (size_t i = 0; i < markerColumns.size(); ++i)
        if (i == 0 || markerColumns[i] > markerColumns[i - 1] + 1)
            markerStarts.push_back(markerColumns[i]);
    if (markerStarts.size() == 3) {
        for (int marker : {markerStarts[0], markerStarts[1]})
            for (int x : {marker - 4, marker + 5})
                EXPECT_LT(reachBelowMiddle(x), middle / 4) << "the beat is silent at the marker near x " << x;
        for (int x : {markerStarts[0] / 2, (markerStarts[0] + markerStarts[1]) / 2})
            EXPECT_GT(reachBelowMiddle(x), middle / 2) << "the beat is loud halfway, at x " << x;
    }
    EXPECT_GT(contentsOf(tracks).colours, 10) << "the waveform is drawn";
    const QImage menu = crop(road, outputFolder(), QStringLiteral("keyframes-menu"), QStringLiteral("menu"));
    EXPECT_GT(contentsOf(menu).foreground, 0.02) << "the menu's items are drawn";
    const QImage controls =
        crop(road, outputFolder(), QStringLiteral("controls-solo"), QStringLiteral("controls"));
    EXPECT_GT(countNear(controls, QColor(255, 204, 0), 40), 10) << "the yellow solo symbol";
    const QImage playing = crop(road, outputFolder(), QStringLiteral("played"), QStringLiteral("lanes"));
    const std::vector<int> red = columnsWith(playing, QColor(255, 59, 48), 40, 20);
    ASSERT_FALSE(red.empty()) << "the playhead is drawn";
    EXPECT_GT(red.front(), playing.width() * 0.2) << "the playhead has moved on from 0";
}
