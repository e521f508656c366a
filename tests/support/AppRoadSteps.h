#pragma once

// Steps of the whole application that several real-window drivers walk (see RoadDriver.h).

#include "app/RootView.h"
#include "app/TavrelloApp.h"
#include "canvas/DesignCanvas.h"
#include "home/HomeView.h"
#include "home/NewProjectSheet.h"
#include "home/ProjectCard.h"
#include "home/ProjectGrid.h"
#include "support/RoadDriver.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollArea>
#include <algorithm>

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
    QTest::qWait(300);
    return editor;
}

// Closes the editor with the top bar's close button and opens the named project again from
// its tile among the recent projects on the home screen.
inline DesignCanvas* closeAndReopenFromHome(TavrelloApp& app, DesignCanvas* editor, const QString& name) {
    QTest::mouseClick(find<QAbstractButton>(editor, "top-bar-close"), Qt::LeftButton);
    ensure(waitForScreen(app, RootView::Screen::home), "closing the editor did not return home");
    auto* home = qobject_cast<HomeView*>(app.rootView()->currentWidget());
    ensure(home, "the root shows no home view after closing");
    QTest::qWait(200);
    auto* recent = find<QScrollArea>(home, "recent-projects-page")->findChild<ProjectGrid*>();
    ensure(recent, "the recent projects are not shown");
    const std::vector<Project>& listed = recent->projects();
    const auto ours =
        std::find_if(listed.begin(), listed.end(), [&](const Project& p) { return p.name == name; });
    ensure(ours != listed.end(), "the project is not listed");
    ProjectCard* card = recent->cardFor(ours->id);
    ensure(card && card->isVisible(), "the project's tile is not shown");
    clickThroughWindow(card, QPoint(card->width() / 2, 30));
    ensure(waitForScreen(app, RootView::Screen::editor), "the tile did not open the editor");
    DesignCanvas* reopened = currentEditor(app);
    ensure(reopened, "the root shows no editor after reopening");
    return reopened;
}

} // namespace tavrello::test::road
