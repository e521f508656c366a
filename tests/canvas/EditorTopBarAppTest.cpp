// The editor with its top bar and tool picker inside a window that carries the application's
// menu bar: every key the bar advertises works once, whichever of the two owns it, and Qt never
// reports an ambiguous shortcut.
#include "EditorFixture.h"
#include "MessageCapture.h"

#include "app/AppCommands.h"
#include "canvas/CanvasSurface.h"
#include "canvas/CanvasTopBar.h"
#include "canvas/DesignCanvas.h"
#include "canvas_views/DesignToolbar.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

class EditorTopBarAppTest : public ::testing::Test, protected EditorSurroundings {
protected:
    void SetUp() override {
        commands = std::make_unique<AppCommands>(appState, [](const QString&) {});
        commands->populate(window.menuBar());
        EditorEnvironment environment;
        for (const QAction* a : commands->findChildren<QAction*>())
            environment.applicationShortcuts += a->shortcuts();
        environment.openHelpCenter = [this] { ++helpCenterOpened; };
        editor = new DesignCanvas(appState, scheduler, dialogs, nullptr, environment);
        window.setCentralWidget(editor);
        window.resize(1400, 1000);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        c = &editor->controller();
    }

    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::ControlModifier) {
        QTest::keyClick(editor->surface(), k, m);
    }

    std::unique_ptr<AppCommands> commands;
    QMainWindow window;
    DesignCanvas* editor = nullptr;
    DesignCanvasController* c = nullptr;
    int helpCenterOpened = 0;
};

TEST_F(EditorTopBarAppTest, EveryAdvertisedKeyWorksOnceBesideTheApplicationMenuBar) {
    MessageCapture messages;

    // Keys of the bar's own.
    key(Qt::Key_Equal);
    EXPECT_DOUBLE_EQ(c->zoom(), 1.25);
    key(Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(c->zoom(), 1.5625);
    key(Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(c->zoom(), 1.25);
    key(Qt::Key_0);
    EXPECT_DOUBLE_EQ(c->zoom(), 1.0);
    const bool grid = c->showGrid();
    key(Qt::Key_G);
    EXPECT_EQ(c->showGrid(), !grid);
    key(Qt::Key_R);
    EXPECT_TRUE(c->showRulers());
    key(Qt::Key_I);
    EXPECT_FALSE(c->isInspectorVisible());
    key(Qt::Key_T);
    EXPECT_FALSE(c->showAnimationPreview());

    // Keys of the application's menu bar reach the same editor operations.
    c->recordStateBeforeChange(QStringLiteral("Test Step"));
    ASSERT_TRUE(c->undoRedoManager().canUndo());
    key(Qt::Key_Z);
    EXPECT_FALSE(c->undoRedoManager().canUndo());
    EXPECT_TRUE(c->undoRedoManager().canRedo());
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(c->undoRedoManager().canUndo());

    messages.lines.clear();
    key(Qt::Key_S);
    EXPECT_EQ(messages.containing(QStringLiteral("Handling Save Working File action...")), 1);
    key(Qt::Key_X);
    key(Qt::Key_C);
    key(Qt::Key_V);
    // Cut, Copy and Paste have no work yet: disabled, their keys do nothing.
    EXPECT_EQ(messages.containing(QStringLiteral("Cut action")), 0);
    EXPECT_EQ(messages.containing(QStringLiteral("Copy action")), 0);
    EXPECT_EQ(messages.containing(QStringLiteral("Paste action")), 0);
    key(Qt::Key_Slash);
    EXPECT_EQ(appState.activeDocumentationType(), DocumentationType::keyboardShortcuts);
    EXPECT_TRUE(appState.isDocumentationVisible());

    EXPECT_EQ(messages.containing(QStringLiteral("Ambiguous")), 0) << messages.lines.join('\n').toStdString();
}

TEST_F(EditorTopBarAppTest, ToolPickerAndTitleFollowTheEditor) {
    DesignToolbar* toolbar = editor->toolbar();
    ASSERT_NE(toolbar, nullptr);
    QTest::mouseClick(toolbar->button(DesignTool::rectangle), Qt::LeftButton);
    EXPECT_EQ(c->selectedTool(), DesignTool::rectangle);
    c->setSelectedTool(DesignTool::text);
    EXPECT_TRUE(toolbar->button(DesignTool::text)->isChecked());
    EXPECT_FALSE(toolbar->button(DesignTool::rectangle)->isChecked());

    Project project;
    project.name = QStringLiteral("Launch Reel 3");
    appState.setSelectedProject(project);
    EXPECT_EQ(editor->topBar()->titleLabel()->text(), QStringLiteral("Launch Reel"));

    // "Help Center" opens the help centre as the application's own item does.
    editor->topBar()->findChild<QAction*>(QStringLiteral("top-bar-help-center"))->trigger();
    EXPECT_EQ(helpCenterOpened, 1);

    // Hiding the inspector from the View menu shows its toggle checked off.
    editor->topBar()->findChild<QAction*>(QStringLiteral("top-bar-show-inspector"))->trigger();
    EXPECT_FALSE(c->isInspectorVisible());
    EXPECT_FALSE(
        editor->topBar()->findChild<QAction*>(QStringLiteral("top-bar-show-inspector"))->isChecked());
}

} // namespace
