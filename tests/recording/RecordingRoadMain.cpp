// The whole application in a real X window records its own screen and the camera: from a new
// project's editor, the top bar's camera button opens the source picker ("SHOT picker", with
// "Include microphone" and "3s countdown" on), "Screen" opens the screen recording sheet
// ("SHOT screen-sheet"); Record counts 3, 2, 1 on the sheet ("SHOT screen-countdown"), records
// for about 6 s from the first picture ("SHOT screen-recording") and Stop hands the movie to
// the editor, which moves it into the media folder and adds it to the project. A second take
// is kept by closing the sheet while it records. Then "Camera" records the generated camera
// with sound for about 6 s, and its sheet says where the take was saved ("SHOT camera-saved").
// The camera and the microphone are the ones the settings name: FFmpeg's testsrc2, and the
// PulseAudio source in TAVRELLO_ROAD_PULSE_SOURCE (else a generated sine).
// Reports: "POSTED <screen> <camera>" (announcements of finished recordings), "SHOWN <seconds>"
// (the time the screen sheet showed when Stop was pressed), "ASSET <width> <height> <path>"
// (the first screen take in the project), "KEPT <path>" (the take of the closed sheet),
// "CAMERA_SHOWN <seconds>" (the time the camera sheet showed when it was stopped),
// "CAMERA_SAVED <path>" and "CAMERA_ASSET <path>" (the camera take where its sheet saved it and
// where the project has it), "SAVED <the sheet's words>", "ASSETS <n>" (the
// project's media once all are in), "MISSING <stop> <widget>: …" for characters no font draws.
#include "RecordingRoadSteps.h"
#include "canvas/DesignCanvas.h"
#include "canvas/EditorSheets.h"
#include "document/AppStateManager.h"
#include "document/NotificationHub.h"
#include "recording/CameraRecordingView.h"
#include "recording/RecordingPickerSheet.h"
#include "recording/ScreenRecordingView.h"
#include "support/AppRoadSteps.h"
#include "support/GlyphCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <cstdio>

using namespace tavrello;
using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

void reportMissing(const char* stop, QWidget* root) {
    for (const QString& line : textsWithMissingGlyphs(root))
        std::printf("MISSING %s %s\n", stop, line.toUtf8().constData());
    std::fflush(stdout);
}

// "MM:SS.t" in seconds.
double secondsOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    return parts.size() == 2 ? parts[0].toInt() * 60 + parts[1].toDouble() : -1;
}

QWidget* openPicker(DesignCanvas* editor) {
    QWidget* picker = openRecordingPicker(editor);
    ensure(find<QCheckBox>(picker, "recording-picker-microphone")->isChecked(), "Include microphone is off");
    ensure(find<QCheckBox>(picker, "recording-picker-countdown")->isChecked(), "3s countdown is off");
    return picker;
}

ScreenRecordingView* chooseScreen(DesignCanvas* editor, QWidget* picker) {
    ScreenRecordingView* sheet = chooseScreenInPicker(editor, picker);
    ensure(sheet->isAuthorized(), "the X display was not allowed for capture");
    return sheet;
}

} // namespace

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    nameStandInCaptureDevices();
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1200, 800));
    DesignCanvas* editor = createProjectFromHome(app, home, "Recording Road");

    int screenPosts = 0;
    int cameraPosts = 0;
    QObject::connect(&NotificationHub::defaultHub(), &NotificationHub::posted,
                     [&](const QString& name, const QVariantMap&) {
                         screenPosts += name == QLatin1String("NewScreenRecordingAvailable");
                         cameraPosts += name == QLatin1String("NewCameraRecordingAvailable");
                     });

    // ---- The screen, with the count and the microphone.
    QWidget* picker = openPicker(editor);
    reportRect("sheet", picker);
    reportMissing("picker", picker);
    shot("picker");
    ScreenRecordingView* sheet = chooseScreen(editor, picker);
    reportRect("sheet", sheet);
    reportMissing("screen-sheet", sheet);
    shot("screen-sheet");

    auto* record = find<QPushButton>(sheet, "screen-recording-record");
    auto* count = find<QLabel>(sheet, "recording-countdown");
    auto* time = find<QLabel>(sheet, "screen-recording-time");
    QTest::mouseClick(record, Qt::LeftButton);
    ensure(sheet->isCountingDown() && count->isVisible() && count->text() == QLatin1String("3"),
           "Record did not count down from 3");
    ensure(record->text() == QLatin1String("Cancel"), "the button does not cancel the count");
    ensure(QTest::qWaitFor([&] { return count->text() == QLatin1String("2"); }, 3000),
           "the count did not go on");
    reportRect("sheet", sheet);
    reportRect("countdown", count);
    shot("screen-countdown");
    ensure(!sheet->recorder().isRecording(), "the recording started during the count");
    // Stop shows once the movie holds its first picture; the time counts from then.
    ensure(QTest::qWaitFor([&] { return record->text() == QLatin1String("Stop"); }, 15000),
           "the count did not start a recording");
    ensure(QTest::qWaitFor([&] { return sheet->recordingTime() >= 6.0; }, 15000),
           "the recording did not run");
    reportRect("sheet", sheet);
    shot("screen-recording");
    QTest::mouseClick(record, Qt::LeftButton);
    std::printf("SHOWN %.3f\n", secondsOf(time->text()));
    std::fflush(stdout);
    ensure(QTest::qWaitFor([&] { return record->text() == QLatin1String("Record"); }, 15000),
           "Stop did not finish the recording");
    const MediaAsset asset = waitForAssets(app, editor, 1, "the screen recording").mediaAssets.front();
    std::printf("ASSET %d %d %s\n", int(asset.width.value_or(0)), int(asset.height.value_or(0)),
                asset.url.toLocalFile().toUtf8().constData());
    std::fflush(stdout);

    // ---- Closing the sheet while it records keeps the take.
    QTest::mouseClick(record, Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return record->text() == QLatin1String("Stop"); }, 15000),
           "the second recording did not start");
    ensure(QTest::qWaitFor([&] { return sheet->recordingTime() >= 1.0; }, 10000),
           "the second recording did not run");
    QTest::mouseClick(find<QPushButton>(sheet, "screen-recording-close"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return !editor->sheets()->presented(EditorSheets::Sheet::screenRecording); },
                           5000),
           "the close button did not close the sheet");
    std::printf("KEPT %s\n", waitForAssets(app, editor, 2, "the take of the closed sheet")
                                 .mediaAssets.back()
                                 .url.toLocalFile()
                                 .toUtf8()
                                 .constData());
    std::fflush(stdout);

    // ---- The camera, with sound.
    CameraRecordingView* camera = chooseCameraInPicker(editor, openPicker(editor));
    CameraManager* manager = camera->cameraManager();
    auto* cameraRecord = find<QAbstractButton>(camera, "camera-record");
    QTest::mouseClick(cameraRecord, Qt::LeftButton);
    ensure(camera->isCountingDown(), "the camera sheet did not count down");
    ensure(QTest::qWaitFor([&] { return manager->isWriting(); }, 15000),
           "the camera recording did not start");
    ensure(QTest::qWaitFor([&] { return manager->recordingTime() >= 6.0; }, 15000),
           "the camera recording did not run");
    QTest::mouseClick(cameraRecord, Qt::LeftButton);
    std::printf("CAMERA_SHOWN %.3f\n", secondsOf(find<QLabel>(camera, "camera-recording-time")->text()));
    std::fflush(stdout);
    auto* saved = find<QLabel>(camera, "camera-saved-notice");
    ensure(QTest::qWaitFor([&] { return saved->isVisible(); }, 15000), "the camera sheet did not say where");
    reportRect("sheet", camera);
    reportRect("saved", saved);
    reportMissing("camera-saved", camera);
    shot("camera-saved");
    std::printf("SAVED %s\n", saved->text().toUtf8().constData());
    const QString cameraAsset =
        waitForAssets(app, editor, 3, "the camera recording").mediaAssets.back().url.toLocalFile();
    std::printf("CAMERA_SAVED %s\nCAMERA_ASSET %s\n", manager->savedPath().toUtf8().constData(),
                cameraAsset.toUtf8().constData());
    QTest::mouseClick(find<QPushButton>(camera, "camera-recording-close"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return !editor->sheets()->presented(EditorSheets::Sheet::camera); }, 5000),
           "the close button did not close the camera sheet");

    std::printf("ASSETS %d\n", int(app.appStateManager().selectedProject()->mediaAssets.size()));
    std::printf("POSTED %d %d\n", screenPosts, cameraPosts);
    std::fflush(stdout);
    done();
    return 0;
}
