// The whole application in a real X window records its own screen: from a new project's
// editor, the top bar's camera button opens the source picker ("SHOT picker"), "Screen" opens
// the screen recording sheet ("SHOT screen-sheet"), Record runs for about 1.5 s
// ("SHOT screen-recording" while it runs) and Stop hands the movie to the editor, which
// imports it as media of the project.
// Reports: "POSTED <n>" (announcements of finished screen recordings), "ASSET <width> <height>
// <path>" (the imported media), "ASSETS <n>" (how many the project holds once the import has
// ended), "MISSING <stop> <widget>: …" for characters no font draws.
#include "canvas/DesignCanvas.h"
#include "canvas/EditorSheets.h"
#include "document/AppStateManager.h"
#include "document/NotificationHub.h"
#include "recording/RecordingPickerSheet.h"
#include "recording/ScreenRecordingView.h"
#include "support/AppRoadSteps.h"
#include "support/GlyphCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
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

} // namespace

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1200, 800));
    DesignCanvas* editor = createProjectFromHome(app, home, "Recording Road");

    int posted = 0;
    QObject::connect(&NotificationHub::defaultHub(), &NotificationHub::posted,
                     [&posted](const QString& name, const QVariantMap&) {
                         posted += name == QLatin1String("NewScreenRecordingAvailable");
                     });

    QTest::mouseClick(find<QAbstractButton>(editor, "top-bar-camera"), Qt::LeftButton);
    QWidget* picker = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   picker = editor->sheets()->presented(EditorSheets::Sheet::recordingPicker);
                   return picker && picker->isVisible();
               },
               5000),
           "the camera button did not open the source picker");
    reportRect("sheet", picker);
    reportMissing("picker", picker);
    shot("picker");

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
    ensure(sheet->isAuthorized(), "the X display was not allowed for capture");
    reportRect("sheet", sheet);
    reportMissing("screen-sheet", sheet);
    shot("screen-sheet");

    auto* record = find<QPushButton>(sheet, "screen-recording-record");
    QTest::mouseClick(record, Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return record->text() == QLatin1String("Stop"); }, 10000),
           "Record did not start a recording");
    // The movie begins once the capture is open and its encoder set up, a moment after the
    // button says Stop (longer on a busy machine): the recording's length counts from then.
    ensure(QTest::qWaitFor([&] { return sheet->recorder().engine().isRecording(); }, 10000),
           "the movie's writing did not begin");
    QElapsedTimer running;
    running.start();
    reportRect("sheet", sheet);
    shot("screen-recording");
    ensure(QTest::qWaitFor([&] { return running.elapsed() >= 1500; }, 5000), "the recording did not run");
    // How long the recording really ran (a loaded machine stretches the screenshot stop).
    std::printf("RECORDED %lld\n", static_cast<long long>(running.elapsed()));
    QTest::mouseClick(record, Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return record->text() == QLatin1String("Record"); }, 15000),
           "Stop did not finish the recording");

    AppStateManager& state = app.appStateManager();
    ensure(
        QTest::qWaitFor(
            [&] { return state.selectedProject() && !state.selectedProject()->mediaAssets.empty(); }, 15000),
        "the editor did not import the recording");
    // The import has ended once the editor has let go of the watchers of its readings; a second
    // announcement would have added a second asset by then.
    ensure(QTest::qWaitFor([&] { return editor->controller().findChildren<QFutureWatcherBase*>().isEmpty(); },
                           15000),
           "the editor's readings of the recording did not end");
    std::printf("ASSETS %d\n", int(state.selectedProject()->mediaAssets.size()));
    const MediaAsset asset = state.selectedProject()->mediaAssets.front();
    std::printf("POSTED %d\n", posted);
    std::printf("ASSET %d %d %s\n", int(asset.width.value_or(0)), int(asset.height.value_or(0)),
                asset.url.toLocalFile().toUtf8().constData());
    std::fflush(stdout);
    QTest::mouseClick(find<QPushButton>(sheet, "screen-recording-close"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return !editor->sheets()->presented(EditorSheets::Sheet::screenRecording); },
                           5000),
           "the close button did not close the sheet");
    done();
    return 0;
}
