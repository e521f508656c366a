// Recording as a person does it, in a real X window (Xvfb): the source picker, the screen
// recording sheet with its count, recordings of the application's own screen with the
// microphone, one kept by closing the sheet, and a camera recording with sound, all taken
// into the project's media folder (RecordingRoadMain.cpp walks the road). Screenshots are kept
// in recording-road-screenshots/ beside the test.
#include "MovieTestSupport.h"
#include "support/RoadRun.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

double number(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toDouble();
}

} // namespace

TEST(RecordingRoadTest, ThePickerAndTheSheetsRecordTheScreenAndTheCameraIntoTheProject) {
    XvfbDisplay xvfb(1200, 800);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    // The microphone: a PulseAudio sine source where PulseAudio runs, else a generated sine.
    PulseNullSink pulse;
    QMap<QString, QString> environment;
    if (pulse.isRunning()) {
        environment.insert("PULSE_SERVER", pulse.serverAddress());
        environment.insert("TAVRELLO_ROAD_PULSE_SOURCE", "tavrello_sine");
    } else {
        std::printf("PulseAudio did not start (%s): the microphone is a generated sine\n",
                    qPrintable(pulse.error()));
    }
    QTemporaryDir home;
    const QString output = QDir::current().absoluteFilePath(QStringLiteral("recording-road-screenshots"));
    const RoadRun run =
        runRoad(xvfb, QStringLiteral(TAVRELLO_RECORDING_ROAD), home.path(), output, 200000, environment);
    keepScreenshots(output, QStringLiteral("recording-road-"));
    ASSERT_TRUE(run.done) << run.failure.toStdString() << "\n" << run.transcript().toStdString();
    EXPECT_TRUE(run.values.value("MISSING").isEmpty()) << run.transcript().toStdString();

    // What a person sees: the picker with its three sources and two switches, the sheet with
    // its dark preview area and its Record button, the count on the sheet, "Recording…" with
    // the time while it runs, and the camera sheet saying where its take went.
    for (const char* stop :
         {"picker", "screen-sheet", "screen-countdown", "screen-recording", "camera-saved"}) {
        const QImage sheet = crop(run, output, stop, "sheet");
        ASSERT_FALSE(sheet.isNull()) << stop;
        const Contents contents = contentsOf(sheet);
        EXPECT_GT(contents.colours, 8) << stop;
        EXPECT_GT(contents.foreground, 0.02) << stop;
    }
    const QImage sheet = crop(run, output, "screen-sheet", "sheet");
    EXPECT_EQ(sheet.size(), QSize(720, 520));
    // The preview area is dark (black at 80 % over the sheet).
    EXPECT_GT(countNear(sheet, QColor(0, 0, 0), 60), sheet.width() * sheet.height() / 3);
    // The count is a big white number over the dark area.
    const QImage count = crop(run, output, "screen-countdown", "countdown");
    ASSERT_FALSE(count.isNull());
    EXPECT_GT(countNear(count, QColor(255, 255, 255), 40), 200);
    const QImage saved = crop(run, output, "camera-saved", "saved");
    ASSERT_FALSE(saved.isNull());
    EXPECT_GT(contentsOf(saved).foreground, 0.02);

    const QString media = home.path() + "/Documents/Media/";
    EXPECT_EQ(run.value("POSTED"), (QStringList{"2", "1"}));
    EXPECT_EQ(run.value("ASSETS"), QStringList{"3"});

    // The first screen take: in the media folder under its own name, with the microphone's
    // sound, as long as the sheet said.
    const QStringList asset = run.value("ASSET");
    ASSERT_EQ(asset.size(), 3) << run.transcript().toStdString();
    EXPECT_EQ(asset[0], QString("1200"));
    EXPECT_EQ(asset[1], QString("800"));
    EXPECT_TRUE(asset[2].startsWith(media + "screen_recording_")) << asset[2].toStdString();
    ASSERT_TRUE(QFileInfo::exists(asset[2]));
    const QJsonObject probe = probeMovie(asset[2]);
    EXPECT_EQ(probe["video"].toObject()["codec_name"].toString(), QString("h264"));
    EXPECT_EQ(probe["video"].toObject()["width"].toInt(), 1200);
    EXPECT_EQ(probe["video"].toObject()["height"].toInt(), 800);
    EXPECT_EQ(probe["audio"].toObject()["codec_name"].toString(), QString("aac"));
    EXPECT_GT(audioLevel(asset[2], 0.3, 1.5), -40.0); // the sine is heard
    const double duration = number(probe["format"].toObject(), "duration");
    const QStringList shown = run.value("SHOWN");
    ASSERT_EQ(shown.size(), 1) << run.transcript().toStdString();
    EXPECT_GE(shown[0].toDouble(), 2.0);
    EXPECT_NEAR(duration, shown[0].toDouble(), 0.2)
        << "video " << number(probe["video"].toObject(), "duration") << " s, audio "
        << number(probe["audio"].toObject(), "duration") << " s";
    // Nothing is left in the temporary folder's name for it.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QFileInfo(asset[2]).fileName()}).isEmpty());

    // The take of the sheet closed while recording.
    const QString kept = run.value("KEPT").join(' ');
    EXPECT_TRUE(kept.startsWith(media + "screen_recording_")) << kept.toStdString();
    EXPECT_NE(kept, asset[2]);
    const QJsonObject keptProbe = probeMovie(kept);
    EXPECT_EQ(keptProbe["video"].toObject()["codec_name"].toString(), QString("h264"));
    EXPECT_GT(number(keptProbe["format"].toObject(), "duration"), 0.9);

    // The camera take: saved in Documents/Projects where the sheet said, and in the project
    // from the media folder, its sound as long as its picture (within a frame).
    const QString cameraSaved = run.value("CAMERA_SAVED").join(' ');
    const QString cameraAsset = run.value("CAMERA_ASSET").join(' ');
    EXPECT_TRUE(cameraSaved.startsWith(home.path() + "/Documents/Projects/Camera Recording - "))
        << cameraSaved.toStdString();
    EXPECT_TRUE(QFileInfo::exists(cameraSaved));
    EXPECT_TRUE(cameraAsset.startsWith(media + "Camera Recording - ")) << cameraAsset.toStdString();
    EXPECT_EQ(run.value("SAVED").join(' '),
              "Saved to ~/Documents/Projects/" + QFileInfo(cameraSaved).fileName());
    const QJsonObject cameraProbe = probeMovie(cameraAsset);
    EXPECT_EQ(cameraProbe["video"].toObject()["width"].toInt(), 320);
    EXPECT_EQ(cameraProbe["audio"].toObject()["codec_name"].toString(), QString("aac"));
    const double cameraVideo = number(cameraProbe["video"].toObject(), "duration");
    EXPECT_GT(cameraVideo, 2.0);
    EXPECT_NEAR(number(cameraProbe["audio"].toObject(), "duration"), cameraVideo, 1.0 / 30.0);
}
