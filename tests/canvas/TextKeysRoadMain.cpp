// Shows the editor with two texts in a real window and drives it with the X server's own
// pointer and keyboard (XTEST), as a person would, stopping for the real-window test's
// screenshots (see RoadDriver.h):
//   "SHOT clicked": one click on the title; "SHOT space": then the space bar;
//   "SHOT deleted": then Delete; "SHOT typing": a double click on the caption and a letter
//   typed; "SHOT edited": then Return.
// "RECT title|caption …" place the texts; "WORDS <stop> <words…>" say the title's words as
// stored at a stop ("GONE" once it is deleted) and "TYPING <stop> 0|1" whether the keyboard is
// in the words; "EDITED <words…>" the caption's words after Return.
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvas.h"
#include "canvas_views/CanvasElementView.h"
#include "support/RealPointer.h"
#include "support/RoadDriver.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

using namespace tavrello;
using namespace tavrello::test::road;

namespace {

CanvasElement text(QPointF centre, QSizeF size, const QString& name, const QString& words) {
    CanvasElement e(CanvasElement::ElementType::text, centre, size, name);
    e.text = words;
    e.fontSize = 40;
    e.textAlignment = TextAlignment::center;
    e.color = Color::rgba(0.1, 0.1, 0.12);
    return e;
}

} // namespace

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("TavrelloTextKeysRoad");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());

    AppStateManager appState;
    DesignCanvas editor(appState);
    editor.setWindowTitle("Tavrello Editor");
    editor.resize(1400, 1000);
    editor.show();
    DesignCanvasController& c = editor.controller();
    const CanvasElement title = text({640, 160}, {800, 60}, "Title", "Tavrello canvas");
    const CanvasElement caption = text({640, 420}, {500, 60}, "Caption", "Edit");
    ProjectData data;
    data.elements = {title, caption};
    c.applyProjectData(data);
    ensure(QTest::qWaitForWindowExposed(&editor), "the editor window was not shown");

    RealPointer pointer;
    RealKeyboard keyboard;
    ensure(pointer.ok() && keyboard.ok(), "no XTEST pointer or keyboard on this display");
    keyboard.focus(editor.winId());
    ensure(QTest::qWaitFor([&] { return QApplication::activeWindow() == &editor; }, 5000),
           "the editor window did not take the keyboard");
    settle();

    const auto centreOf = [&](const QUuid& id) {
        const CanvasElementView* view = editor.surface()->elementView(id);
        ensure(view, "an element has no view");
        return view->mapToGlobal(view->rect().center());
    };
    const auto click = [&](QPoint at) {
        pointer.moveTo(at.x(), at.y());
        pointer.press(true);
        pointer.press(false);
    };
    const auto sayWords = [&](const char* stop) {
        const CanvasElement* e = c.element(title.id);
        std::printf("WORDS %s %s\nTYPING %s %d\n", stop, e ? e->text.toUtf8().constData() : "GONE", stop,
                    int(c.isTypingText()));
        std::fflush(stdout);
    };
    // Keys sent, and their releases seen by the application.
    const auto keys = [&](std::initializer_list<const char*> names, int releases) {
        const KeyReleases seen;
        keyboard.chord(names);
        ensure(QTest::qWaitFor([&] { return seen.count >= releases; }, 5000), "the keys never arrived");
        QCoreApplication::processEvents();
    };

    // ---- One click on the title: selected, the keyboard stays with the canvas ----
    click(centreOf(title.id));
    ensure(QTest::qWaitFor([&] { return c.selectedElementId() == title.id; }, 5000),
           "a click did not select the title");
    reportRect("title", editor.surface()->elementView(title.id));
    sayWords("clicked");
    shot("clicked");

    // ---- The space bar: the canvas's hand, never the title's words ----
    keys({"space"}, 1);
    reportRect("title", editor.surface()->elementView(title.id));
    sayWords("space");
    shot("space");

    // ---- Delete: the selected title is deleted ----
    keys({"Delete"}, 1);
    sayWords("deleted");
    shot("deleted");

    // ---- A double click on the caption: its words take the keyboard, the caret at the end ----
    const QPoint at = centreOf(caption.id);
    pointer.moveTo(at.x(), at.y());
    for (int i = 0; i < 2; ++i) {
        pointer.press(true);
        pointer.press(false);
    }
    ensure(QTest::qWaitFor([&] { return c.isTypingText(); }, 5000),
           "a double click did not start editing the caption");
    keys({"s"}, 1);
    reportRect("caption", editor.surface()->elementView(caption.id));
    shot("typing");
    keys({"Return"}, 1);
    ensure(QTest::qWaitFor([&] { return !c.isTypingText(); }, 5000), "Return did not end the editing");
    std::printf("EDITED %s\n", c.element(caption.id)->text.toUtf8().constData());
    reportRect("caption", editor.surface()->elementView(caption.id));
    shot("edited");
    done();
    return 0;
}
