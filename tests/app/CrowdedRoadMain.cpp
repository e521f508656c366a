// The whole application in a real window opening the largest design the project file limit
// admits, as Open Project opens a chosen file, then a click on its large element.
//
// Protocol (see RoadDriver.h): "IN_FILE n" and "ELEMENTS n" for the elements the file holds and
// the editor shows, "RECT large …" around the large element, "SHOT crowded-open"; after the
// click "SELECTED large" (or "SELECTED other"), "SHOT crowded-selected"; "DONE".
#include "canvas/DesignCanvas.h"
#include "canvas/DesignCanvasController.h"
#include "support/AppRoadSteps.h"
#include "support/LargeProjectFile.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstdio>

using namespace tavrello;
using namespace tavrello::test::road;

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    // Two lines of log for each element read would fill the road's output.
    QLoggingCategory::setFilterRules(QStringLiteral("com.app.Tavrello.*.info=false"));
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1600, 1000));
    DesignCanvas* editor = createProjectFromHome(app, home, "Crowded");

    QTemporaryDir folder;
    const test::LargeProject project =
        test::writeLargestProject(folder.filePath(QStringLiteral("Crowded.quennet")));
    ensure(project.count() > 0, "the project file could not be written");
    std::printf("IN_FILE %d\n", int(project.count()));
    editor->controller().openProject(folder.filePath(QStringLiteral("Crowded.quennet")));
    ensure(QTest::qWaitFor(
               [&] {
                   DesignCanvas* shown = currentEditor(app);
                   return shown && shown->controller().canvasElements().size() == project.count();
               },
               60000),
           "the editor does not show the opened design");
    editor = currentEditor(app);
    std::printf("ELEMENTS %d\n", int(editor->controller().canvasElements().size()));
    auto* canvas = find<CanvasSurface>(editor, "canvas-content");
    const QRectF large = project.frame(project.count() - 1).adjusted(-10, -10, 10, 10);
    // Where the large element and a margin around it lie on the screen.
    const auto sayLarge = [canvas, large] {
        const QRect area(canvas->mapToGlobal(canvas->widgetPointOf(large.topLeft()).toPoint()),
                         canvas->mapToGlobal(canvas->widgetPointOf(large.bottomRight()).toPoint()));
        std::printf("RECT large %d %d %d %d\n", area.x(), area.y(), area.width(), area.height());
        std::fflush(stdout);
    };
    reportAtNextShot(sayLarge);
    shot("crowded-open");

    clickThroughWindow(canvas, canvas->widgetPointOf(project.centres.back()).toPoint());
    const QUuid largeId = project.ids.back();
    (void)QTest::qWaitFor([&] { return editor->controller().selectedElementId() == largeId; }, 10000);
    std::printf("SELECTED %s\n", editor->controller().selectedElementId() == largeId ? "large" : "other");
    reportAtNextShot(sayLarge);
    shot("crowded-selected");
    done();
    return 0;
}
