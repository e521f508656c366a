// Shows the editor with a small design in a real window, one element selected, and stops
// once for the real-window test's screenshot (see RoadDriver.h): "SHOT editor".
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvas.h"
#include "support/RoadDriver.h"

#include <QApplication>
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
    done();
    return 0;
}
