#pragma once

// Steps of the whole application that several real-window drivers walk (see RoadDriver.h).

#include "app/RootView.h"
#include "app/TavrelloApp.h"
#include "canvas/DesignCanvas.h"
#include "home/HomeView.h"
#include "home/NewProjectSheet.h"
#include "support/RoadDriver.h"

#include <QAbstractButton>
#include <QLineEdit>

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

} // namespace tavrello::test::road
