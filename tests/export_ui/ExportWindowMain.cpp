// The export dialog in a real window for the Xvfb test: an animated rectangle, the save
// panel answered with the path given as the first argument. Prints DIALOG, PROGRESS and
// COMPLETED as the states appear and the window has come to rest; each waits for a line on
// standard input before going on, so that the test can take its screenshot. The export is
// held once at 40 %. With "fail" as the second argument the destination is one that cannot
// be written: no hold, and FAILED instead of PROGRESS and COMPLETED, after RECT lines for
// the dialog and the failure sheet.
#include "ScriptedServices.h"
#include "animation/AnimationController.h"
#include "export_ui/ExportModal.h"
#include "support/RoadDriver.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

using namespace tavrello;

namespace {

// Said on the UI thread once what the state shows is laid out and painted.
void say(const char* word) {
    test::road::settle();
    std::printf("%s\n", word);
    std::fflush(stdout);
}

void waitForLine() {
    std::string line;
    std::getline(std::cin, line);
}

// The real engine, paused once so the progress sheet can be photographed mid-run.
class HeldEngine : public ExportEngine {
public:
    explicit HeldEngine(std::shared_ptr<ExportEngine> engine) : engine_(std::move(engine)) {}
    ExportResult<QUrl> run(const ExportCoordinator::ExportConfiguration& configuration,
                           const ExportCoordinator::ProgressCallback& progress,
                           const std::atomic<bool>* cancel) override {
        // A short export reports its progress in a few bursts: the sheet is held at a
        // fixed point before the real work, so the screenshot is the same every time.
        progress(0.4f);
        QMetaObject::invokeMethod(
            qApp, [] { say("PROGRESS"); }, Qt::QueuedConnection);
        waitForLine();
        return engine_->run(configuration, progress, cancel);
    }

private:
    std::shared_ptr<ExportEngine> engine_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool failing = argc > 2 && QByteArray(argv[2]) == "fail";
    test::ScriptedServices services;
    services.saveAnswers = {{true, QString::fromLocal8Bit(argv[1])}};

    AnimationController controller;
    CanvasElement square(CanvasElement::ElementType::rectangle, QPointF(60, 120), QSizeF(60, 60),
                         QStringLiteral("square"));
    square.color = Color::rgba(0.9, 0.1, 0.1);
    auto position = controller.addTrack<QPointF>(uuidText(square.id) + QStringLiteral("_position"),
                                                 [](const QPointF&) {});
    position->addKeyframe(Keyframe<QPointF>{0.0, QPointF(60, 120), EasingFunction::linear()});
    position->addKeyframe(Keyframe<QPointF>{1.0, QPointF(260, 120), EasingFunction::linear()});

    ExportModal::Inputs inputs;
    inputs.canvasWidth = 320;
    inputs.canvasHeight = 240;
    inputs.timelineLength = 1.0;
    inputs.getAnimationController = [&] { return &controller; };
    inputs.getCanvasElements = [&] { return std::optional<std::vector<CanvasElement>>({square}); };
    inputs.onDismiss = [&] { app.quit(); };
    const ExportProgressView::EngineFactory real = ExportProgressView::coordinatorEngine();
    ExportModal modal(std::move(inputs), &services, nullptr,
                      [real, failing](const ExportProgressView::Inputs& in) -> std::shared_ptr<ExportEngine> {
                          if (failing)
                              return real(in);
                          return std::make_shared<HeldEngine>(real(in));
                      });
    modal.show();
    QObject::connect(&modal, &ExportModal::exportFinished, &app, [&] { app.quit(); });
    QTimer::singleShot(0, &modal, [&] {
        if (!QTest::qWaitForWindowExposed(&modal))
            app.exit(4);
        say("DIALOG");
        waitForLine();
        // 30 fps for one second: the timeline's 60 frames at 60 fps would do too, but the
        // test checks a frame rate it chose.
        modal.findChild<QPushButton*>(QStringLiteral("30fps-preset-button"))->click();
        modal.findChild<QLineEdit*>(QStringLiteral("frames-field"))->setText(QStringLiteral("30"));
        modal.startExport();
        ExportProgressView* view = modal.progressView();
        if (!view)
            app.exit(3);
        QObject::connect(view, &ExportProgressView::stateChanged, view,
                         [view, &modal](ExportProgressView::State state) {
                             if (state == ExportProgressView::State::failed) {
                                 QTimer::singleShot(0, view, [view, &modal] {
                                     test::road::settle();
                                     test::road::reportRect("dialog", &modal);
                                     test::road::reportRect("sheet", view);
                                     say("FAILED");
                                     waitForLine();
                                     view->findChild<QPushButton*>(QStringLiteral("export-close"))->click();
                                 });
                                 return;
                             }
                             if (state != ExportProgressView::State::succeeded)
                                 return;
                             QTimer::singleShot(0, view, [view] {
                                 say("COMPLETED");
                                 waitForLine();
                                 view->findChild<QPushButton*>(QStringLiteral("export-done"))->click();
                             });
                         });
    });
    return app.exec();
}
