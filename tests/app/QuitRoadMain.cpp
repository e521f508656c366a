// The whole application in a real X window, quit while its project cannot be saved and closed by
// the desktop during a take. A new project's first rectangle is saved; then every file write of
// the process stops short, as on a full disk, and a second rectangle is drawn. Ctrl+Q asks one
// question over the editor ("SHOT quit-alert"); Cancel keeps the window and the rectangle
// ("SHOT after-cancel"). The desktop's close (the title bar's button, sent through the X server)
// asks the same ("SHOT close-alert"), and Cancel keeps it all again. With room on the disk
// again, the camera records from the source picker, and the desktop's close during the take
// stops and keeps it, saves the project with it and closes the window.
//
// Reports: "BUTTONS <texts, | between>" for each question, "KEPT <window shown> <second
// rectangle shown> <unsaved>" after each Cancel (1 for yes), "ALERTS <n>" (message boxes shown
// in all), "PROJECT <path>" (the project's file), "TAKE <path>" (the take as the project holds
// it), "ASSETS <n>".
#include "canvas/DesignCanvas.h"
#include "canvas/EditorSheets.h"
#include "document/AppStateManager.h"
#include "recording/CameraManager.h"
#include "recording/CameraRecordingView.h"
#include "recording/RecordingRoadSteps.h"
#include "support/AppRoadSteps.h"
#include "support/DesktopClose.h"
#include "support/FileSizeLimit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>

using namespace tavrello;
using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

// Counts the message boxes that show, whatever they say.
class AlertCounter : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            ++shown;
        return false;
    }
};

// Answers the next question about unsaved changes with Cancel, after a stop that shows it over
// the window; `answered` is set once it has been.
void cancelNextQuestion(const char* stop, bool* answered) {
    answerNextDialog<QMessageBox>([stop, answered](QMessageBox* box) {
        QStringList texts;
        for (QAbstractButton* button : box->buttons())
            texts << button->text();
        std::printf("BUTTONS %s\n", texts.join(QLatin1Char('|')).toUtf8().constData());
        std::fflush(stdout);
        auto* cancel = find<QPushButton>(box, "save-elsewhere-cancel");
        reportRect("alert", box);
        shot(stop);
        QTest::mouseClick(cancel, Qt::LeftButton);
        *answered = true;
    });
}

void reportKept(TavrelloApp& app, DesignCanvas* editor, const QUuid& second) {
    const std::vector<CanvasElement>& shown = editor->controller().canvasElements();
    const bool held =
        std::any_of(shown.begin(), shown.end(), [&](const CanvasElement& e) { return e.id == second; });
    std::printf("KEPT %d %d %d\n", int(app.window()->isVisible() && currentEditor(app) == editor), int(held),
                int(app.appStateManager().hasUnsavedChanges()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    nameStandInCaptureDevices();
    AlertCounter alerts;
    qapp.installEventFilter(&alerts);
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1400, 1000));
    DesignCanvas* editor = createProjectFromHome(app, home, "Full Disk");
    AppStateManager& state = app.appStateManager();

    drawRectangleWithTheTool(editor, QSizeF(200, 120));
    ensure(QTest::qWaitFor([&] { return !state.hasUnsavedChanges(); }, 15000),
           "the first rectangle was not saved");
    const QString projectFile = editor->controller().documentManager().projectURL().toLocalFile();

    // ---- The disk is full: Ctrl+Q asks once, and Cancel keeps everything.
    FileSizeLimit full(64);
    ensure(full.isSet(), "no file size limit could be set");
    const QUuid second = drawRectangleWithTheTool(editor, QSizeF(160, 160)).id;
    ensure(state.hasUnsavedChanges(), "the second rectangle is not an unsaved change");
    bool answered = false;
    cancelNextQuestion("quit-alert", &answered);
    typeKey(editor, Qt::Key_Q, Qt::ControlModifier);
    ensure(answered, "Ctrl+Q did not ask what to do with the unsaved change");
    reportKept(app, editor, second);
    reportRect("canvas", find<QWidget>(editor, "canvas-content"));
    shot("after-cancel");

    // ---- The desktop's close asks the same.
    answered = false;
    cancelNextQuestion("close-alert", &answered);
    ensure(askToCloseAsTheDesktopDoes(app.window()), "the close could not be sent");
    ensure(QTest::qWaitFor([&] { return answered; }, 15000), "the desktop's close did not ask what to do");
    settle();
    reportKept(app, editor, second);

    // ---- Room again: the desktop's close during a take keeps the take and closes the window.
    full.lift();
    QWidget* picker = openRecordingPicker(editor);
    auto* countdown = find<QCheckBox>(picker, "recording-picker-countdown");
    if (countdown->isChecked())
        QTest::mouseClick(countdown, Qt::LeftButton);
    CameraRecordingView* camera = chooseCameraInPicker(editor, picker);
    CameraManager* manager = camera->cameraManager();
    QTest::mouseClick(find<QAbstractButton>(camera, "camera-record"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return manager->isWriting() && manager->recordingTime() >= 1.0; }, 15000),
           "the camera recording did not run");
    ensure(askToCloseAsTheDesktopDoes(app.window()), "the close could not be sent");
    ensure(QTest::qWaitFor([&] { return !app.window()->isVisible(); }, 30000),
           "the desktop's close during a take left the window open");
    const Project project = *state.selectedProject();
    std::printf("PROJECT %s\n", projectFile.toUtf8().constData());
    std::printf("ASSETS %d\n", int(project.mediaAssets.size()));
    if (!project.mediaAssets.empty())
        std::printf("TAKE %s\n", project.mediaAssets.back().url.toLocalFile().toUtf8().constData());
    std::printf("ALERTS %d\n", alerts.shown);
    std::fflush(stdout);
    done();
    return 0;
}
