#pragma once

// Steps of the whole application that several real-window drivers walk (see RoadDriver.h).

#include "app/RootView.h"
#include "app/TavrelloApp.h"
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvas.h"
#include "export_ui/ExportModal.h"
#include "home/HomeView.h"
#include "home/NewProjectSheet.h"
#include "home/ProjectCard.h"
#include "home/ProjectGrid.h"
#include "support/RoadDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace tavrello::test::road {

inline bool waitForScreen(TavrelloApp& app, RootView::Screen screen) {
    return QTest::qWaitFor([&] { return app.rootView()->currentScreen() == screen; }, 20000);
}

inline DesignCanvas* currentEditor(TavrelloApp& app) {
    return qobject_cast<DesignCanvas*>(app.rootView()->currentWidget());
}

// Shows the application in a window of the given size and waits for the home screen.
inline HomeView* startAtHome(TavrelloApp& app, QSize windowSize) {
    app.show();
    app.window()->resize(windowSize);
    app.window()->activateWindow();
    ensure(waitForScreen(app, RootView::Screen::home), "the home screen did not appear");
    auto* home = qobject_cast<HomeView*>(app.rootView()->currentWidget());
    ensure(home, "the root shows no home view");
    return home;
}

// From the home screen's New Project button through the sheet into the new project's editor.
inline DesignCanvas* createProjectFromHome(TavrelloApp& app, HomeView* home, const char* name) {
    QTest::mouseClick(find<QAbstractButton>(home, "home-new-project"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return home->newProjectSheet() && home->newProjectSheet()->isVisible(); },
                           5000),
           "the new-project sheet did not open");
    NewProjectSheet* sheet = home->newProjectSheet();
    QTest::keyClicks(find<QLineEdit>(sheet, "project-name-field"), QString::fromUtf8(name));
    QTest::mouseClick(find<QAbstractButton>(sheet, "Create"), Qt::LeftButton);
    ensure(waitForScreen(app, RootView::Screen::editor), "the editor did not open");
    DesignCanvas* editor = currentEditor(app);
    ensure(editor, "the root shows no editor");
    settle();
    return editor;
}

// An area of the canvas of the given size, wholly in view, that no element covers (their boxes
// taken with a margin, for turns and handles).
inline QRectF freeCanvasArea(DesignCanvas* editor, QSizeF size) {
    const DesignCanvasController& controller = editor->controller();
    auto* canvas = find<CanvasSurface>(editor, "canvas-content");
    QWidget* viewport = find<QScrollArea>(editor, "canvas-scroll-view")->viewport();
    const QRect shown(canvas->mapFromGlobal(viewport->mapToGlobal(QPoint(0, 0))), viewport->size());
    const std::vector<CanvasElement>& elements = controller.canvasElements();
    for (double y = 0; y + size.height() <= controller.canvasHeight(); y += 20)
        for (double x = 0; x + size.width() <= controller.canvasWidth(); x += 20) {
            const QRectF area(QPointF(x, y), size);
            const QRectF onScreen(canvas->widgetPointOf(area.topLeft()),
                                  canvas->widgetPointOf(area.bottomRight()));
            if (!shown.contains(onScreen.toAlignedRect()))
                continue;
            const bool covered = std::any_of(elements.begin(), elements.end(), [&](const CanvasElement& e) {
                const QRectF box(e.position - QPointF(e.size.width(), e.size.height()) / 2, e.size);
                return box.adjusted(-30, -30, 30, 30).intersects(area);
            });
            if (!covered)
                return area;
        }
    fail("no free part of the canvas is in view");
}

// Draws a rectangle of the given size with the rectangle tool, dragged across a free part of
// the canvas in view between the points the surface places on screen; returns it.
inline CanvasElement drawRectangleWithTheTool(DesignCanvas* editor, QSizeF size) {
    QTest::mouseClick(find<QAbstractButton>(editor, "tool-rectangle"), Qt::LeftButton);
    auto* canvas = find<CanvasSurface>(editor, "canvas-content");
    const std::size_t before = editor->controller().canvasElements().size();
    const QRectF area = freeCanvasArea(editor, size);
    const QPoint from = canvas->widgetPointOf(area.topLeft()).toPoint();
    const QPoint to = canvas->widgetPointOf(area.bottomRight()).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(canvas, from + (to - from) * step / 10, 10);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    ensure(QTest::qWaitFor([&] { return editor->controller().canvasElements().size() == before + 1; }, 5000),
           "no rectangle was drawn");
    return editor->controller().canvasElements().back();
}

// The home screen on the window now, once it has come to rest.
inline HomeView* currentHome(TavrelloApp& app) {
    auto* home = qobject_cast<HomeView*>(app.rootView()->currentWidget());
    ensure(home, "the root shows no home view");
    settle();
    return home;
}

// The projects a page of the home screen lists ("recent-projects-page", "all-projects-page").
inline const std::vector<Project>& listedOn(HomeView* home, const char* page) {
    auto* grid = find<QScrollArea>(home, page)->findChild<ProjectGrid*>();
    ensure(grid, std::string("the home screen shows no projects on ") + page);
    return grid->projects();
}

// A click on the picture of the named project's tile among the recent projects, as a person
// opens a project; what it opens is for the caller to wait for.
inline void clickProjectTile(HomeView* home, const QString& name) {
    auto* recent = find<QScrollArea>(home, "recent-projects-page")->findChild<ProjectGrid*>();
    ensure(recent, "the recent projects are not shown");
    const std::vector<Project>& listed = recent->projects();
    const auto ours =
        std::find_if(listed.begin(), listed.end(), [&](const Project& p) { return p.name == name; });
    ensure(ours != listed.end(), "the project " + name.toStdString() + " is not listed");
    ProjectCard* card = recent->cardFor(ours->id);
    ensure(card && card->isVisible(), "the project's tile is not shown");
    auto* thumbnail = find<QWidget>(card, "project-thumbnail-area");
    clickThroughWindow(thumbnail, thumbnail->rect().center());
}

// Closes the editor with the top bar's close button.
inline HomeView* closeToHome(TavrelloApp& app, DesignCanvas* editor) {
    QTest::mouseClick(find<QAbstractButton>(editor, "top-bar-close"), Qt::LeftButton);
    ensure(waitForScreen(app, RootView::Screen::home), "closing the editor did not return home");
    return currentHome(app);
}

// Closes the editor and opens the named project again from its tile among the recent
// projects on the home screen.
inline DesignCanvas* closeAndReopenFromHome(TavrelloApp& app, DesignCanvas* editor, const QString& name) {
    clickProjectTile(closeToHome(app, editor), name);
    ensure(waitForScreen(app, RootView::Screen::editor), "the tile did not open the editor");
    DesignCanvas* reopened = currentEditor(app);
    ensure(reopened, "the root shows no editor after reopening");
    return reopened;
}

// Triggers the editor's export menu entry (its action's object name) and returns the export
// dialog it opens.
inline ExportModal* openExportDialog(DesignCanvas* editor, const char* menuEntry) {
    auto* action = editor->findChild<QAction*>(QString::fromLatin1(menuEntry));
    ensure(action && action->isEnabled(), std::string("no enabled export entry ") + menuEntry);
    action->trigger();
    ExportModal* modal = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   for (QWidget* w : QApplication::topLevelWidgets())
                       if (auto* m = qobject_cast<ExportModal*>(w); m && m->isVisible())
                           modal = m;
                   return modal != nullptr;
               },
               5000),
           "the export dialog did not open");
    return modal;
}

// Answers the next dialog of type T that shows, as a person at the keyboard would.
template <class T> void answerNextDialog(std::function<void(T*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                answer(dialog);
                return;
            }
    });
    timer->start();
}

// Answers the next file panel with the path, typed into its name field and confirmed with
// Return, as a person would. A save panel that proposes an existing file selects it in its
// list once it has read the folder, whenever that is; a selected file goes before the typed
// name, so the selection is let go as typing lets it go.
inline void chooseInNextFileDialog(const QString& path) {
    answerNextDialog<QFileDialog>([path](QFileDialog* d) {
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ensure(name != nullptr, "the file panel has no name field");
        name->setText(path);
        if (d->acceptMode() == QFileDialog::AcceptSave)
            for (const char* view : {"listView", "treeView"})
                if (auto* files = d->findChild<QAbstractItemView*>(QString::fromLatin1(view));
                    files && files->selectionModel())
                    files->selectionModel()->clearSelection();
        QTest::keyClick(name, Qt::Key_Return);
    });
}

// Chooses path in the file panel the dialog opens next, starts the export and, once it has
// succeeded, clicks Done; failure names what did not succeed. Returns the Done button.
inline QPointer<QAbstractButton> runExportToDone(ExportModal* modal, const QString& path,
                                                 const std::string& failure) {
    chooseInNextFileDialog(path);
    auto* start = find<QPushButton>(modal, "export-modal-start-button");
    ensure(start->isEnabled(), "the export button is disabled");
    QTest::mouseClick(start, Qt::LeftButton);
    QPointer<QAbstractButton> doneButton;
    ensure(QTest::qWaitFor(
               [&] {
                   doneButton = modal->findChild<QAbstractButton*>(QStringLiteral("export-done"));
                   return doneButton && doneButton->isVisible();
               },
               60000),
           failure);
    QTest::mouseClick(doneButton, Qt::LeftButton);
    return doneButton;
}

// The audio file as a media asset of the open project, put on the timeline at 0 s as the
// media library puts it there.
inline AudioLayer addAudioFileToTimeline(DesignCanvasController& c, const QString& path, double duration) {
    MediaAsset asset;
    asset.id = QUuid::createUuid();
    asset.name = QFileInfo(path).fileName();
    asset.type = MediaAsset::MediaType::audio;
    asset.url = QUrl::fromLocalFile(path);
    asset.duration = duration;
    std::optional<Project> project = c.appState().selectedProject();
    ensure(project.has_value(), "the editor has no project");
    project->mediaAssets.push_back(asset);
    c.appState().setSelectedProject(project);
    const std::optional<AudioLayer> layer = AudioLayer::fromMediaAsset(asset, 0.0);
    ensure(layer.has_value(), "no layer for the audio asset");
    c.addAudioToTimeline(*layer);
    return *layer;
}

} // namespace tavrello::test::road
