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
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

double number(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toDouble();
}

// A take of a steady tone as a person expects it: as long as the time its sheet showed when it
// was stopped (the sheet shows tenths, cut: the take may be up to a tenth longer), within a
// frame; its sound as long as its pictures, with no hole of 20 ms; and its pictures moving from
// the start (the sheet's own time, in the screen take, changes every tenth; the camera's
// picture every frame).
void expectWholeTake(const QString& path, double shown) {
    SCOPED_TRACE(path.toStdString());
    const double frame = 1.0 / 30.0;
    const QJsonObject probe = probeMovie(path);
    const double video = number(probe["video"].toObject(), "duration");
    const double audio = number(probe["audio"].toObject(), "duration");
    EXPECT_GE(video, shown - frame) << "shown " << shown << " s";
    EXPECT_LE(video, shown + 0.1 + frame) << "shown " << shown << " s";
    EXPECT_NEAR(audio, video, frame);
    const SilentStretch silence = longestSilence(path);
    EXPECT_LT(silence.length, 0.020) << "silent for " << silence.length * 1000 << " ms at " << silence.start
                                     << " s";
    const QList<double> times = pictureTimes(path);
    ASSERT_GE(times.size(), 2);
    EXPECT_NEAR(times[0], 0.0, 0.001);
    // A quarter of a second in, the picture has changed. (How evenly the screen's pictures come
    // depends on how soon a loaded X server answers; the rhythm of the first pictures is
    // measured on a camera, in the capture tests.)
    const qsizetype later =
        std::find_if(times.begin(), times.end(), [](double t) { return t >= 0.25; }) - times.begin();
    ASSERT_LT(later, times.size());
    const std::optional<QImage> first = decodeMovieFrame(path, 0);
    const std::optional<QImage> moved = decodeMovieFrame(path, int(later));
    ASSERT_TRUE(first && moved);
    EXPECT_NE(*first, *moved) << "picture " << later << " at " << times[later] << " s is the first one";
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
    ASSERT_GE(asset.size(), 3) << run.transcript().toStdString();
    // A name made unique by the time of day holds a space.
    const QString assetPath = asset.mid(2).join(' ');
    EXPECT_EQ(asset[0], QString("1200"));
    EXPECT_EQ(asset[1], QString("800"));
    EXPECT_TRUE(assetPath.startsWith(media + "screen_recording_")) << assetPath.toStdString();
    ASSERT_TRUE(QFileInfo::exists(assetPath));
    const QJsonObject probe = probeMovie(assetPath);
    EXPECT_EQ(probe["video"].toObject()["codec_name"].toString(), QString("h264"));
    EXPECT_EQ(probe["video"].toObject()["width"].toInt(), 1200);
    EXPECT_EQ(probe["video"].toObject()["height"].toInt(), 800);
    EXPECT_EQ(probe["audio"].toObject()["codec_name"].toString(), QString("aac"));
    EXPECT_GT(audioLevel(assetPath, 0.3, 1.5), -40.0); // the sine is heard
    const QStringList shown = run.value("SHOWN");
    ASSERT_EQ(shown.size(), 1) << run.transcript().toStdString();
    EXPECT_GE(shown[0].toDouble(), 6.0);
    expectWholeTake(assetPath, shown[0].toDouble());
    // Nothing is left in the temporary folder's name for it.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QFileInfo(assetPath).fileName()}).isEmpty());

    // The take of the sheet closed while recording.
    const QString kept = run.value("KEPT").join(' ');
    EXPECT_TRUE(kept.startsWith(media + "screen_recording_")) << kept.toStdString();
    EXPECT_NE(kept, assetPath);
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
    const QStringList cameraShown = run.value("CAMERA_SHOWN");
    ASSERT_EQ(cameraShown.size(), 1) << run.transcript().toStdString();
    EXPECT_GE(cameraShown[0].toDouble(), 6.0);
    expectWholeTake(cameraAsset, cameraShown[0].toDouble());
}
