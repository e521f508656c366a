// The whole application in a real X window, driven along one road: create a project from the
// home screen, land in the editor, draw a rectangle, close back to the home screen and find
// the project listed. At each stop it prints "SHOT <name>" and waits for a line on standard input
// (the test takes a screenshot meanwhile); at the end it prints "DONE" or "FAIL <why>".
#include "app/RootView.h"
#include "app/TavrelloApp.h"
#include "canvas/DesignCanvas.h"
#include "home/HomeView.h"
#include "home/NewProjectSheet.h"
#include "home/ProjectCard.h"
#include "home/ProjectGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

using namespace tavrello;

namespace {

void shot(const char* name) {
    QTest::qWait(600); // let the window paint
    std::printf("SHOT %s\n", name);
    std::fflush(stdout);
    std::string ack;
    std::getline(std::cin, ack);
}

[[noreturn]] void fail(const std::string& why) {
    std::printf("FAIL %s\n", why.c_str());
    std::fflush(stdout);
    std::exit(1);
}

template <class T> T* find(QWidget* root, const char* name) {
    T* found = root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        fail(std::string("no ") + name);
    return found;
}

bool waitForScreen(TavrelloApp& app, RootView::Screen screen) {
    return QTest::qWaitFor([&] { return app.rootView()->currentScreen() == screen; }, 20000);
}

} // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    TavrelloApp app;
    app.show();
    app.window()->resize(1400, 950);
    app.window()->activateWindow();

    if (!waitForScreen(app, RootView::Screen::home))
        fail("the home screen did not appear");
    auto* home = qobject_cast<HomeView*>(app.rootView()->currentWidget());
    if (!home)
        fail("the root shows no home view");
    shot("home");

    QTest::mouseClick(find<QAbstractButton>(home, "home-new-project"), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return home->newProjectSheet() && home->newProjectSheet()->isVisible(); },
                         5000))
        fail("the new-project sheet did not open");
    NewProjectSheet* sheet = home->newProjectSheet();
    QTest::keyClicks(find<QLineEdit>(sheet, "project-name-field"), "Road Trip Poster");
    shot("new-project-sheet");
    QTest::mouseClick(find<QAbstractButton>(sheet, "Create"), Qt::LeftButton);

    if (!waitForScreen(app, RootView::Screen::editor))
        fail("the editor did not open");
    auto* editor = qobject_cast<DesignCanvas*>(app.rootView()->currentWidget());
    if (!editor)
        fail("the root shows no editor");
    QTest::qWait(500);
    shot("editor");

    QTest::mouseClick(find<QAbstractButton>(editor, "tool-rectangle"), Qt::LeftButton);
    QWidget* canvas = find<QWidget>(editor, "canvas-content");
    // A new design already holds its starter elements; the rectangle goes in a free part of the
    // visible canvas, away from them.
    const std::size_t before = editor->controller().canvasElements().size();
    const QPoint from(80, 220);
    const QPoint to(380, 420);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(canvas, from + (to - from) * step / 10, 10);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    if (!QTest::qWaitFor([&] { return editor->controller().canvasElements().size() == before + 1; }, 5000))
        fail("no rectangle was drawn");
    if (editor->controller().canvasElements().back().type != CanvasElement::ElementType::rectangle)
        fail("the drawn element is not a rectangle");
    shot("rectangle");

    QTest::mouseClick(find<QAbstractButton>(editor, "top-bar-close"), Qt::LeftButton);
    if (!waitForScreen(app, RootView::Screen::home))
        fail("closing the editor did not return home");
    home = qobject_cast<HomeView*>(app.rootView()->currentWidget());
    if (!home)
        fail("the root shows no home view after closing");
    QTest::qWait(300);
    auto* recent = find<QScrollArea>(home, "recent-projects-page")->findChild<ProjectGrid*>();
    // Starred projects stand first; the new one leads the unstarred ones.
    const std::vector<Project>& listed = recent->projects();
    const auto unstarred =
        std::find_if(listed.begin(), listed.end(), [](const Project& p) { return !p.isStarred; });
    if (unstarred == listed.end() || unstarred->name != QStringLiteral("Road Trip Poster"))
        fail("the new project does not lead the unstarred recent projects");
    ProjectCard* card = recent->cardFor(unstarred->id);
    if (!card || !card->isVisible())
        fail("the new project's tile is not shown");
    const QPoint corner = card->mapToGlobal(QPoint(0, 0));
    std::printf("TILE %d %d %d %d\n", corner.x(), corner.y(), card->width(), card->height());
    shot("home-again");
    std::printf("DONE\n");
    std::fflush(stdout);
    return 0;
}
