// The whole application in a real X window, driven along the road of what the user makes:
// a new project; a rectangle and a text drawn with the tools; colour, opacity, rotation and
// width of the rectangle and the text's font size changed in the inspector; another element
// selected and the first again; every change undone and redone; size, colour, opacity and
// rotation keyframes of the rectangle and a font-size keyframe of the text added at 1 s from
// the timeline; saved; the ruler clicked at 0.5 s while the text is selected, the rectangle
// selected again and saved again; the size's easing at 0 chosen in the keyframe inspector
// with the playhead at 0.5 s and left to the auto-save; saved, closed, reopened from its
// tile; exported as a PNG sequence and as an H.264 movie at 2 frames per second; the canvas
// shown at 0, 0.5 and 1 s.
//
// Protocol (see RoadDriver.h): "SHOT canvas-<i>" for the canvas at frame i's time, with
// "CANVAS x y scale" (where canvas point 0,0 lies on the screen and how many pixels a canvas
// point takes) and "RECT viewport …" before it; "RECT_ID uuid" and "TEXT_ID uuid";
// "EDITED …", "UNDONE …", "REDONE …", "HALFWAY …", "RESELECTED …", "LINEAR …", "EASED …" and
// "REOPENED …" give the values the editor held; "KEYFRAMED path", "RESELECTED_FILE path" and
// "AUTOSAVED path" are copies of the project file at those stops; "FILE path", "FRAMES
// folder" and "MOVIE path" where the results are.
#include "app/RootView.h"
#include "app/TavrelloApp.h"
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvas.h"
#include "canvas_views/ColorWell.h"
#include "canvas_views/InspectorView.h"
#include "canvas_views/NumericStepper.h"
#include "canvas_views/PercentageStepper.h"
#include "export_ui/ExportModal.h"
#include "home/HomeView.h"
#include "home/ProjectCard.h"
#include "home/ProjectGrid.h"
#include "recording/PendingRecordings.h"
#include "support/AppRoadSteps.h"
#include "timeline/AddKeyframeSheet.h"
#include "timeline/AnimationTimelineView.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/PropertyInspectorView.h"
#include "timeline/TimelineViewPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

using namespace tavrello;
using namespace tavrello::test::road;

namespace {

void pickColorInNextDialog(QColor colour) {
    answerNextDialog<QColorDialog>([colour](QColorDialog* d) {
        d->setCurrentColor(colour);
        d->accept();
    });
}

void typeInto(QLineEdit* field, const QString& text, Qt::Key confirm = Qt::Key_Return) {
    field->setFocus();
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, confirm);
}

struct Road {
    TavrelloApp& app;
    DesignCanvas* editor = nullptr;

    DesignCanvasController& controller() { return editor->controller(); }
    CanvasSurface* surface() { return find<CanvasSurface>(editor, "canvas-content"); }
    const InspectorView::Controls& inspector() { return editor->findChild<InspectorView*>()->controls(); }

    QPoint onSurface(QPointF canvasPoint) { return surface()->widgetPointOf(canvasPoint).toPoint(); }

    void clickElement(const QUuid& id) {
        const CanvasElement* e = controller().element(id);
        ensure(e, "no element to click");
        clickThroughWindow(surface(), onSurface(e->position));
        ensure(QTest::qWaitFor([&] { return controller().selectedElementId() == id; }, 3000),
               "clicking " + e->displayName.toStdString() + " did not select it");
    }

    void keyOnCanvas(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        editor->window()->activateWindow();
        surface()->setFocus();
        // A selected text is being edited: its field on the canvas holds the keyboard then.
        ensure(QTest::qWaitFor(
                   [&] {
                       QWidget* focus = QApplication::focusWidget();
                       return focus && (focus == surface() || surface()->isAncestorOf(focus));
                   },
                   3000),
               "the canvas does not take the focus");
        typeKey(surface(), key, modifiers);
    }

    void report(const char* key, const QUuid& rect, const QUuid& text) {
        const CanvasElement* r = controller().element(rect);
        const CanvasElement* t = controller().element(text);
        ensure(r && t, std::string("an element is missing at ") + key);
        std::printf("%s %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", key, r->opacity, r->rotation,
                    r->size.width(), r->color.red, r->color.green, r->color.blue, t->fontSize,
                    r->size.height());
        std::fflush(stdout);
    }

    TimelineViewPanel* panel() { return find<TimelineViewPanel>(editor, "timeline-panel"); }

    void waitForKeyframeEditor(const QUuid& id) {
        ensure(QTest::qWaitFor(
                   [&] {
                       TimelineViewPanel* p = panel();
                       return p->selectedElement() && p->selectedElement()->id == id &&
                              p->keyframeEditorView() && p->keyframeEditor().selectedProperty();
                   },
                   5000),
               "the timeline does not show the selected element's keyframes");
    }

    // A row of the keyframe editor's property list, clicked.
    void pickProperty(const QString& propertyName) {
        KeyframeEditorView* view = panel()->keyframeEditorView();
        auto* list = find<QListWidget>(view, "keyframe-property-list");
        QListWidgetItem* row = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (const QString t = list->item(i)->text();
                t == propertyName || t.startsWith(propertyName + ' '))
                row = list->item(i);
        ensure(row, "the property list has no " + propertyName.toStdString());
        list->scrollToItem(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(row).center());
        ensure(QTest::qWaitFor(
                   [&] {
                       auto p = panel()->keyframeEditor().selectedProperty();
                       return p && p->name == propertyName;
                   },
                   3000),
               "clicking the row did not pick " + propertyName.toStdString());
        // The property's timeline and inspector are shown on the next turns.
        settle();
    }

    // From the keyframe editor's property list and its Add Keyframe button at the playhead.
    AddKeyframeSheet* openAddSheet(const QString& propertyName) {
        pickProperty(propertyName);
        KeyframeEditorView* view = panel()->keyframeEditorView();
        QTest::mouseClick(find<QAbstractButton>(view, "add-keyframe-button"), Qt::LeftButton);
        ensure(QTest::qWaitFor([&] { return view->openSheet() && view->openSheet()->isVisible(); }, 3000),
               "Add Keyframe did not open the sheet");
        return view->openSheet();
    }

    void confirmSheet(AddKeyframeSheet* sheet) {
        KeyframeEditorView* view = panel()->keyframeEditorView();
        QTest::mouseClick(find<QPushButton>(sheet, "sheet-confirm"), Qt::LeftButton);
        ensure(QTest::qWaitFor([&] { return !view->openSheet(); }, 3000), "the keyframe sheet did not close");
    }

    // The picked property's timeline.
    AnimationTimelineView* propertyTimeline() {
        AnimationTimelineView* timeline = panel()->keyframeEditorView()->timelineView();
        ensure(timeline && timeline->isVisible(), "no property timeline is shown");
        return timeline;
    }

    // A click on a point of a widget of the timeline, scrolled into view first; what lies on
    // top there takes it, as a pointer's click.
    void clickInTimeline(QWidget* widget, QPoint at, const char* what) {
        find<QScrollArea>(panel(), "timeline-editor-area")->ensureWidgetVisible(widget, 0, 0);
        settle();
        ensure(QApplication::widgetAt(widget->mapToGlobal(at)) == widget,
               std::string("the ") + what + " is not in view where it is clicked");
        clickThroughWindow(widget, at);
    }

    // A click on the ruler of the picked property's timeline at the time.
    void clickRuler(double time) {
        TimelineRuler* ruler = propertyTimeline()->ruler();
        clickInTimeline(ruler, QPoint(int(std::lround(ruler->mapping().x(time))), ruler->height() / 2),
                        "ruler");
        AnimationController& clock = controller().animationController();
        ensure(QTest::qWaitFor([&] { return std::abs(clock.currentTime() - time) < 1e-9; }, 3000),
               "the ruler click did not put the playhead at " + std::to_string(time) + " s (it stands at " +
                   std::to_string(clock.currentTime()) + " s)");
        settle();
    }

    // A click on the picked property's keyframe at the time, in its lane.
    void clickKeyframe(double time) {
        KeyframeTimelineView* lane = propertyTimeline()->lane();
        clickInTimeline(lane, QPoint(int(std::lround(lane->mapping().x(time))), lane->height() / 2),
                        "keyframe lane");
        ensure(
            QTest::qWaitFor([&] { return panel()->keyframeEditor().selectedKeyframeTime() == time; }, 3000),
            "clicking the keyframe did not select it");
        settle();
    }

    QString projectFile() {
        const QString file = controller().documentManager().projectURL().toLocalFile();
        ensure(!file.isEmpty(), "the project has no file");
        return file;
    }

    // Control-S, until the file is written again.
    void saveNow() {
        const QString file = projectFile();
        const QDateTime before = QFileInfo(file).lastModified();
        keyOnCanvas(Qt::Key_S, Qt::ControlModifier);
        ensure(QTest::qWaitFor([&] { return QFileInfo(file).lastModified() > before; }, 5000),
               "Control-S did not write the file");
        ensure(QTest::qWaitFor([&] { return !controller().documentManager().hasUnsavedChanges(); }, 5000),
               "Control-S left unsaved changes");
    }

    // A copy of the project file as it is now, reported under the key.
    void keepFileCopy(const char* key) {
        const QString copy =
            QDir::homePath() + QStringLiteral("/") + QString::fromLatin1(key) + QStringLiteral(".quennet");
        QFile::remove(copy);
        ensure(QFile::copy(projectFile(), copy), std::string("could not copy the project file at ") + key);
        std::printf("%s %s\n", key, copy.toUtf8().constData());
        std::fflush(stdout);
    }

    void seek(double time) {
        AnimationController& clock = controller().animationController();
        clock.seek(time);
        ensure(QTest::qWaitFor([&] { return clock.currentTime() == time; }, 2000), "the clock did not seek");
        // The canvas and the keyframe editor follow the playhead on the next turns.
        settle();
    }

    // Runs an export from the top bar's menu entry into the path, answering the file panel.
    void exportThrough(const char* menuEntry, const QString& path) {
        ExportModal* modal = openExportDialog(editor, menuEntry);
        // Tab, not Return: Return in the dialog presses its default button, Export.
        typeInto(find<QLineEdit>(modal, "framerate-field"), QStringLiteral("2"), Qt::Key_Tab);
        typeInto(find<QLineEdit>(modal, "frames-field"), QStringLiteral("3"), Qt::Key_Tab);
        std::printf("EXPORTSIZE %s %s\n",
                    find<QLineEdit>(modal, "export-width-field")->text().toUtf8().constData(),
                    find<QLineEdit>(modal, "export-height-field")->text().toUtf8().constData());
        const QPointer<QAbstractButton> doneButton =
            runExportToDone(modal, path, std::string("the export did not succeed: ") + menuEntry);
        ensure(QTest::qWaitFor([&] { return !doneButton || !doneButton->isVisible(); }, 5000),
               "Done did not close the progress");
        // The dialog is ready for another export once the finished one is let go.
        ensure(QTest::qWaitFor(
                   [&] { return find<QPushButton>(modal, "export-modal-start-button")->isEnabled(); }, 5000),
               "the export dialog did not come back");
        QTest::mouseClick(find<QAbstractButton>(modal, "export-modal-close"), Qt::LeftButton);
        ensure(QTest::qWaitFor([&] { return !modal->isVisible(); }, 5000), "the export dialog did not close");
    }
};

// A project made on the home screen, given a rectangle and saved; back home, its path.
QString savedProjectFromHome(TavrelloApp& app, const char* name) {
    Road road{app, createProjectFromHome(app, currentHome(app), name)};
    drawRectangleWithTheTool(road.editor, QSizeF(120, 80));
    road.saveNow();
    const QString file = road.projectFile();
    closeToHome(app, road.editor);
    return file;
}

// The project's tile clicked while its file cannot be read: the alert is answered with OK as a
// person would, and said as "ALERT <title> | <text>".
void clickTileOfUnreadableProject(TavrelloApp& app, const QString& name) {
    bool answered = false;
    answerNextDialog<QMessageBox>([&answered](QMessageBox* box) {
        std::printf("ALERT %s | %s\n", box->text().toUtf8().constData(),
                    box->informativeText().toUtf8().constData());
        std::fflush(stdout);
        answered = true;
        QTest::keyClick(box, Qt::Key_Return);
    });
    clickProjectTile(currentHome(app), name);
    ensure(QTest::qWaitFor([&] { return answered; }, 10000), "no alert said the project cannot be opened");
    settle();
}

// Two projects saved, then one cut short and the other's file replaced by a named pipe; each
// tile clicked. "CUT path", "CUT_COPY path" (the cut file's bytes as the road left them),
// "PIPE path"; "ALERT …" for each click; "EDITORS n", how often an editor came on screen from
// the first click on; "SCREEN home|editor" at the end.
int damagedRoad(TavrelloApp& app) {
    const QString cut = savedProjectFromHome(app, "Cut Short");
    const QString piped = savedProjectFromHome(app, "Piped");
    {
        QFile file(cut);
        ensure(file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2),
               "the project could not be cut");
    }
    const QString copy = QDir::homePath() + QStringLiteral("/CUT_COPY.quennet");
    ensure(QFile::copy(cut, copy), "the cut project could not be copied");
    ensure(QFile::remove(piped) && ::mkfifo(QFile::encodeName(piped).constData(), 0600) == 0,
           "no named pipe could be made at the project's path");
    std::printf("CUT %s\nCUT_COPY %s\nPIPE %s\n", cut.toUtf8().constData(), copy.toUtf8().constData(),
                piped.toUtf8().constData());
    std::fflush(stdout);

    int editors = 0;
    const QMetaObject::Connection counting =
        QObject::connect(app.rootView(), &RootView::screenChanged, [&editors](RootView::Screen screen) {
            if (screen == RootView::Screen::editor)
                ++editors;
        });
    clickTileOfUnreadableProject(app, QStringLiteral("Cut Short"));
    clickTileOfUnreadableProject(app, QStringLiteral("Piped"));
    QObject::disconnect(counting);
    std::printf("EDITORS %d\nSCREEN %s\n", editors,
                app.rootView()->currentScreen() == RootView::Screen::home ? "home" : "editor");
    shot("damaged-home");
    done();
    app.window()->close();
    return 0;
}

// A saved project saved again as another file with Save As, changed once more and left to the
// auto-save. "ORIGINAL path" and "ORIGINAL_COPY path" (its bytes at Save As), "CHOSEN path",
// "TITLE text" (the top bar's title after Save As), "EDIT_ID uuid" (the later change),
// "WORKING path" (where the auto-save wrote).
int saveAsRoad(TavrelloApp& app) {
    Road road{app, createProjectFromHome(app, currentHome(app), "BeatA")};
    drawRectangleWithTheTool(road.editor, QSizeF(120, 80));
    road.saveNow();
    std::printf("ORIGINAL %s\n", road.projectFile().toUtf8().constData());
    road.keepFileCopy("ORIGINAL_COPY");

    const QString chosen = QDir::homePath() + QStringLiteral("/Elsewhere/BeatA2.quennet");
    QDir().mkpath(QFileInfo(chosen).path());
    std::printf("CHOSEN %s\n", chosen.toUtf8().constData());
    chooseInNextFileDialog(chosen);
    road.keyOnCanvas(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ensure(QTest::qWaitFor([&] { return QFileInfo::exists(chosen); }, 10000), "Save As wrote no file");
    auto* title = find<QLabel>(road.editor, "top-bar-project-title");
    // Said as it stands either way: the test names the fault.
    (void)QTest::qWaitFor([&] { return title->text() == QStringLiteral("BeatA2"); }, 5000);
    std::printf("TITLE %s\n", title->text().toUtf8().constData());

    const CanvasElement edit = drawRectangleWithTheTool(road.editor, QSizeF(60, 60));
    std::printf("EDIT_ID %s\n", uuidText(edit.id).toUtf8().constData());
    ensure(road.controller().documentManager().hasUnsavedChanges(), "the change did not mark the project");
    ensure(QTest::qWaitFor([&] { return !road.controller().documentManager().hasUnsavedChanges(); },
                           DesignCanvasController::autoSaveDelayMs + 10000),
           "the auto-save did not keep the change");
    std::printf("WORKING %s\n", road.projectFile().toUtf8().constData());
    shot("saved-as");
    done();
    app.window()->close();
    return 0;
}

// A project file on the desktop, opened with Control-O from home: "OUTSIDE path" and
// "ORIGINAL_COPY path" (its bytes before), "CARDS_BEFORE names…" (the home screen's All
// Projects, names joined by "|"), "TITLE text" and "WORKING path" once it is open, "CARDS_OPENED
// names…" after a rectangle is drawn, Control-S pressed and the editor closed, then the same file
// opened again: "AGAIN_ELEMENTS n" and, back home, "CARDS_AGAIN names…".
// A project file of one rectangle written at path, and a copy of it said as "<key> copy".
void writeProjectFileOutside(const QString& path, const char* key) {
    QDir().mkpath(QFileInfo(path).path());
    {
        ProjectData data;
        data.elements = {CanvasElement(CanvasElement::ElementType::rectangle, QPointF(300, 200),
                                       QSizeF(160, 100), QStringLiteral("Outside Box"))};
        QFile file(path);
        ensure(file.open(QIODevice::WriteOnly) && file.write(data.encode(ProjectData::Format::pretty)) > 0,
               "could not write the project file outside the projects folder");
    }
    const QString copy = QDir::homePath() + '/' + QString::fromLatin1(key) + QStringLiteral(".quennet");
    ensure(QFile::copy(path, copy), "could not copy the project file");
    std::printf("%s %s\n", key, copy.toUtf8().constData());
    std::fflush(stdout);
}

// The names of the home screen's All Projects, said as "<key> names…" joined by "|".
void sayCards(const char* key, HomeView* home) {
    QStringList names;
    for (const Project& p : listedOn(home, "all-projects-page"))
        names << p.name;
    std::printf("%s %s\n", key, names.join('|').toUtf8().constData());
    std::fflush(stdout);
}

int openRoad(TavrelloApp& app) {
    const QString outside = QDir::homePath() + QStringLiteral("/Desktop/Client Cut.quennet");
    std::printf("OUTSIDE %s\n", outside.toUtf8().constData());
    writeProjectFileOutside(outside, "ORIGINAL_COPY");
    const auto openWithControlO = [&] {
        chooseInNextFileDialog(outside);
        typeKey(app.window(), Qt::Key_O, Qt::ControlModifier);
        ensure(waitForScreen(app, RootView::Screen::editor), "Open Project did not open the editor");
        DesignCanvas* editor = currentEditor(app);
        ensure(editor, "the root shows no editor");
        settle();
        return editor;
    };
    sayCards("CARDS_BEFORE", currentHome(app));

    Road road{app, openWithControlO()};
    std::printf("TITLE %s\n",
                find<QLabel>(road.editor, "top-bar-project-title")->text().toUtf8().constData());
    std::printf("WORKING %s\n", road.projectFile().toUtf8().constData());
    shot("opened");
    drawRectangleWithTheTool(road.editor, QSizeF(120, 80));
    road.saveNow();
    shot("saved");
    sayCards("CARDS_OPENED", closeToHome(app, road.editor));

    DesignCanvas* again = openWithControlO();
    std::printf("AGAIN_ELEMENTS %d\n", int(again->controller().canvasElements().size()));
    HomeView* home = closeToHome(app, again);
    sayCards("CARDS_AGAIN", home);
    reportRect("recent-projects", find<QScrollArea>(home, "recent-projects-page"));
    shot("home-again");
    done();
    app.window()->close();
    return 0;
}

// A project file that another window holds (the test holds it before the road starts, at
// $TAVRELLO_KEEP_ROAD_FILE), opened with Control-O from home: "HELD_COPY path" (its bytes
// before), "ALERT <title> | <text>" with a stop "held-alert" while the alert is up (its place
// "RECT alert"), answered with Return; then "EDITORS n", "SCREEN home|editor" and "CARDS
// names…".
int heldElsewhereRoad(TavrelloApp& app) {
    const QString file = qEnvironmentVariable("TAVRELLO_KEEP_ROAD_FILE");
    ensure(!file.isEmpty(), "no file given");
    writeProjectFileOutside(file, "HELD_COPY");
    currentHome(app);
    ensure(QTest::qWaitForWindowActive(app.window()), "the window is not active");
    int editors = 0;
    const QMetaObject::Connection counting =
        QObject::connect(app.rootView(), &RootView::screenChanged, [&editors](RootView::Screen screen) {
            if (screen == RootView::Screen::editor)
                ++editors;
        });
    bool answered = false;
    answerNextDialog<QMessageBox>([&answered](QMessageBox* box) {
        std::printf("ALERT %s | %s\n", box->text().toUtf8().constData(),
                    box->informativeText().toUtf8().constData());
        reportRect("alert", box);
        shot("held-alert");
        answered = true;
        QTest::keyClick(box, Qt::Key_Return);
    });
    chooseInNextFileDialog(file);
    typeKey(app.window(), Qt::Key_O, Qt::ControlModifier);
    ensure(QTest::qWaitFor([&] { return answered; }, 10000), "no alert said the project is open elsewhere");
    settle();
    QObject::disconnect(counting);
    std::printf("EDITORS %d\nSCREEN %s\n", editors,
                app.rootView()->currentScreen() == RootView::Screen::home ? "home" : "editor");
    sayCards("CARDS", currentHome(app));
    done();
    app.window()->close();
    return 0;
}

// The application started again on the same home: "RECENT names…" and "ALL names…" as the home
// screen lists them (names joined by "|"), then the first recent project opened from its tile:
// "TITLE text" and "ELEMENTS uuid…".
int restartRoad(TavrelloApp& app) {
    HomeView* home = currentHome(app);
    for (const auto& [key, page] :
         {std::pair{"RECENT", "recent-projects-page"}, std::pair{"ALL", "all-projects-page"}}) {
        QStringList names;
        for (const Project& p : listedOn(home, page))
            names << p.name;
        std::printf("%s %s\n", key, names.join('|').toUtf8().constData());
    }
    const std::vector<Project>& recent = listedOn(home, "recent-projects-page");
    ensure(!recent.empty(), "no recent project is listed");
    clickProjectTile(home, recent.front().name);
    ensure(waitForScreen(app, RootView::Screen::editor), "the tile did not open the editor");
    DesignCanvas* editor = currentEditor(app);
    ensure(editor, "the root shows no editor");
    settle();
    std::printf("TITLE %s\n", find<QLabel>(editor, "top-bar-project-title")->text().toUtf8().constData());
    QStringList ids;
    for (const CanvasElement& e : editor->controller().canvasElements())
        ids << uuidText(e.id);
    std::printf("ELEMENTS %s\n", ids.join(' ').toUtf8().constData());
    std::fflush(stdout);
    shot("restarted");
    done();
    app.window()->close();
    return 0;
}

// A megabyte of words pasted with Control-V into a text placed with the text tool, kept with
// Return, saved, the project closed and opened again from its tile, and exported as PNG
// frames. "PASTED length sha1" (the element's text once kept), "REOPENED length sha1" (once
// opened again), "FRAMES folder"; "SECONDS paste|save|reopen|export s", how long each took.
int longTextRoad(TavrelloApp& app) {
    QString words;
    const QString line = QStringLiteral("a long text pasted whole, every word of it kept ");
    while (words.size() < (1 << 20))
        words += line;
    words.truncate((1 << 20) - 4);
    words += QStringLiteral(" END");
    QGuiApplication::clipboard()->setText(words);
    ensure(QGuiApplication::clipboard()->text() == words, "the clipboard does not hold the words");

    Road road{app, createProjectFromHome(app, currentHome(app), "Long Text")};
    QTest::mouseClick(find<QAbstractButton>(road.editor, "tool-text"), Qt::LeftButton);
    const std::size_t before = road.controller().canvasElements().size();
    clickThroughWindow(road.surface(),
                       road.onSurface(freeCanvasArea(road.editor, QSizeF(300, 200)).center()));
    ensure(QTest::qWaitFor([&] { return road.controller().canvasElements().size() == before + 1; }, 5000),
           "no text was placed");
    const QUuid text = road.controller().canvasElements().back().id;
    ensure(QTest::qWaitFor(
               [] {
                   QWidget* focus = QApplication::focusWidget();
                   return focus && focus->objectName() == QLatin1String("canvas-text-input");
               },
               5000),
           "the new text does not take the keyboard");
    const auto say = [](const char* key, const QString& value) {
        std::printf("%s %lld %s\n", key, static_cast<long long>(value.size()),
                    QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha1).toHex().constData());
        std::fflush(stdout);
    };
    const auto seconds = [](const char* what, const QElapsedTimer& timer) {
        std::printf("SECONDS %s %.2f\n", what, double(timer.elapsed()) / 1000.0);
        std::fflush(stdout);
    };

    QElapsedTimer timer;
    timer.start();
    // The placeholder is all selected: the paste replaces it.
    typeKey(road.surface(), Qt::Key_V, Qt::ControlModifier);
    typeKey(road.surface(), Qt::Key_Return);
    ensure(QTest::qWaitFor([&] { return !road.controller().isTypingText(); }, 30000),
           "Return did not keep the text");
    settle(60000);
    seconds("paste", timer);
    say("PASTED", road.controller().element(text)->text);
    shot("long-text-pasted");

    timer.restart();
    road.saveNow();
    seconds("save", timer);
    timer.restart();
    road.editor = closeAndReopenFromHome(app, road.editor, QStringLiteral("Long Text"));
    ensure(QTest::qWaitFor([&] { return road.controller().element(text) != nullptr; }, 30000),
           "the reopened editor does not hold the text");
    settle(60000);
    seconds("reopen", timer);
    say("REOPENED", road.controller().element(text)->text);

    timer.restart();
    const QString frames = QDir::homePath() + QStringLiteral("/exports/frames");
    QDir().mkpath(frames);
    road.exportThrough("export-menu-png-sequence", frames);
    seconds("export", timer);
    std::printf("FRAMES %s\n", frames.toUtf8().constData());
    shot("long-text-reopened");
    done();
    app.window()->close();
    return 0;
}

// The application started and left on its home screen until the recordings its start found
// on their way are in place: "ALERT <title> | <text>" for each alert that came up meanwhile
// (each answered with Return, from the start on: an alert of the start comes up whenever the
// recordings are in place).
int startRoad(TavrelloApp& app) {
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                std::printf("ALERT %s | %s\n", box->text().toUtf8().constData(),
                            box->informativeText().toUtf8().constData());
                std::fflush(stdout);
                QTest::keyClick(box, Qt::Key_Return);
            }
    });
    watch.start();
    startAtHome(app, QSize(1400, 1000));
    ensure(QTest::qWaitFor([] { return PendingRecordings::count() == 0; }, 30000),
           "the recordings the start found never came to their place");
    currentHome(app);
    watch.stop();
    shot("started");
    done();
    app.window()->close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    TavrelloApp app;
    // Shorter roads beside the main one, chosen by the test.
    const QString part = qEnvironmentVariable("TAVRELLO_KEEP_ROAD_PART");
    if (part == QLatin1String("start"))
        return startRoad(app);
    HomeView* home = startAtHome(app, QSize(1400, 1000));
    if (part == QLatin1String("damaged"))
        return damagedRoad(app);
    if (part == QLatin1String("long-text"))
        return longTextRoad(app);
    if (part == QLatin1String("save-as"))
        return saveAsRoad(app);
    if (part == QLatin1String("restart"))
        return restartRoad(app);
    if (part == QLatin1String("open"))
        return openRoad(app);
    if (part == QLatin1String("held-elsewhere"))
        return heldElsewhereRoad(app);
    Road road{app, createProjectFromHome(app, home, "Keep Road")};

    // The starter content goes; the road's own elements are measured alone.
    for (const CanvasElement& e : std::vector<CanvasElement>(road.controller().canvasElements()))
        road.controller().deleteElement(e.id, QStringLiteral("Delete Element"));

    // ---- A rectangle and a text, drawn with the tools ----
    QTest::mouseClick(find<QAbstractButton>(road.editor, "tool-rectangle"), Qt::LeftButton);
    const QPoint from = road.onSurface({200, 200});
    const QPoint to = road.onSurface({400, 300});
    QTest::mousePress(road.surface(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(road.surface(), from + (to - from) * step / 8, 10);
    QTest::mouseRelease(road.surface(), Qt::LeftButton, Qt::NoModifier, to);
    ensure(QTest::qWaitFor([&] { return road.controller().canvasElements().size() == 1; }, 5000),
           "no rectangle was drawn");
    const QUuid rect = road.controller().canvasElements().back().id;
    QTest::mouseClick(find<QAbstractButton>(road.editor, "tool-text"), Qt::LeftButton);
    clickThroughWindow(road.surface(), road.onSurface({760, 220}));
    ensure(QTest::qWaitFor([&] { return road.controller().canvasElements().size() == 2; }, 5000),
           "no text was placed");
    const QUuid text = road.controller().canvasElements().back().id;
    QTest::mouseClick(find<QAbstractButton>(road.editor, "tool-select-and-move"), Qt::LeftButton);
    std::printf("RECT_ID %s\nTEXT_ID %s\n", uuidText(rect).toUtf8().constData(),
                uuidText(text).toUtf8().constData());
    road.report("DRAWN", rect, text);

    // ---- The inspector: colour, opacity, rotation and width; the text's font size ----
    road.clickElement(rect);
    pickColorInNextDialog(QColor(255, 0, 0));
    QTest::mouseClick(road.inspector().colorWell, Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return road.controller().element(rect)->color.green == 0.0; }, 5000),
           "the colour well did not colour the rectangle red");
    typeInto(road.inspector().opacity->field(), QStringLiteral("60"));
    typeInto(road.inspector().rotation->field(), QStringLiteral("30"));
    typeInto(road.inspector().width->field(), QStringLiteral("244"));
    road.clickElement(text);
    typeInto(road.inspector().fontSize->field(), QStringLiteral("48"));
    road.clickElement(rect);
    road.report("EDITED", rect, text);
    ensure(road.inspector().width->field()->text() == QStringLiteral("244"),
           "the inspector does not show the width again: " +
               road.inspector().width->field()->text().toStdString());

    // ---- Every change undone, then redone ----
    for (int i = 0; i < 5; ++i)
        road.keyOnCanvas(Qt::Key_Z, Qt::ControlModifier);
    road.report("UNDONE", rect, text);
    for (int i = 0; i < 5; ++i)
        road.keyOnCanvas(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    road.report("REDONE", rect, text);

    // ---- Keyframes at 1 s from the timeline ----
    road.clickElement(rect);
    road.waitForKeyframeEditor(rect);
    road.seek(1.0);
    AddKeyframeSheet* sheet = road.openAddSheet(QStringLiteral("Size"));
    typeInto(find<QLineEdit>(sheet, "Width"), QStringLiteral("400"));
    typeInto(find<QLineEdit>(sheet, "Height"), QStringLiteral("160"));
    road.confirmSheet(sheet);
    sheet = road.openAddSheet(QStringLiteral("Color"));
    pickColorInNextDialog(QColor(0, 0, 255));
    QTest::mouseClick(find<QPushButton>(sheet, "Color Value"), Qt::LeftButton);
    ensure(QTest::qWaitFor(
               [] {
                   for (QWidget* w : QApplication::topLevelWidgets())
                       if (qobject_cast<QColorDialog*>(w) && w->isVisible())
                           return false;
                   return true;
               },
               5000),
           "the colour panel did not close");
    road.confirmSheet(sheet);
    sheet = road.openAddSheet(QStringLiteral("Opacity"));
    typeInto(find<QLineEdit>(sheet, "Opacity"), QStringLiteral("1.0"));
    road.confirmSheet(sheet);
    sheet = road.openAddSheet(QStringLiteral("Rotation"));
    typeInto(find<QLineEdit>(sheet, "Rotation"), QStringLiteral("90"));
    road.confirmSheet(sheet);
    road.clickElement(text);
    road.waitForKeyframeEditor(text);
    road.seek(1.0);
    sheet = road.openAddSheet(QStringLiteral("Font Size"));
    typeInto(find<QLineEdit>(sheet, "Font Size"), QStringLiteral("72"));
    road.confirmSheet(sheet);
    road.saveNow();
    road.keepFileCopy("KEYFRAMED");

    // ---- The playhead at 0.5 s from the ruler while the text is selected; the rectangle
    //      selected again (the playhead goes back to 0) and saved: nothing of it changed ----
    road.clickRuler(0.5);
    road.report("HALFWAY", rect, text);
    road.clickElement(rect);
    road.waitForKeyframeEditor(rect);
    AnimationController& clock = road.controller().animationController();
    ensure(QTest::qWaitFor([&] { return clock.currentTime() == 0.0; }, 3000),
           "selecting the rectangle did not put the playhead at 0");
    settle();
    road.report("RESELECTED", rect, text);
    road.saveNow();
    road.keepFileCopy("RESELECTED_FILE");

    // ---- With the playhead at 0.5 s, the easing of the size keyframe at 0 chosen in the
    //      keyframe inspector: a change, shown at once, kept by the auto-save ----
    road.pickProperty(QStringLiteral("Size"));
    road.clickRuler(0.5);
    road.clickKeyframe(0.0);
    road.report("LINEAR", rect, text);
    PropertyInspectorView* keyframeInspector = road.panel()->keyframeEditorView()->inspectorView();
    ensure(keyframeInspector && keyframeInspector->isVisible(), "the keyframe inspector is not shown");
    QPushButton* easeIn = nullptr;
    for (QPushButton* b : keyframeInspector->findChildren<QPushButton*>())
        if (b->objectName().startsWith(QStringLiteral("easing-row-")) &&
            b->text() == QStringLiteral("Ease In"))
            easeIn = b;
    ensure(easeIn, "the keyframe inspector offers no Ease In");
    QTest::mouseClick(easeIn, Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return road.controller().documentManager().hasUnsavedChanges(); }, 3000),
           "choosing an easing did not mark the project changed");
    road.report("EASED", rect, text);
    ensure(QTest::qWaitFor([&] { return !road.controller().documentManager().hasUnsavedChanges(); },
                           DesignCanvasController::autoSaveDelayMs + 10000),
           "the auto-save did not keep the easing");
    road.keepFileCopy("AUTOSAVED");

    // ---- Save, close, reopen from the tile ----
    road.keyOnCanvas(Qt::Key_S, Qt::ControlModifier);
    const QString file = road.controller().documentManager().projectURL().toLocalFile();
    ensure(!file.isEmpty(), "the project has no file");
    ensure(QTest::qWaitFor([&] { return !road.controller().documentManager().hasUnsavedChanges(); }, 5000),
           "Control-S did not save");
    std::printf("FILE %s\n", file.toUtf8().constData());
    road.editor = closeAndReopenFromHome(app, road.editor, QStringLiteral("Keep Road"));
    ensure(QTest::qWaitFor([&] { return road.controller().element(rect) && road.controller().element(text); },
                           5000),
           "the reopened editor does not hold the elements");
    road.report("REOPENED", rect, text);

    // ---- Export: a PNG sequence and an H.264 movie ----
    const QString out = QDir::homePath() + QStringLiteral("/exports");
    QDir().mkpath(out + QStringLiteral("/frames"));
    road.exportThrough("export-menu-png-sequence", out + QStringLiteral("/frames"));
    std::printf("FRAMES %s\n", (out + QStringLiteral("/frames")).toUtf8().constData());
    road.exportThrough("export-menu-standard-mp4", out + QStringLiteral("/road.mp4"));
    std::printf("MOVIE %s\n", (out + QStringLiteral("/road.mp4")).toUtf8().constData());

    // ---- The canvas at each exported frame's time, nothing selected ----
    road.controller().setSelectedElementId(std::nullopt);
    auto* viewport = find<QScrollArea>(road.editor, "canvas-scroll-view")->viewport();
    for (int i = 0; i < 3; ++i) {
        road.seek(i * 0.5);
        reportAtNextShot([&road] {
            const QPoint origin = road.surface()->mapToGlobal(road.onSurface({0, 0}));
            const double scale = road.surface()->widgetPointOf({100, 0}).x() / 100.0 -
                                 road.surface()->widgetPointOf({0, 0}).x() / 100.0;
            std::printf("CANVAS %d %d %.6f\n", origin.x(), origin.y(), scale);
        });
        reportRect("viewport", viewport);
        const std::string name = "canvas-" + std::to_string(i);
        shot(name.c_str());
    }
    done();
    return 0;
}
