// The whole application in a real X window, handed media paths that are named pipes: a
// project whose picture and video are pipes is opened as Open Project opens a chosen file,
// a screen recording that is a pipe arrives, and the window is closed. The program ends by
// itself only when no reader waits in a pipe: quitting waits for the worker threads.
//
// Protocol (see RoadDriver.h): "SHOT pipes-open" with the opened project on screen,
// "ELEMENTS n" for the elements the editor shows, "DONE" before the window closes.
#include "canvas/DesignCanvas.h"
#include "canvas/DesignCanvasController.h"
#include "document/NotificationHub.h"
#include "document/ProjectData.h"
#include "support/AppRoadSteps.h"
#include "support/Fifo.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace tavrello;
using namespace tavrello::test::road;

namespace {

CanvasElement mediaElement(CanvasElement::ElementType type, const QString& path, QPointF position,
                           const char* name) {
    CanvasElement element(type, position, QSizeF(320, 240), QString::fromLatin1(name));
    element.assetURL = QUrl::fromLocalFile(path);
    return element;
}

} // namespace

int main(int argc, char** argv) {
    watchQtWarnings();
    // The pipes outlive the application: their clean-up lets waiting readers go, which must
    // not happen before the application has ended on its own.
    QTemporaryDir media;
    const test::Fifo picture(media.filePath(QStringLiteral("picture.png")));
    const test::Fifo clip(media.filePath(QStringLiteral("clip.mp4")));
    if (!picture.isMade() || !clip.isMade()) {
        std::printf("FAIL no named pipes could be made\n");
        return 1;
    }

    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1400, 1000));
    DesignCanvas* editor = createProjectFromHome(app, home, "Pipes");

    ProjectData data;
    data.canvasWidth = 1280;
    data.canvasHeight = 720;
    data.elements = {mediaElement(CanvasElement::ElementType::image, picture.path(), {300, 300}, "Picture"),
                     mediaElement(CanvasElement::ElementType::video, clip.path(), {800, 400}, "Clip")};
    const QString projectFile = media.filePath(QStringLiteral("Pipes on disk.quennet"));
    {
        QFile file(projectFile);
        ensure(file.open(QIODevice::WriteOnly) && file.write(data.encode(ProjectData::Format::pretty)) > 0,
               "the project file could not be written");
    }
    editor->controller().openProject(projectFile);
    ensure(QTest::qWaitFor(
               [&] {
                   DesignCanvas* shown = currentEditor(app);
                   return shown && shown->controller().canvasElements().size() == 2;
               },
               10000),
           "the opened project's two elements are not shown");
    NotificationHub::defaultHub().post(
        QString::fromLatin1(DesignCanvasController::newScreenRecordingNotification),
        {{QStringLiteral("url"), QUrl::fromLocalFile(clip.path())}});
    std::printf("ELEMENTS %d\n", int(currentEditor(app)->controller().canvasElements().size()));
    shot("pipes-open");
    done();

    // Closed as a person closes it; on return the application object goes, then
    // QApplication, which waits for every worker thread.
    app.window()->close();
    return 0;
}
