#pragma once

// Steps the recording road drivers share: the source picker and the screen recording sheet,
// opened from the editor as a person opens them.

#include "canvas/DesignCanvas.h"
#include "canvas/EditorSheets.h"
#include "document/AppStateManager.h"
#include "recording/CameraRecordingView.h"
#include "recording/ScreenRecordingView.h"
#include "support/AppRoadSteps.h"
#include "support/RoadDriver.h"

#include <QAbstractButton>
#include <QFutureWatcher>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace tavrello::test::road {

// The camera and the microphone, as a user without them names stand-ins in the settings:
// FFmpeg's testsrc2, and the PulseAudio source in TAVRELLO_ROAD_PULSE_SOURCE (else a generated
// sine).
inline void nameStandInCaptureDevices() {
    QSettings settings;
    settings.setValue("cameraInputFormat", "lavfi");
    settings.setValue("cameraInput", "testsrc2=size=320x240:rate=30");
    const QString pulseSource = qEnvironmentVariable("TAVRELLO_ROAD_PULSE_SOURCE");
    settings.setValue("microphoneInputFormat", pulseSource.isEmpty() ? "lavfi" : "pulse");
    settings.setValue("microphoneInput", pulseSource.isEmpty()
                                             ? QStringLiteral("sine=frequency=440:sample_rate=48000")
                                             : pulseSource);
}

// The top bar's camera button: the source picker.
inline QWidget* openRecordingPicker(DesignCanvas* editor) {
    QTest::mouseClick(find<QAbstractButton>(editor, "top-bar-camera"), Qt::LeftButton);
    QWidget* picker = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   picker = editor->sheets()->presented(EditorSheets::Sheet::recordingPicker);
                   return picker && picker->isVisible();
               },
               5000),
           "the camera button did not open the source picker");
    return picker;
}

// Screen in the picker: the screen recording sheet, once it has checked its permission.
inline ScreenRecordingView* chooseScreenInPicker(DesignCanvas* editor, QWidget* picker) {
    QTest::mouseClick(find<QPushButton>(picker, "recording-picker-screen"), Qt::LeftButton);
    ScreenRecordingView* sheet = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   sheet = qobject_cast<ScreenRecordingView*>(
                       editor->sheets()->presented(EditorSheets::Sheet::screenRecording));
                   return sheet && sheet->isVisible() && sheet->hasCheckedPermissions();
               },
               10000),
           "Screen did not open the screen recording sheet");
    return sheet;
}

// Camera in the picker: the camera sheet, once it can record.
inline CameraRecordingView* chooseCameraInPicker(DesignCanvas* editor, QWidget* picker) {
    QTest::mouseClick(find<QPushButton>(picker, "recording-picker-camera"), Qt::LeftButton);
    CameraRecordingView* camera = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   camera = qobject_cast<CameraRecordingView*>(
                       editor->sheets()->presented(EditorSheets::Sheet::camera));
                   return camera && camera->cameraManager() && camera->cameraManager()->canRecord() &&
                          camera->isViewReady();
               },
               15000),
           "Camera did not open a camera sheet ready to record");
    return camera;
}

// Waits until the project holds n media assets and the editor's work on them has ended (it
// has let go of its watchers): a further announcement would have shown by then.
inline const Project& waitForAssets(TavrelloApp& app, DesignCanvas* editor, size_t n, const char* what) {
    AppStateManager& state = app.appStateManager();
    ensure(QTest::qWaitFor(
               [&] {
                   return state.selectedProject() && state.selectedProject()->mediaAssets.size() >= n &&
                          editor->controller().findChildren<QFutureWatcherBase*>().isEmpty();
               },
               20000),
           std::string("the editor did not add ") + what + " to the project");
    static Project project;
    project = *state.selectedProject();
    return project;
}

} // namespace tavrello::test::road
