// Quitting while a take is still being finished: the window waits for it, so the take is saved.
#include "app/AppCommands.h"
#include "app/ProjectLists.h"
#include "app/RootView.h"
#include "app/TavrelloApp.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/DesignCanvas.h"
#include "canvas/EditorSheetState.h"
#include "canvas/EditorSheets.h"
#include "document/AppStateManager.h"
#include "document/MediaMetadataCache.h"
#include "recording/CameraRecordingView.h"
#include "recording/PendingRecordings.h"
#include "recording/RecordingFakes.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

using namespace tavrello;
using namespace tavrello::test;

namespace {

void quitRightAfterATake(bool byQuit) {
    PrivateHome home;
    auto permissions = std::make_shared<FakePermissions>();
    AppStateManager appState;
    TavrelloApp app(appState);
    app.window()->show();

    auto sheet = std::make_unique<CameraRecordingView>(false, false, app.window(), permissions);
    sheet->show();
    WAIT_FOR(sheet->cameraManager() && sheet->cameraManager()->canRecord() && sheet->isViewReady(), 15000);
    sheet->toggleRecording();
    WAIT_FOR(sheet->cameraManager()->recordingTime() >= 0.5, 10000);
    // The sheet goes mid-recording; its take is finished on the capture thread.
    QTest::mouseClick(sheet->findChild<QPushButton*>("camera-recording-close"), Qt::LeftButton);
    sheet.reset();
    ASSERT_EQ(PendingRecordings::count(), 1);

    // Quit at once: closing the window waits, with the busy cursor, until the take is saved.
    std::optional<Qt::CursorShape> cursor;
    QTimer::singleShot(0, [&cursor] {
        if (const QCursor* shown = QApplication::overrideCursor())
            cursor = shown->shape();
    });
    if (byQuit)
        app.commands().action(AppCommands::Command::quit)->trigger();
    else
        app.window()->close();
    const QDir projects(home.documents() + "/Projects");
    const QStringList saved = projects.entryList({"*.mov"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved[0].startsWith("Camera Recording - "));
    EXPECT_GT(MediaMetadataCache::loadDuration(QUrl::fromLocalFile(projects.filePath(saved[0]))).value_or(0),
              0.4);
    EXPECT_EQ(cursor, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(PendingRecordings::count(), 0);
}

} // namespace

// Closing the window and File > Quit take one path: both wait for the take.
TEST(RecordingQuitTest, ClosingTheWindowOrQuittingRightAfterACameraSheetClosedMidRecordingSavesTheTake) {
    for (const bool byQuit : {false, true}) {
        SCOPED_TRACE(byQuit ? "File > Quit" : "closing the window");
        quitRightAfterATake(byQuit);
    }
}

// Closing the window while the camera sheet over the editor records is Stop, then the close: the
// take lands in the media folder and in the project, which is saved with it, and the window goes.
TEST(RecordingQuitTest, ClosingTheWindowDuringATakeKeepsTheTakeInTheSavedProject) {
    PrivateHome home;
    {
        QSettings settings;
        settings.setValue("cameraInputFormat", "lavfi");
        settings.setValue("cameraInput", "testsrc2=size=320x240:rate=30");
    }
    AppStateManager appState;
    TavrelloApp app(appState);
    app.show();
    app.projects().createNewProject("Take on Close", "Design");
    auto* editor = qobject_cast<DesignCanvas*>(app.rootView()->currentWidget());
    ASSERT_TRUE(editor);
    DesignCanvasController& controller = editor->controller();
    controller.setSheetFlag(&EditorSheetState::recordingIncludeMicrophone, false);
    controller.setSheetFlag(&EditorSheetState::recordingCountdown, false);
    controller.setSheetFlag(&EditorSheetState::showCameraView, true);
    QPointer<CameraRecordingView> sheet =
        qobject_cast<CameraRecordingView*>(editor->sheets()->presented(EditorSheets::Sheet::camera));
    ASSERT_TRUE(sheet);
    WAIT_FOR(sheet->cameraManager() && sheet->cameraManager()->canRecord() && sheet->isViewReady(), 15000);
    sheet->toggleRecording();
    WAIT_FOR(sheet->cameraManager()->recordingTime() >= 0.5, 10000);
    const QString projectFile = *DesignCanvasController::projectFileURL(*appState.selectedProject());

    app.window()->close();
    EXPECT_FALSE(app.window()->isVisible());
    EXPECT_EQ(PendingRecordings::count(), 0);
    const QDir media(home.documents() + "/Projects");
    const QStringList takes = media.entryList({"*.mov"}, QDir::Files);
    ASSERT_EQ(takes.size(), 1);
    EXPECT_GT(MediaMetadataCache::loadDuration(QUrl::fromLocalFile(media.filePath(takes[0]))).value_or(0),
              0.4);
    EXPECT_TRUE(readAll(projectFile).contains(takes[0].toUtf8()))
        << "the saved project does not hold the take";
}
