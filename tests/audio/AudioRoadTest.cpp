// Runs the audio road (AudioRoadMain.cpp) in a real window on Xvfb with a PulseAudio null
// sink as the only audio output, checks what the driver reports and what the screenshots
// show (kept in audio-road-screenshots/ beside the test).
#include "support/RoadRun.h"

#include <QTemporaryDir>
#include <cmath>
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
} // namespace

TEST(AudioRoad, MarkersBecomeKeyframesAndThePlayheadAndAudioMoveTogether) {
    PulseNullSink pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
    XvfbDisplay xvfb(1400, 1100);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString audio = home.filePath(QStringLiteral("beat.wav"));
    ASSERT_TRUE(
        runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("aevalsrc=0.8*sin(2*PI*220*t)*abs(sin(2*PI*1*t)):s=48000:d=4"), audio}));
    const RoadRun road = runRoad(xvfb, TAVRELLO_AUDIO_ROAD, home.path(), outputFolder(), 150000,
                                 {{QStringLiteral("TAVRELLO_ROAD_AUDIO"), audio},
                                  {QStringLiteral("PULSE_SERVER"), pulse.serverAddress()}});
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << "the road did not finish\n" << road.transcript().toStdString();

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
    // While playing, the layer's player is where the clock is.
    const QList<QStringList> together = road.values.value("TOGETHER");
    ASSERT_EQ(together.size(), 3);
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
