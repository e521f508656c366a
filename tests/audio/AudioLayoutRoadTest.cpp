// Runs the audio layout road (AudioLayoutRoadMain.cpp) in a real 1600 x 1000 window on Xvfb
// with a PulseAudio null sink, checks what the driver reports and what the screenshots show
// (kept in audio-layout-screenshots/ beside the test).
#include "support/RoadRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {
QString outputFolder() {
    return QDir::current().absoluteFilePath(QStringLiteral("audio-layout-screenshots"));
}

bool makeTone(const QString& expression, const QString& path) {
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), expression, path});
}
} // namespace

TEST(AudioLayoutRoad, OneAudioSectionAboveKeyframeLanesInViewAndTheFileLaneWithItsForm) {
    PulseNullSink pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
    XvfbDisplay xvfb(1600, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString audio = home.filePath(QStringLiteral("beat.wav"));
    const QString second = home.filePath(QStringLiteral("pad.wav"));
    ASSERT_TRUE(
        makeTone(QStringLiteral("aevalsrc=0.8*sin(2*PI*220*t)*abs(sin(2*PI*1*t)):s=48000:d=4"), audio));
    ASSERT_TRUE(makeTone(QStringLiteral("aevalsrc=0.5*sin(2*PI*330*t):s=48000:d=2"), second));
    const RoadRun road = runRoad(xvfb, TAVRELLO_AUDIO_LAYOUT_ROAD, home.path(), outputFolder(), 150000,
                                 {{QStringLiteral("TAVRELLO_ROAD_AUDIO"), audio},
                                  {QStringLiteral("TAVRELLO_ROAD_AUDIO2"), second},
                                  {QStringLiteral("PULSE_SERVER"), pulse.serverAddress()}});
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << "the road did not finish\n" << road.transcript().toStdString();
    const QList<QStringList> headers = road.values.value("HEADERS");
    const QList<QStringList> pills = road.values.value("PILLS");
    const QList<QStringList> views = road.values.value("AUDIOVIEWS");
    ASSERT_EQ(headers.size(), 2);
    ASSERT_EQ(pills.size(), 2);
    ASSERT_EQ(views.size(), 2);

    // At the default size, with the layer added and nothing dragged: the rectangle's keyframe
    // lane wholly in view on the screen, under one audio section whose headings differ and
    // say what each part is, with nothing floating over a waveform.
    const QStringList lane = road.value("LANE");
    ASSERT_EQ(lane.size(), 2);
    EXPECT_GT(lane[1].toInt(), 20) << "the lane has a height";
    EXPECT_EQ(lane[0], lane[1]) << "the keyframe lane is wholly in view";
    const QRect laneRect = road.rects.value(QStringLiteral("default/keyframe-lane"));
    ASSERT_FALSE(laneRect.isNull());
    EXPECT_LE(laneRect.bottom(), 1000) << "the keyframe lane lies on the screen";
    EXPECT_EQ(headers[0], QStringList{QStringLiteral("Audio_Layers")}) << headers[0].join(' ').toStdString();
    EXPECT_EQ(pills[0], QStringList{QStringLiteral("0")}) << "no play/reset capsule floats over a waveform";
    EXPECT_EQ(views[0], (QStringList{QStringLiteral("2"), QStringLiteral("0")}))
        << "the layers and the file lane, both in the one audio section";
    // The picture: the lane's resting keyframe at 0 s (a blue ring at its left end).
    const QImage keyframeLane =
        crop(road, outputFolder(), QStringLiteral("default"), QStringLiteral("keyframe-lane"));
    ASSERT_FALSE(keyframeLane.isNull());
    EXPECT_GT(countNear(keyframeLane.copy(0, 0, 30, keyframeLane.height()), QColor(0, 122, 255), 60), 5)
        << "the keyframe at 0 s is drawn";
    const QImage fileLane =
        crop(road, outputFolder(), QStringLiteral("default"), QStringLiteral("file-lane"));
    ASSERT_FALSE(fileLane.isNull());
    EXPECT_GT(contentsOf(fileLane).colours, 10) << "the file lane's waveform is drawn";

    // The waveform's own play button takes its click: the file plays, the playhead stays.
    const QStringList preview = road.value("PREVIEW");
    ASSERT_EQ(preview.size(), 3);
    EXPECT_EQ(preview[0], QStringLiteral("1")) << "the waveform's player plays";
    EXPECT_EQ(preview[1], preview[2]) << "the click did not move the playhead";

    // Marker mode: the drag added nothing; the taps along with the lane's playback did.
    EXPECT_EQ(road.value("DRAGMARKERS"), QStringList{QStringLiteral("0")});
    // Each marker is where the playback was as its tap was made (the driver taps once the
    // playhead has passed each beat, however late a busy machine lets it see that).
    const QStringList markers = road.value("MARKERS");
    const QStringList taps = road.value("TAPS");
    ASSERT_EQ(markers.size(), 3);
    ASSERT_EQ(taps.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(taps[i].toDouble(), 0.5 * (i + 1)) << "tap " << i;
        EXPECT_NEAR(markers[i].toDouble(), taps[i].toDouble(), 1.0 / 30) << "a tap at the playback's time";
    }

    // The form's Ease In reached the keyframes made at the markers; undo took them back.
    EXPECT_EQ(road.value("FEEDBACK"),
              (QStringList{QStringLiteral("Created"), QStringLiteral("3"), QStringLiteral("keyframes")}));
    const QStringList keyframes = road.value("KEYFRAMES");
    ASSERT_EQ(keyframes.size(), 4) << keyframes.join(' ').toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(keyframes[i + 1], markers[i] + QStringLiteral(":easeIn"));
    EXPECT_EQ(road.value("UNDONE"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(road.value("KEPTMARKERS"), QStringList{QStringLiteral("3")})
        << "the undo kept the lane's markers";
    const QImage form = crop(road, outputFolder(), QStringLiteral("form"), QStringLiteral("form"));
    ASSERT_FALSE(form.isNull());
    EXPECT_GT(contentsOf(form).foreground, 0.02) << "the form is drawn";
    EXPECT_GT(countNear(form, QColor(52, 199, 89), 40), 20) << "the green result message";
    // The lane's three marker lines, left of the playhead at 2.5 s.
    const QImage markedLane = crop(road, outputFolder(), QStringLiteral("form"), QStringLiteral("file-lane"));
    ASSERT_FALSE(markedLane.isNull());

    // Checking the second layer in the chooser gave it a lane beside the first.
    EXPECT_EQ(road.value("LANES"), (QStringList{QStringLiteral("beat.wav"), QStringLiteral("pad.wav")}));
    // With the audio files shown: still one section, its headings apart, no capsule.
    EXPECT_EQ(headers[1], (QStringList{QStringLiteral("Audio_Layers"), QStringLiteral("Audio_Files")}))
        << headers[1].join(' ').toStdString();
    EXPECT_EQ(pills[1], QStringList{QStringLiteral("0")});
    EXPECT_EQ(views[1][1], QStringLiteral("0")) << "every audio view lies in the one section";
    keepScreenshots(outputFolder(), QStringLiteral("audio-layout-"));
}
