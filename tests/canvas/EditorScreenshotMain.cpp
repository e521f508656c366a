// The application in a real X window, for screenshots of the editor with the properties
// inspector open on a text element and on a video element: a new project from the home
// screen, a text element placed with the text tool, the clip named by $TAVRELLO_ROAD_CLIP
// dropped onto the canvas as a file, then each selected by a click on the canvas.
//
// Reports (see RoadDriver.h): "ELEMENT <kind> <uuid>" for each new element; at each stop
// "RECT inspector", "RECT inspector-header", "RECT element" (the selected element's view)
// and "INSPECTOR <kind label> <sections shown>"; "FRAME w h" once the video shows its
// first decoded frame.
#include "canvas/CanvasSurface.h"
#include "canvas_views/CanvasElementView.h"
#include "canvas_views/VideoFrameView.h"
#include "support/AppRoadSteps.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <cstdio>

using namespace tavrello;
using namespace tavrello::test::road;

namespace {

// A file dragged from a file manager and dropped at a point of the canvas surface.
void dropFile(QWidget* surface, const QString& path, QPoint at) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &enter);
    ensure(enter.isAccepted(), "the canvas refused to take the dragged clip");
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &drop);
}

const CanvasElement& newest(DesignCanvas* editor) {
    return editor->controller().canvasElements().back();
}

// Clicks the element on the canvas (scrolled into view first) and waits for its selection;
// then reports the inspector and the element's view for the stop.
void selectOnCanvas(DesignCanvas* editor, CanvasSurface* surface, const QUuid& id, const char* what) {
    const CanvasElement* element = editor->controller().element(id);
    ensure(element, std::string("no ") + what + " element");
    const QPointF centre = surface->widgetPointOf(element->position);
    if (auto* scroll = editor->findChild<QScrollArea*>("canvas-scroll-view"))
        scroll->ensureVisible(int(centre.x()), int(centre.y()), 200, 150);
    settle();
    clickThroughWindow(surface, centre.toPoint());
    ensure(QTest::qWaitFor([&] { return editor->controller().selectedElementId() == id; }, 3000),
           std::string("clicking the ") + what + " element did not select it");
    QWidget* inspector = find<QWidget>(editor, "inspector-view");
    ensure(QTest::qWaitFor([&] { return inspector->isVisible(); }, 3000), "the inspector is not shown");
    settle();
    reportRect("inspector", inspector);
    reportRect("inspector-header", find<QWidget>(inspector, "inspector-header"));
    reportRect("element", surface->elementView(id));
    QString kind;
    const auto labels = inspector->findChildren<QLabel*>();
    for (QLabel* label : labels)
        if (label->isVisible() && (label->text() == "Text" || label->text() == "Video"))
            kind = label->text();
    QStringList sections;
    for (QLabel* label : labels)
        if (label->isVisible() &&
            (label->text() == "Text Content" || label->text() == "Font Size" || label->text() == "Position" ||
             label->text() == "Size" || label->text() == "Color"))
            sections << QString(label->text()).remove(' ');
    std::printf("INSPECTOR %s %s\n", kind.isEmpty() ? "-" : kind.toUtf8().constData(),
                sections.join(' ').toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    const QString clip = qEnvironmentVariable("TAVRELLO_ROAD_CLIP");
    ensure(!clip.isEmpty(), "no clip given");
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1400, 1000));
    DesignCanvas* editor = createProjectFromHome(app, home, "Inspector Shots");
    auto* surface = editor->findChild<CanvasSurface*>();
    ensure(surface, "the editor has no canvas surface");

    // A text element, placed with the text tool in a free part of the canvas.
    std::size_t count = editor->controller().canvasElements().size();
    QTest::mouseClick(find<QAbstractButton>(editor, "tool-text"), Qt::LeftButton);
    clickThroughWindow(surface, surface->widgetPointOf(QPointF(220, 120)).toPoint());
    ensure(QTest::qWaitFor([&] { return editor->controller().canvasElements().size() == count + 1; }, 3000),
           "the text tool made no element");
    const CanvasElement text = newest(editor);
    ensure(text.type == CanvasElement::ElementType::text, "the new element is not a text");
    std::printf("ELEMENT text %s\n", uuidText(text.id).toUtf8().constData());

    // The clip dropped onto the canvas as a file.
    count = editor->controller().canvasElements().size();
    dropFile(surface, clip, surface->widgetPointOf(QPointF(420, 260)).toPoint());
    ensure(QTest::qWaitFor([&] { return editor->controller().canvasElements().size() == count + 1; }, 3000),
           "the dropped clip made no element");
    const CanvasElement video = newest(editor);
    ensure(video.type == CanvasElement::ElementType::video, "the dropped clip is not a video element");
    std::printf("ELEMENT video %s\n", uuidText(video.id).toUtf8().constData());

    // The clip's first frame decoded and shown by the element.
    CanvasElementView* videoView = surface->elementView(video.id);
    ensure(videoView, "the video element has no view");
    VideoFrameView* frameView = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   frameView = videoView->findChild<VideoFrameView*>();
                   return frameView && !frameView->frameProvider()->currentFrame().isNull();
               },
               10000),
           "the video element shows no frame");
    const QImage frame = frameView->frameProvider()->currentFrame();
    std::printf("FRAME %d %d\n", frame.width(), frame.height());

    // Each selected with the select tool, the inspector open on it.
    QTest::mouseClick(find<QAbstractButton>(editor, "tool-select-and-move"), Qt::LeftButton);
    if (!editor->controller().isInspectorVisible())
        QTest::mouseClick(find<QAbstractButton>(editor, "inspector-toggle-button"), Qt::LeftButton);
    selectOnCanvas(editor, surface, text.id, "text");
    shot("inspector-text");
    selectOnCanvas(editor, surface, video.id, "video");
    shot("inspector-video");
    done();
    return 0;
}
