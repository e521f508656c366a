// The whole application in a real X window, driven along one road: create a project from the
// home screen, land in the editor, draw a rectangle, close back to the home screen and find
// the project listed.
//
// Protocol (see RoadDriver.h): stops "home", "new-project-sheet", "editor", "rectangle" and
// "home-again"; before the last, "RECT thumbnail …" where the new project's tile shows its
// picture.
#include "support/AppRoadSteps.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

using namespace tavrello;
using namespace tavrello::test::road;

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1400, 950));
    shot("home");

    QTest::mouseClick(find<QAbstractButton>(home, "home-new-project"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return home->newProjectSheet() && home->newProjectSheet()->isVisible(); },
                           5000),
           "the new-project sheet did not open");
    NewProjectSheet* sheet = home->newProjectSheet();
    QTest::keyClicks(find<QLineEdit>(sheet, "project-name-field"), "Road Trip Poster");
    shot("new-project-sheet");
    QTest::mouseClick(find<QAbstractButton>(sheet, "Create"), Qt::LeftButton);

    ensure(waitForScreen(app, RootView::Screen::editor), "the editor did not open");
    DesignCanvas* editor = currentEditor(app);
    ensure(editor, "the root shows no editor");
    shot("editor");

    // A new design already holds its starter elements; the rectangle goes into a free part of
    // the canvas in view, away from them.
    const CanvasElement drawn = drawRectangleWithTheTool(editor, QSizeF(300, 200));
    ensure(drawn.type == CanvasElement::ElementType::rectangle, "the drawn element is not a rectangle");
    shot("rectangle");

    QTest::mouseClick(find<QAbstractButton>(editor, "top-bar-close"), Qt::LeftButton);
    ensure(waitForScreen(app, RootView::Screen::home), "closing the editor did not return home");
    home = qobject_cast<HomeView*>(app.rootView()->currentWidget());
    ensure(home, "the root shows no home view after closing");
    settle();
    auto* recent = find<QScrollArea>(home, "recent-projects-page")->findChild<ProjectGrid*>();
    ensure(recent, "the recent projects are not shown");
    // The project opened and changed last leads the recent projects, starred samples included.
    const std::vector<Project>& listed = recent->projects();
    ensure(!listed.empty() && listed.front().name == QStringLiteral("Road Trip Poster"),
           "the new project does not lead the recent projects");
    ProjectCard* card = recent->cardFor(listed.front().id);
    ensure(card && card->isVisible(), "the new project's tile is not shown");
    reportRect("thumbnail", find<QWidget>(card, "project-thumbnail"));
    shot("home-again");
    done();
    return 0;
}
