// Opening a large design in the whole editor (canvas, inspector, timeline), once, as a program
// of its own: timed from outside, beside another build of it, for the whole time and the
// peak memory of the open.
//   canvas_open_design_bench [ELEMENTS]
// writes a design of ELEMENTS small rectangles (all the project file limit admits when not
// given, some 87,000) in a temporary folder, opens it as Open Project does, waits until the
// editor has shown it, and prints the milliseconds the open took and the longest the event
// loop went without a turn meanwhile. It exits with status 1 when the design did not open whole.
#include "EditorFixture.h"
#include "support/EventLoopWait.h"
#include "support/LargeProjectFile.h"

#include "WidgetBench.h"

#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace tavrello;

int main(int argc, char** argv) {
    WidgetBenchApplication app(argc, argv);
    const long wanted = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    test::EditorSurroundings around;
    const QString path = around.home.documents() + QStringLiteral("/Crowded.quennet");
    QDir().mkpath(around.home.documents());
    const test::LargeProject project =
        wanted > 0 ? test::writeLargeProject(path, std::size_t(wanted)) : test::writeLargestProject(path);
    if (project.count() == 0) {
        std::fprintf(stderr, "the project file could not be written\n");
        return 1;
    }
    auto editor = std::make_unique<DesignCanvas>(around.appState, around.scheduler, around.dialogs);
    editor->resize(1600, 1200);
    editor->show();
    QCoreApplication::processEvents();
    DesignCanvasController& c = editor->controller();

    qint64 openMs = 0;
    const qint64 longest = test::longestWait([&] {
        QElapsedTimer open;
        open.start();
        c.openProject(path);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        openMs = open.elapsed();
    });
    if (c.canvasElements().size() != project.count() || !around.dialogs->alerts.isEmpty()) {
        std::fprintf(stderr, "the project did not open\n");
        return 1;
    }
    std::printf("elements %zu open_ms %lld longest_wait_ms %lld\n", project.count(), (long long)openMs,
                (long long)longest);
    return 0;
}
