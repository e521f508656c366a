// Shows the editor with a small design in a real window, one element selected, and stops
// for the real-window test's screenshots (see RoadDriver.h): "SHOT editor"; then, in a window as
// wide as the screen, a design of two elements in the middle of the canvas with the media
// library open: "RECT design.<n> …" for each element on screen, "RECT sheet …" for the media
// library, "SHOT media-library".
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvas.h"
#include "canvas/EditorSheets.h"
#include "canvas_views/CanvasElementView.h"
#include "support/RoadDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>

using namespace tavrello;
using namespace tavrello::test::road;

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("TavrelloEditorWindowTest");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QSettings().setValue("gridSize", 20.0);

    AppStateManager appState;
    DesignCanvas editor(appState);
    editor.setWindowTitle("Tavrello Editor");
    editor.resize(1400, 1000);
    editor.show();

    ProjectData data;
    auto add = [&](CanvasElement::ElementType type, QPointF centre, QSizeF size, const QString& name,
                   Color color) {
        CanvasElement e(type, centre, size, name);
        e.color = color;
        data.elements.push_back(e);
        return e.id;
    };
    add(CanvasElement::ElementType::rectangle, {640, 360}, {960, 540}, "Backdrop",
        Color::rgba(0.96, 0.97, 0.98));
    add(CanvasElement::ElementType::ellipse, {360, 300}, {200, 200}, "Sun", Color::rgba(1.0, 0.75, 0.1));
    const QUuid selected = add(CanvasElement::ElementType::rectangle, {760, 420}, {320, 160}, "Card",
                               Color::rgba(0.2, 0.5, 0.9));
    CanvasElement title(CanvasElement::ElementType::text, {640, 160}, {800, 60}, "Title");
    title.text = "Tavrello canvas";
    title.fontSize = 40;
    title.textAlignment = TextAlignment::center;
    title.color = Color::rgba(0.1, 0.1, 0.12);
    data.elements.push_back(title);
    CanvasElement tilted(CanvasElement::ElementType::rectangle, {1000, 260}, {180, 60}, "Tilted");
    tilted.rotation = -12;
    tilted.color = Color::rgba(0.9, 0.3, 0.35);
    data.elements.push_back(tilted);
    editor.controller().applyProjectData(data);
    editor.controller().selectElement(selected);

    ensure(QTest::qWaitForWindowExposed(&editor), "the editor window was not shown");
    shot("editor");

    // The media library opened over a design in the middle of the canvas, as a new project's.
    editor.resize(editor.screen()->availableGeometry().size());
    ProjectData middle;
    CanvasElement heading(CanvasElement::ElementType::text, {560, 300}, {240, 50}, "Heading");
    heading.text = "Heading";
    heading.fontSize = 32;
    heading.color = Color::rgba(0.1, 0.1, 0.12);
    middle.elements.push_back(heading);
    CanvasElement disc(CanvasElement::ElementType::ellipse, {640, 360}, {120, 120}, "Disc");
    disc.color = Color::rgba(0.2, 0.5, 0.9);
    middle.elements.push_back(disc);
    editor.controller().applyProjectData(middle);
    settle();
    QTest::mouseClick(find<QAbstractButton>(&editor, "top-bar-media-library"), Qt::LeftButton);
    QDialog* library = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   library = editor.sheets()->presented(EditorSheets::Sheet::mediaBrowser);
                   return library && library->isVisible();
               },
               5000),
           "the media library did not open");
    reportAtNextShot([&editor] {
        const QWidget* viewport = find<QScrollArea>(&editor, "canvas-scroll-view")->viewport();
        const QRect shown(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        int n = 0;
        for (const CanvasElementView* view : editor.surface()->stackedElementViews()) {
            const QRect part = QRect(view->mapToGlobal(QPoint(0, 0)), view->size()) & shown;
            std::printf("RECT design.%d %d %d %d %d\n", n++, part.x(), part.y(), part.width(), part.height());
        }
    });
    reportRect("sheet", library);
    shot("media-library");
    done();
    return 0;
}
