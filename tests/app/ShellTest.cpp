#include "account/AuthenticationManager.h"
#include "app/AppCommands.h"
#include "app/Appearance.h"
#include "app/DocumentationButton.h"
#include "app/InfoOverlayView.h"
#include "app/PreferencesView.h"
#include "app/PreferencesViewModel.h"
#include "app/ProjectLists.h"
#include "app/RootView.h"
#include "app/TavrelloApp.h"
#include "canvas/CanvasSurface.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/CanvasTopBar.h"
#include "canvas/DesignCanvas.h"
#include "document/CanvasElement.h"
#include "document/DocumentManager.h"
#include "document/NotificationHub.h"
#include "document/ProjectData.h"
#include "export/ExportLeftovers.h"
#include "home/HomeBindings.h"
#include "home/HomeView.h"
#include "home/ProjectCard.h"
#include "support/FileSizeLimit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace tavrello;
using Command = AppCommands::Command;

namespace {

// Lets a test play the sign-in service.
class TestAuthenticationManager : public AuthenticationManager {
public:
    using AuthenticationManager::setAuthenticationAvailable;
    using AuthenticationManager::setOperationRunning;
    using AuthenticationManager::setSettingUp;
};

std::optional<bool> lightSystem() {
    return false;
}

// Counts the lines a logging category prints that contain a text. Counters may be nested:
// each line reaches every live counter.
class LogCounter {
public:
    explicit LogCounter(QString needle) : needle_(std::move(needle)) {
        if (counters_.empty())
            previous_ = qInstallMessageHandler(&LogCounter::handler);
        counters_.push_back(this);
    }
    ~LogCounter() {
        std::erase(counters_, this);
        if (counters_.empty()) {
            qInstallMessageHandler(previous_);
            previous_ = nullptr;
        }
    }
    int count() const { return count_; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        for (LogCounter* counter : counters_)
            if (message.contains(counter->needle_))
                ++counter->count_;
        if (previous_)
            previous_(type, context, message);
    }
    static inline std::vector<LogCounter*> counters_;
    static inline QtMessageHandler previous_ = nullptr;
    QString needle_;
    int count_ = 0;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        // The editor writes its project files under the home folder's Documents.
        previousHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toLocal8Bit());
    }
    void TearDown() override {
        qputenv("HOME", previousHome_);
        QSettings().clear();
    }

    QTemporaryDir home_;
    QByteArray previousHome_;
    AppStateManager appState{nullptr, lightSystem};
};

QWidget* labelled(const QString& name, QWidget* parent, int* built) {
    ++*built;
    auto* label = new QLabel(name, parent);
    label->setObjectName(name);
    return label;
}

Project someProject(const QString& name) {
    return ProjectLists::makeProject(name, "Design");
}

void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Shows the application with a new project of that name in its editor, once the editor has
// taken the menu commands; nothing when it does not get there.
DesignCanvas* openInEditor(TavrelloApp& app, const QString& name) {
    app.show();
    activate(app.window());
    app.projects().createNewProject(name, "Design");
    auto* editor = qobject_cast<DesignCanvas*>(app.rootView()->currentWidget());
    const AppStateManager& state = app.appStateManager();
    if (!editor || !QTest::qWaitFor([&] { return static_cast<bool>(state.saveAction); }))
        return nullptr;
    return editor;
}

} // namespace

TEST_F(ShellTest, RootSwitchesBetweenHomeAndEditorAndKeepsTheEditorForANewSelection) {
    TestAuthenticationManager auth;
    RootView root(appState, auth);
    int homes = 0, editors = 0;
    root.setHomeFactory([&](QWidget* p) { return labelled("home", p, &homes); });
    root.setEditorFactory([&](QWidget* p) { return labelled("editor", p, &editors); });
    root.evaluate();
    EXPECT_EQ(root.currentScreen(), RootView::Screen::home);
    EXPECT_EQ(homes, 1);

    appState.setSelectedProject(someProject("A"));
    EXPECT_EQ(root.currentScreen(), RootView::Screen::editor);
    EXPECT_EQ(root.currentWidget()->objectName(), QString("editor-view"));
    QPointer<QWidget> editor = root.currentWidget();
    appState.setSelectedProject(someProject("B"));
    EXPECT_EQ(root.currentWidget(), editor.data());
    EXPECT_EQ(editors, 1);

    appState.setSelectedProject(std::nullopt);
    EXPECT_EQ(root.currentScreen(), RootView::Screen::home);
    EXPECT_EQ(homes, 2) << "the home screen is built anew";
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); })) << "the editor is kept";
}

TEST_F(ShellTest, WaitingScreenOnlyAtStartUpAndContinueOfflineLeadsHome) {
    TestAuthenticationManager auth;
    // An account operation is no set-up: it never shows the waiting screen.
    auth.setOperationRunning(true);
    {
        RootView early(appState, auth);
        int earlyHomes = 0;
        early.setHomeFactory([&](QWidget* p) { return labelled("home", p, &earlyHomes); });
        early.evaluate();
        EXPECT_EQ(early.currentScreen(), RootView::Screen::home);
    }
    auth.setOperationRunning(false);
    auth.setSettingUp(true);
    RootView root(appState, auth);
    int homes = 0, editors = 0;
    root.setHomeFactory([&](QWidget* p) { return labelled("home", p, &homes); });
    root.setEditorFactory([&](QWidget* p) { return labelled("editor", p, &editors); });
    root.resize(1000, 750);
    root.show();
    root.evaluate();
    ASSERT_EQ(root.currentScreen(), RootView::Screen::loading);
    QWidget* notice = root.findChild<QWidget*>("authentication-delay-notice");
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisible());
    auth.setAuthenticationAvailable(false);
    EXPECT_EQ(root.currentScreen(), RootView::Screen::loading);
    EXPECT_TRUE(notice->isVisible());

    root.findChild<QPushButton*>("continue-offline-button")->click();
    EXPECT_FALSE(auth.isLoading());
    EXPECT_TRUE(auth.isOfflineMode());
    EXPECT_EQ(root.currentScreen(), RootView::Screen::home);

    // Later account operations never replace the editor (it would lose its undo history).
    appState.setSelectedProject(someProject("Open"));
    QPointer<QWidget> editor = root.currentWidget();
    auth.setOperationRunning(true);
    auth.setSettingUp(true);
    EXPECT_EQ(root.currentScreen(), RootView::Screen::editor);
    EXPECT_EQ(root.currentWidget(), editor.data());
    auth.setSettingUp(false);
    auth.setOperationRunning(false);
    EXPECT_EQ(root.currentWidget(), editor.data());
    EXPECT_EQ(editors, 1);
}

TEST_F(ShellTest, AuthenticationManagerWithoutAKeyGoesOfflineAtOnce) {
    // No Config.plist beside the test: no publishable key.
    AuthenticationManager auth;
    QSignalSpy loading(&auth, &AuthenticationManager::isLoadingChanged);
    EXPECT_FALSE(auth.isLoading());
    EXPECT_TRUE(auth.isAuthenticationAvailable());
    auth.initializeAuthentication();
    EXPECT_TRUE(auth.isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !auth.isLoading(); }, 1000)) << "long before the time-out";
    EXPECT_TRUE(auth.isOfflineMode());
    EXPECT_FALSE(auth.isAuthenticationAvailable());
    EXPECT_FALSE(auth.hasServiceClient());
    EXPECT_EQ(loading.count(), 2);
}

// An image-sequence export killed in the swap of its frames (two of three new ones in place,
// the older ones set aside) is completed as the application starts; an export still running
// (its listing held) is left alone.
TEST_F(ShellTest, AStartCompletesAnImageSequenceExportKilledInItsSwap) {
    QTemporaryDir folders;
    const QString killed = folders.filePath("killed"), running = folders.filePath("running");
    const QString journal = "/.frame.publishing-0F5D7A3C-1B2E-4C6D-8E9F-A0B1C2D3E4F5";
    for (const QString& sub :
         {killed + journal + "/new", killed + journal + "/old", running + journal + "/new"})
        ASSERT_TRUE(QDir().mkpath(sub));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(killed + "/frame_0000.png", "new 0");
    write(killed + "/frame_0001.png", "new 1");
    write(killed + journal + "/new/frame_0002.png", "new 2");
    for (int i = 0; i < 4; ++i)
        write(killed + journal + QStringLiteral("/old/frame_000%1.png").arg(i), "old");
    write(killed + "/notes.txt", "mine");
    write(running + journal + "/new/frame_0000.png", "its own");
    const QString listing = unfinishedExportsFolder();
    ASSERT_TRUE(listing.startsWith(home_.path())) << listing.toStdString();
    ASSERT_TRUE(QDir().mkpath(listing));
    write(listing + "/1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D", QFile::encodeName(killed));
    UnfinishedExportEntry stillRunning(running);
    ASSERT_FALSE(stillRunning.path().isEmpty());

    TavrelloApp app(appState);
    EXPECT_EQ(QDir(killed).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"frame_0000.png", "frame_0001.png", "frame_0002.png", "notes.txt"}));
    QFile last(killed + "/frame_0002.png");
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    EXPECT_EQ(last.readAll(), "new 2");
    EXPECT_TRUE(QFileInfo::exists(running + journal + "/new/frame_0000.png"));
    EXPECT_EQ(QDir(listing).entryList(QDir::Files), QStringList{QFileInfo(stillRunning.path()).fileName()});
}

TEST_F(ShellTest, HelpMenuShowsTheOverlayAndTheDimmerClosesIt) {
    TavrelloApp app(appState);
    app.show();
    InfoOverlayView* overlay = app.rootView()->overlay();
    EXPECT_FALSE(overlay->isVisible());

    app.commands().action(Command::voiceOverCompatibility)->trigger();
    EXPECT_TRUE(appState.isDocumentationVisible());
    EXPECT_EQ(appState.activeDocumentationType(), DocumentationType::voiceOverCompatibility);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->title(), QString("Screen Reader Compatibility"));
    // The dimmer covers the whole window, the menu bar above the screens included.
    EXPECT_EQ(overlay->parentWidget(), app.window());
    EXPECT_EQ(overlay->geometry(), app.window()->rect());
    ASSERT_TRUE(app.window()->menuBar()->isVisible());
    EXPECT_TRUE(overlay->geometry().contains(app.window()->menuBar()->geometry()));
    EXPECT_EQ(app.window()->childAt(app.window()->menuBar()->geometry().center()), overlay);

    // Another help item while it shows replaces the text in place.
    app.commands().action(Command::keyboardShortcuts)->trigger();
    EXPECT_EQ(overlay->title(), QString("Keyboard Shortcuts"));
    EXPECT_TRUE(overlay->content().startsWith("TAVRELLO KEYBOARD SHORTCUTS"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->panel()->size() == QSize(700, 600); }, 5000));

    // A click on the panel does nothing; one on the dimmer closes; the chosen text stays chosen.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->panel()->geometry().center());
    EXPECT_TRUE(appState.isDocumentationVisible());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, overlay->height() - 3));
    EXPECT_FALSE(appState.isDocumentationVisible());
    EXPECT_EQ(appState.activeDocumentationType(), DocumentationType::keyboardShortcuts);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay->isVisible(); }, 5000));

    // Visible without a chosen text: no overlay.
    AppStateManager fresh(nullptr, lightSystem);
    TavrelloApp other(fresh);
    other.show();
    fresh.setDocumentationVisible(true);
    EXPECT_FALSE(other.rootView()->overlay()->isVisible());
}

// Escape closes the help text wherever the focus is, the home screen's own Escape (which ends
// a search) included, and in the editor.
TEST_F(ShellTest, EscapeClosesTheHelpOverlay) {
    TavrelloApp app(appState);
    app.show();
    activate(app.window());
    InfoOverlayView* overlay = app.rootView()->overlay();
    auto* search = app.window()->findChild<QLineEdit*>("home-search-field");
    ASSERT_TRUE(search);
    search->setFocus();
    QTest::keyClicks(search, "abc");
    // The focus on a button of the home screen, where its own Escape shortcut is active.
    auto* newProject = app.window()->findChild<QPushButton*>("home-new-project");
    ASSERT_TRUE(newProject);
    newProject->setFocus();
    app.commands().action(Command::keyboardShortcuts)->trigger();
    ASSERT_TRUE(overlay->isVisible());
    QTest::keyClick(newProject, Qt::Key_Escape);
    EXPECT_FALSE(appState.isDocumentationVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay->isVisible(); }, 5000));
    EXPECT_EQ(search->text(), QString("abc")) << "the key was the overlay's only";

    // Without the overlay Escape is the screen's again: it ends the search.
    QTest::keyClick(newProject, Qt::Key_Escape);
    EXPECT_EQ(search->text(), QString());
    EXPECT_FALSE(appState.isDocumentationVisible());

    DesignCanvas* editor = openInEditor(app, "Help In Editor");
    ASSERT_TRUE(editor);
    editor->surface()->setFocus();
    app.commands().action(Command::voiceOverCompatibility)->trigger();
    ASSERT_TRUE(overlay->isVisible());
    QTest::keyClick(editor->surface(), Qt::Key_Escape);
    EXPECT_FALSE(appState.isDocumentationVisible());
}

// File > Open Project (Ctrl+O) works from the home screen and from the editor: the file opens as
// the project whose file it is, shown in the editor under its name in the top bar at once.
TEST_F(ShellTest, ControlOOpensAProjectFileFromHomeAndFromTheEditor) {
    auto dialogs = std::make_shared<test::ScriptedDialogs>();
    TavrelloApp app(appState);
    app.setDialogs(dialogs);
    app.setEditorFactory([&](QWidget* parent) -> QWidget* {
        return new DesignCanvas(appState, {}, dialogs, parent, app.editorEnvironment());
    });
    auto names = [](DesignCanvas* editor) {
        QStringList out;
        for (const CanvasElement& e : editor->controller().canvasElements())
            out << e.displayName;
        return out;
    };

    // A saved file holding only the circle.
    DesignCanvas* editor = openInEditor(app, "Circle Only");
    ASSERT_TRUE(editor);
    DesignCanvasController& first = editor->controller();
    first.deleteElement(first.canvasElements()[1].id, "Delete Element");
    ASSERT_TRUE(first.saveOrAskBeforeLeaving(DocumentSession::Leaving::toHome));
    const QString file = *first.projectFileURL(*appState.selectedProject());
    ASSERT_TRUE(QFileInfo(file).isFile());
    first.closeToHome();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.rootView()->currentScreen() == RootView::Screen::home; }));

    // From home: Ctrl+O opens the chosen file in the editor.
    activate(app.window());
    ASSERT_TRUE(app.commands().action(Command::openProject)->isEnabled());
    dialogs->openAnswer = file;
    QTest::keyClick(app.window(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
    ASSERT_TRUE(appState.selectedProject());
    const Project fromHome = *appState.selectedProject();
    EXPECT_EQ(fromHome.name, QString("Circle Only"));
    editor = qobject_cast<DesignCanvas*>(app.rootView()->currentWidget());
    ASSERT_TRUE(editor);
    EXPECT_EQ(names(editor), QStringList{"Blue Circle"});
    EXPECT_EQ(editor->topBar()->titleLabel()->text(), QString("Circle Only"));

    // From the editor, through the menu bar's key, with another project open.
    app.openNewProject(ProjectLists::makeProject("Other Reel", "Design"));
    ASSERT_EQ(editor->topBar()->titleLabel()->text(), QString("Other Reel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(appState.openProjectAction); }));
    activate(app.window());
    editor->surface()->setFocus();
    QTest::keyClick(editor->surface(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
    const Project fromEditor = *appState.selectedProject();
    EXPECT_EQ(fromEditor.id, fromHome.id) << "the file opened again went to another entry";
    EXPECT_EQ(fromEditor.name, QString("Circle Only"));
    EXPECT_EQ(names(editor), QStringList{"Blue Circle"});
    EXPECT_EQ(editor->topBar()->titleLabel()->text(), QString("Circle Only"));
    EXPECT_EQ(app.projects().recentProjects().front().id, fromEditor.id);

    // A file that cannot be read: an alert, and the editor keeps what it shows.
    dialogs->openAnswer = home_.filePath("missing.quennet");
    app.commands().action(Command::openProject)->trigger();
    EXPECT_EQ(dialogs->alerts.size(), 1);
    EXPECT_EQ(appState.selectedProject()->id, fromEditor.id);
}

// A project file opened with Ctrl+O, looked at (its elements selected) and left without a change,
// by Back to Home and then by Ctrl+Q, keeps its bytes: nothing is saved without a change.
TEST_F(ShellTest, AFileOpenedAndLeftUnchangedKeepsItsBytes) {
    auto dialogs = std::make_shared<test::ScriptedDialogs>();
    TavrelloApp app(appState);
    app.setDialogs(dialogs);
    app.setEditorFactory([&](QWidget* parent) -> QWidget* {
        return new DesignCanvas(appState, {}, dialogs, parent, app.editorEnvironment());
    });
    ProjectData data;
    data.elements = {
        CanvasElement(CanvasElement::ElementType::rectangle, QPointF(200, 150), QSizeF(120, 80), "A"),
        CanvasElement(CanvasElement::ElementType::ellipse, QPointF(400, 300), QSizeF(90, 90), "B")};
    // Compact: any save of the editor (indented) would change the bytes.
    const QByteArray bytes = data.encode(ProjectData::Format::compact);
    const QString file = home_.filePath("Looked At.quennet");
    ASSERT_TRUE(test::writeAll(file, bytes));

    app.show();
    activate(app.window());
    const auto openAndLook = [&] {
        dialogs->openAnswer = file;
        QTest::keyClick(app.window(), Qt::Key_O, Qt::ControlModifier);
        auto* editor = qobject_cast<DesignCanvas*>(app.rootView()->currentWidget());
        EXPECT_TRUE(editor);
        if (!editor)
            return static_cast<DesignCanvas*>(nullptr);
        for (const CanvasElement& e : data.elements)
            editor->controller().selectElement(e.id);
        QCoreApplication::processEvents();
        EXPECT_FALSE(appState.hasUnsavedChanges());
        return editor;
    };
    DesignCanvas* editor = openAndLook();
    ASSERT_TRUE(editor);
    QTest::mouseClick(editor->findChild<QAbstractButton*>("top-bar-close"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.rootView()->currentScreen() == RootView::Screen::home; }));
    EXPECT_EQ(test::readAll(file), bytes) << "Back to Home wrote the file";

    ASSERT_TRUE(openAndLook());
    activate(app.window());
    QTest::keyClick(app.window(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.window()->isVisible(); }));
    EXPECT_EQ(test::readAll(file), bytes) << "quitting wrote the file";
    // (Takes other programs left in the temporary folder may be recovered at the start.)
    const QStringList alerts =
        dialogs->alerts.filter(QRegularExpression("^(?!Recordings Recovered|Recordings? Lost)"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
    EXPECT_TRUE(dialogs->unsavedQuestions.isEmpty());
}

// A template chosen on the home screen whose sheet was closed (not cancelled) never fills a
// project made with New Design.
TEST_F(ShellTest, NewDesignIsBlankWhateverTemplateWasLeftChosen) {
    TavrelloApp app(appState);
    app.show();
    appState.setPendingTemplateID(QString("grid-template"));
    app.commands().action(Command::newDesign)->trigger();
    auto* editor = qobject_cast<DesignCanvas*>(app.rootView()->currentWidget());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(appState.pendingTemplateID().has_value());
    QStringList names;
    for (const CanvasElement& e : editor->controller().canvasElements())
        names << e.displayName;
    EXPECT_EQ(names, (QStringList{"Blue Circle", "Title Text"})) << "the new project's default content";
}

TEST_F(ShellTest, MenuBarHasTheCommandsAndUnsetItemsAreDisabled) {
    TavrelloApp app(appState);
    app.show();
    QStringList menus;
    for (QAction* a : app.window()->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "Debug", "Help"}));
    EXPECT_EQ(app.commands().action(Command::save)->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(app.commands().action(Command::redo)->shortcut(), QKeySequence("Ctrl+Shift+Z"));
    EXPECT_EQ(app.commands().action(Command::delete_)->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)}));
    EXPECT_EQ(app.commands().action(Command::keyboardShortcuts)->shortcut(), QKeySequence("Ctrl+/"));

    // At home no editor is installed: every forwarding item is disabled but Open Project, which
    // has work there too.
    for (const Command c : {Command::save, Command::saveAs, Command::undo, Command::redo, Command::cut,
                            Command::copy, Command::paste, Command::delete_, Command::selectAll})
        EXPECT_FALSE(app.commands().action(c)->isEnabled()) << int(c);
    EXPECT_TRUE(app.commands().action(Command::openProject)->isEnabled());
    EXPECT_TRUE(app.commands().action(Command::newDesign)->isEnabled());
    EXPECT_TRUE(app.commands().action(Command::keyboardShortcuts)->isEnabled());
    // The diagnostics work from any screen.
    for (const Command c : {Command::runPermissionDiagnostic, Command::testBasicPermissions,
                            Command::runEndToEndCaptureTest, Command::testScreenRecording})
        EXPECT_TRUE(app.commands().action(c)->isEnabled()) << int(c);
    EXPECT_EQ(app.commands().action(Command::runPermissionDiagnostic)->shortcut(),
              QKeySequence("Ctrl+Shift+D"));

    // A callback set later enables its item as soon as a menu opens.
    int copies = 0;
    appState.copyAction = [&] { ++copies; };
    QMenu* edit = app.window()->menuBar()->findChild<QMenu*>("menu-edit");
    emit edit->aboutToShow();
    EXPECT_TRUE(app.commands().action(Command::copy)->isEnabled());
    app.commands().action(Command::copy)->trigger();
    EXPECT_EQ(copies, 1);
}

namespace {

// The project files under a folder that hold a text.
int projectFilesHolding(const QString& folder, const QByteArray& text) {
    int found = 0;
    QDirIterator it(folder, {"*.quennet"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        found += file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    }
    return found;
}

} // namespace

// File > Quit (Ctrl+Q) on both screens takes the path closing the window takes: the window
// closes, the lists are saved, and the editor saves its project with what was last added.
TEST_F(ShellTest, QuitClosesTheWindowAndSavesTheListsAndTheOpenProject) {
    enum class Way { key, menuBarItem, topBarItem };
    const struct {
        const char* name;
        bool inEditor;
        Way way;
    } cases[] = {
        {"home, Ctrl+Q", false, Way::key},
        {"home, File > Quit", false, Way::menuBarItem},
        {"editor, Ctrl+Q", true, Way::key},
        {"editor, the top bar's File > Quit", true, Way::topBarItem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().clear();
        AppStateManager state(nullptr, lightSystem);
        TavrelloApp app(state);
        QAction* quit = app.commands().action(Command::quit);
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
        EXPECT_EQ(app.window()->menuBar()->findChild<QMenu*>("menu-file")->actions().constLast(), quit);
        const QByteArray mark = QByteArray("Quit Box ") + c.name;
        if (c.inEditor) {
            DesignCanvas* editor = openInEditor(app, "Quitter");
            ASSERT_NE(editor, nullptr);
            CanvasElement box(CanvasElement::ElementType::rectangle, QPointF(200, 150), QSizeF(120, 80),
                              QString::fromUtf8(mark));
            editor->controller().addElementToCanvas(box, "Add Rectangle");
        } else {
            app.show();
            activate(app.window());
        }
        const QByteArray sentinel("sentinel");
        QSettings().setValue("userProjects", sentinel);
        EXPECT_TRUE(quit->isEnabled());
        switch (c.way) {
        case Way::key:
            QTest::keyClick(app.window(), Qt::Key_Q, Qt::ControlModifier);
            break;
        case Way::menuBarItem:
            quit->trigger();
            break;
        case Way::topBarItem: {
            auto* item = app.window()->findChild<QAction*>("top-bar-quit");
            ASSERT_NE(item, nullptr);
            item->trigger();
            break;
        }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !app.window()->isVisible(); }, 2000)) << "the window stays";
        EXPECT_EQ(state.scenePhase(), ScenePhase::background);
        EXPECT_NE(QSettings().value("userProjects").toByteArray(), sentinel) << "the lists were not saved";
        if (c.inEditor) {
            EXPECT_EQ(projectFilesHolding(home_.path(), mark), 1) << "the open project was not saved";
        }
    }
}

// A quit, a close of the window, Back to Home, or another project opened or made in the editor,
// whose save fails (each write stops short, as on a full disk) asks one question, and only the
// answer decides: Cancel keeps the window, the editor and the change, unsaved; leaving without
// saving goes and writes nothing, then or later; Save As writes the chosen file and goes.
TEST_F(ShellTest, LeavingWhenTheSaveFailsAsksOnceAndDoesWhatTheUserChose) {
    using Choice = EditorDialogs::UnsavedChoice;
    enum class Way { key, windowClose, backToHome, openAnother, newDesign };
    const struct {
        const char* name;
        Way way;
        Choice answer;
    } cases[] = {
        {"Ctrl+Q, Cancel", Way::key, Choice::cancel},
        {"Ctrl+Q, Quit Without Saving", Way::key, Choice::discard},
        {"Ctrl+Q, Save As", Way::key, Choice::saveAs},
        {"closing the window, Cancel", Way::windowClose, Choice::cancel},
        {"closing the window, Quit Without Saving", Way::windowClose, Choice::discard},
        {"Back to Home, Cancel", Way::backToHome, Choice::cancel},
        {"Back to Home, Close Without Saving", Way::backToHome, Choice::discard},
        {"Back to Home, Save As", Way::backToHome, Choice::saveAs},
        {"Open Project, Cancel", Way::openAnother, Choice::cancel},
        {"Open Project, Close Without Saving", Way::openAnother, Choice::discard},
        {"New Design, Cancel", Way::newDesign, Choice::cancel},
    };
    const QString projects = home_.filePath("Documents/Tavrello Projects");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().clear();
        const QByteArray mark = QByteArray("Unsaved Box ") + c.name;
        const QString elsewhere = home_.filePath(QString("Elsewhere %1.quennet").arg(++n));
        auto dialogs = std::make_shared<test::ScriptedDialogs>();
        {
            AppStateManager state(nullptr, lightSystem);
            TavrelloApp app(state);
            app.setDialogs(dialogs);
            app.setEditorFactory([&](QWidget* parent) -> QWidget* {
                return new DesignCanvas(state, {}, dialogs, parent, app.editorEnvironment());
            });
            DesignCanvas* editor = openInEditor(app, "Full Disk");
            ASSERT_NE(editor, nullptr);
            DesignCanvasController& controller = editor->controller();
            ASSERT_TRUE(controller.saveWorkingFile());
            const QString other = home_.filePath(QString("Other %1.quennet").arg(n));
            ASSERT_TRUE(QFile::copy(*controller.projectFileURL(*state.selectedProject()), other));

            test::FileSizeLimit full(64);
            ASSERT_TRUE(full.isSet());
            controller.addElementToCanvas(CanvasElement(CanvasElement::ElementType::rectangle,
                                                        QPointF(200, 150), QSizeF(120, 80),
                                                        QString::fromUtf8(mark)),
                                          "Add Rectangle");
            ASSERT_TRUE(state.hasUnsavedChanges());
            dialogs->unsavedAnswers = {c.answer};
            dialogs->saveAnswer = QUrl::fromLocalFile(elsewhere);
            // Room again by the time the user answers: whatever writes afterwards would succeed.
            dialogs->beforeUnsavedAnswer = [&full] { full.lift(); };

            switch (c.way) {
            case Way::key:
                activate(app.window());
                QTest::keyClick(app.window(), Qt::Key_Q, Qt::ControlModifier);
                break;
            case Way::windowClose:
                app.window()->close();
                break;
            case Way::backToHome:
                QTest::mouseClick(editor->findChild<QAbstractButton*>("top-bar-close"), Qt::LeftButton);
                break;
            case Way::openAnother:
                dialogs->openAnswer = other;
                editor->topBar()->findChild<QAction*>("top-bar-open-project")->trigger();
                break;
            case Way::newDesign:
                app.openNewProject(ProjectLists::makeProject("Next Design", "Design"));
                break;
            }
            ASSERT_EQ(dialogs->unsavedQuestions.size(), 1) << dialogs->alerts.join('\n').toStdString();
            const QString question = dialogs->unsavedQuestions.first();
            EXPECT_TRUE(question.contains("Full Disk")) << question.toStdString();
            EXPECT_TRUE(question.contains("File too large")) << question.toStdString();
            const bool quits = c.way == Way::key || c.way == Way::windowClose;
            EXPECT_TRUE(question.endsWith(quits ? "| Quit Without Saving" : "| Close Without Saving"))
                << question.toStdString();
            if (c.answer == Choice::cancel) {
                EXPECT_TRUE(app.window()->isVisible());
                ASSERT_EQ(app.rootView()->currentWidget(), editor);
                const std::vector<CanvasElement>& shown = controller.canvasElements();
                EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const CanvasElement& e) {
                    return e.displayName == QString::fromUtf8(mark);
                }));
                EXPECT_TRUE(state.hasUnsavedChanges());
                EXPECT_EQ(projectFilesHolding(projects, mark), 0);
                EXPECT_EQ(state.selectedProject()->name, QString("Full Disk"));
            } else if (c.way == Way::backToHome) {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return app.rootView()->currentScreen() == RootView::Screen::home; }, 2000));
            } else if (c.way == Way::openAnother) {
                EXPECT_EQ(state.selectedProject()->name, QString("Other %1").arg(n));
                EXPECT_EQ(controller.documentManager().projectURL().toLocalFile(), other);
            } else {
                EXPECT_FALSE(app.window()->isVisible());
            }
            EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
            if (c.answer == Choice::cancel)
                continue; // the window stays; what its end saves is another matter
        }
        // The application has gone too: nothing more was asked or said, and only Save As wrote.
        EXPECT_EQ(dialogs->unsavedQuestions.size(), 1);
        EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
        EXPECT_EQ(projectFilesHolding(projects, mark), 0);
        EXPECT_EQ(test::readAll(elsewhere).contains(mark), c.answer == Choice::saveAs);
    }
}

// The title names the open project, marked while it holds unsaved changes, so the desktop's
// window list tells windows apart; the home screen's window is plain "Tavrello".
TEST_F(ShellTest, WindowTitleNamesTheOpenProjectAndMarksUnsavedChanges) {
    TavrelloApp app(appState);
    app.show();
    const auto title = [&] { return app.window()->windowHandle()->title(); };
    EXPECT_EQ(title(), QString("Tavrello"));
    DesignCanvas* editor = openInEditor(app, "Poster [*] Draft");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(title(), QString::fromUtf8("Poster [*] Draft \u2014 Tavrello"));
    DesignCanvasController& controller = editor->controller();
    controller.addElementToCanvas(
        CanvasElement(CanvasElement::ElementType::rectangle, QPointF(200, 150), QSizeF(120, 80), "Box"),
        "Add Rectangle");
    EXPECT_EQ(title(), QString::fromUtf8("Poster [*] Draft* \u2014 Tavrello"));
    ASSERT_TRUE(controller.saveWorkingFile());
    EXPECT_EQ(title(), QString::fromUtf8("Poster [*] Draft \u2014 Tavrello"));
    controller.closeToHome();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.rootView()->currentScreen() == RootView::Screen::home; }));
    EXPECT_EQ(title(), QString("Tavrello"));
}

// After Save As (the menu's item) the window names the new file's project, unmarked: the file
// chosen holds every change; the next change marks it again.
TEST_F(ShellTest, SaveAsLeavesTheTitleUnmarked) {
    auto dialogs = std::make_shared<test::ScriptedDialogs>();
    TavrelloApp app(appState);
    app.setDialogs(dialogs);
    app.setEditorFactory([&](QWidget* parent) -> QWidget* {
        return new DesignCanvas(appState, {}, dialogs, parent, app.editorEnvironment());
    });
    DesignCanvas* editor = openInEditor(app, "Poster");
    ASSERT_NE(editor, nullptr);
    const auto title = [&] { return app.window()->windowHandle()->title(); };
    DesignCanvasController& controller = editor->controller();
    const auto addBox = [&] {
        controller.addElementToCanvas(
            CanvasElement(CanvasElement::ElementType::rectangle, QPointF(200, 150), QSizeF(120, 80), "Box"),
            "Add Rectangle");
    };
    addBox();
    EXPECT_EQ(title(), QString::fromUtf8("Poster* \u2014 Tavrello"));
    const QString chosen = home_.filePath("Poster Final.quennet");
    dialogs->saveAnswer = QUrl::fromLocalFile(chosen);
    QAction* saveAs = app.commands().action(Command::saveAs);
    ASSERT_TRUE(saveAs && saveAs->isEnabled());
    saveAs->trigger();
    ASSERT_EQ(dialogs->savePanels, 1);
    ASSERT_TRUE(QFileInfo::exists(chosen));
    EXPECT_EQ(title(), QString::fromUtf8("Poster Final \u2014 Tavrello"));
    EXPECT_FALSE(appState.hasUnsavedChanges());
    addBox();
    EXPECT_EQ(title(), QString::fromUtf8("Poster Final* \u2014 Tavrello"));
    EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
}

// File > Open Project starts in the projects folder from the home screen (nothing chosen before)
// and beside the open project's file in the editor, whatever folder was chosen last; never in
// the folder the program was started from.
TEST_F(ShellTest, OpenProjectPanelStartsInTheProjectsFolderOrBesideTheOpenProject) {
    const QString projects = home_.filePath("Documents/Tavrello Projects");
    ASSERT_TRUE(QDir().mkpath(projects));
    const QString away = home_.filePath("Away");
    ASSERT_TRUE(QDir().mkpath(away));
    TavrelloApp app(appState);
    // Runs the command with a file panel's answer ready; gives the folder the panel started in.
    const auto startFolderOfPanel = [&](const std::function<void()>& command,
                                        const std::function<void(QFileDialog*)>& answer) {
        QString folder;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* panel = qobject_cast<QFileDialog*>(w);
                    panel && panel->isVisible() && folder.isEmpty()) {
                    folder = panel->directory().absolutePath();
                    answer(panel);
                }
        });
        poll.start(20);
        command();
        return folder;
    };
    const auto cancel = [](QFileDialog* panel) { panel->reject(); };
    const auto open = [&] { app.commands().action(Command::openProject)->trigger(); };
    app.show();
    activate(app.window());
    EXPECT_EQ(startFolderOfPanel(open, cancel), projects);

    DesignCanvas* editor = openInEditor(app, "Beside");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(appState.openProjectAction); }));
    EXPECT_EQ(startFolderOfPanel(open, cancel), projects);
    // Saved as a file of another folder, then a folder chosen elsewhere since: the panel opens
    // beside the project.
    startFolderOfPanel(appState.saveAsAction, [&](QFileDialog* panel) {
        // Typed into the name field and confirmed, as a person does.
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setText(away + "/Beside Away.quennet");
        // The project's own file, proposed and selected in the list, would go before the name.
        for (auto* files : panel->findChildren<QAbstractItemView*>())
            if (files->selectionModel())
                files->selectionModel()->clearSelection();
        QTest::keyClick(name, Qt::Key_Return);
    });
    ASSERT_EQ(editor->controller().documentManager().projectURL().toLocalFile().toStdString(),
              (away + "/Beside Away.quennet").toStdString());
    QSettings().setValue("dialogFolders/project", home_.path());
    EXPECT_EQ(startFolderOfPanel(open, cancel).toStdString(), away.toStdString());
}

namespace {

// The controls of a bar that are cut off or hidden in a window: each must show in full inside
// its parents and the window, at least as large as it asks to be at the least, and apart from
// the others. One line each, with what is wrong.
QStringList clippedControls(QWidget* bar) {
    QStringList problems;
    const QWidget* window = bar->window();
    std::vector<std::pair<QWidget*, QRect>> placed;
    for (QWidget* w : bar->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || w->inherits("QLineEdit");
        if (!control || w->isHidden())
            continue;
        const QString name = w->objectName().isEmpty() ? w->accessibleName() : w->objectName();
        if (!w->isVisible()) {
            problems << name + " is not shown";
            continue;
        }
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(inWindow))
            problems << name + " reaches outside the window";
        for (QWidget* up = w; up != bar; up = up->parentWidget()) {
            const QWidget* parent = up->parentWidget();
            if (!QRect(QPoint(0, 0), parent->size())
                     .contains(QRect(up->mapTo(parent, QPoint(0, 0)), up->size())))
                problems << name + " is cut by " + parent->objectName();
        }
        // What a layout leaves it at the least: its own minimum where one is set, else its hint.
        const QSize hint = w->minimumSizeHint();
        const QSize least(w->minimumWidth() > 0 ? w->minimumWidth() : hint.width(),
                          w->minimumHeight() > 0 ? w->minimumHeight() : hint.height());
        if (w->width() < least.width() || w->height() < least.height())
            problems << name + " is squashed";
        for (const auto& [other, rect] : placed)
            if (rect.intersects(inWindow))
                problems << name + " overlaps " + other->objectName();
        placed.emplace_back(w, inWindow);
    }
    return problems;
}

} // namespace

// The window cannot be made smaller than the size at which the editor's top bar and tool
// picker show every control in full, however long the project's name.
TEST_F(ShellTest, AtItsSmallestTheWindowShowsEveryTopBarControlAndTheToolPicker) {
    TavrelloApp app(appState);
    DesignCanvas* editor =
        openInEditor(app, "A project whose name is long enough to crowd the top bar's controls");
    ASSERT_NE(editor, nullptr);
    QWidget* window = app.window();
    window->resize(400, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == window->minimumSize(); }));
    QCoreApplication::processEvents();
    const QSize smallest = window->size();
    EXPECT_LT(smallest.width(), 1280) << "no smaller than the size it opens at";
    for (const char* name : {"canvas-top-bar", "design-toolbar"}) {
        SCOPED_TRACE(name);
        auto* bar = editor->findChild<QWidget*>(name);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(clippedControls(bar).isEmpty()) << "at " << smallest.width() << " x " << smallest.height()
                                                    << ": " << clippedControls(bar).join("; ").toStdString();
    }
    const QList<QAbstractButton*> tools =
        editor->findChild<QWidget*>("design-toolbar")->findChildren<QAbstractButton*>();
    EXPECT_EQ(tools.size(), 4);
    for (const char* name : {"top-bar-media-library", "top-bar-camera", "top-bar-export",
                             "top-bar-preferences", "auth-sign-in-button", "top-bar-menu-file"}) {
        auto* control = editor->findChild<QWidget*>(name);
        EXPECT_TRUE(control && control->isVisible()) << name;
    }
}

TEST_F(ShellTest, NewDesignFromTheMenuOpensAnUntitledProjectEachTime) {
    TavrelloApp app(appState);
    app.show();
    app.commands().action(Command::newDesign)->trigger();
    ASSERT_TRUE(appState.selectedProject());
    const Project first = *appState.selectedProject();
    EXPECT_EQ(first.name, QString("Untitled"));
    EXPECT_EQ(first.thumbnail, QString("rectangle.on.rectangle"));
    EXPECT_EQ(app.rootView()->currentScreen(), RootView::Screen::editor);

    app.commands().action(Command::newComponentLibrary)->trigger();
    const Project second = *appState.selectedProject();
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(second.thumbnail, QString("square.grid.3x3"));
    ASSERT_GE(app.projects().recentProjects().size(), 2u);
    EXPECT_EQ(app.projects().recentProjects()[0].id, second.id);
    EXPECT_EQ(app.projects().recentProjects()[1].id, first.id);
}

// The auto-save waits 3 s after a change; Ctrl+N within them must not take the change along.
TEST_F(ShellTest, NewDesignSavesTheOpenProjectFirst) {
    TavrelloApp app(appState);
    DesignCanvas* editor = openInEditor(app, "Before New");
    ASSERT_TRUE(editor);
    DesignCanvasController& controller = editor->controller();
    const Project before = *appState.selectedProject();
    const QString file = *controller.projectFileURL(before);
    controller.deleteElement(controller.canvasElements().front().id, "Delete Element");
    ASSERT_TRUE(controller.isAutoSavePending());

    activate(app.window());
    QTest::keyClick(app.window(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(appState.selectedProject());
    ASSERT_NE(appState.selectedProject()->id, before.id);
    ASSERT_TRUE(QFileInfo::exists(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(ProjectData::decode(saved.readAll()).elements.size(), 1u);
}

// The file opened is the file saved: a listed project's file opens as that project, a file
// elsewhere opens where it lies and joins the lists there, and opening either again adds no
// entry. The project open before is saved to its own file and keeps its content.
TEST_F(ShellTest, AnOpenedProjectFileIsTheFileSavedAndListedOnce) {
    QSettings().setValue("recentProjects", QByteArray("[]"));
    QSettings().setValue("userProjects", QByteArray("[]"));
    auto dialogs = std::make_shared<test::ScriptedDialogs>();
    TavrelloApp app(appState);
    app.setDialogs(dialogs);
    app.setEditorFactory([&](QWidget* parent) -> QWidget* {
        return new DesignCanvas(appState, {}, dialogs, parent, app.editorEnvironment());
    });
    auto names = [](const DesignCanvasController& editor) {
        QStringList out;
        for (const CanvasElement& e : editor.canvasElements())
            out << e.displayName;
        return out;
    };
    const QString projectsFolder = home_.filePath("Documents/Tavrello Projects");
    const auto projectFiles = [&] { return QDir(projectsFolder).entryList(QDir::Files | QDir::Hidden); };

    // "First Reel" keeps only the circle; "Second Reel" keeps only the title, not yet saved.
    DesignCanvas* editor = openInEditor(app, "First Reel");
    ASSERT_TRUE(editor);
    const Project first = *appState.selectedProject();
    const QString firstFile = *editor->controller().projectFileURL(first);
    editor->controller().deleteElement(editor->controller().canvasElements()[1].id, "Delete Element");
    app.openNewProject(ProjectLists::makeProject("Second Reel", "Design"));
    const Project second = *appState.selectedProject();
    DesignCanvasController& controller = editor->controller();
    controller.deleteElement(controller.canvasElements()[0].id, "Delete Element");
    ASSERT_EQ(app.projects().userProjects().size(), 2u);

    // The first project's file, opened from the editor: that project, no copy.
    dialogs->openAnswer = firstFile;
    editor->topBar()->findChild<QAction*>("top-bar-open-project")->trigger();
    ASSERT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
    EXPECT_EQ(appState.selectedProject()->id, first.id);
    EXPECT_EQ(editor->topBar()->titleLabel()->text(), QString("First Reel"));
    EXPECT_EQ(names(controller), QStringList{"Blue Circle"});
    EXPECT_EQ(controller.documentManager().projectURL().toLocalFile(), firstFile);
    EXPECT_EQ(app.projects().userProjects().size(), 2u);
    EXPECT_EQ(projectFiles().size(), 2) << projectFiles().join(", ").toStdString();

    // A file elsewhere: it opens where it lies, is listed there, and saves reach it.
    QDir().mkpath(home_.filePath("Desktop"));
    const QString outside = home_.filePath("Desktop/Client Cut.quennet");
    ASSERT_TRUE(QFile::copy(firstFile, outside));
    dialogs->openAnswer = outside;
    editor->topBar()->findChild<QAction*>("top-bar-open-project")->trigger();
    ASSERT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
    const Project opened = *appState.selectedProject();
    EXPECT_NE(opened.id, first.id);
    EXPECT_EQ(opened.name, QString("Client Cut"));
    EXPECT_EQ(opened.fileURL, QUrl::fromLocalFile(outside));
    EXPECT_EQ(controller.documentManager().projectURL().toLocalFile(), outside);
    controller.setSelectedTool(DesignTool::rectangle);
    controller.updateShapeDrawing({10, 10}, {60, 60}, false);
    controller.finishShapeDrawing({60, 60});
    ASSERT_TRUE(controller.saveWorkingFile());
    EXPECT_EQ(ProjectData::decode(test::readAll(outside)).elements.size(), 2u);
    EXPECT_EQ(projectFiles().size(), 2) << "a copy was written into the projects folder";

    // Opened again, from the editor and from home: the same entry, no second card.
    for (const bool fromHome : {false, true}) {
        if (fromHome) {
            controller.closeToHome();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return app.rootView()->currentScreen() == RootView::Screen::home; }));
            app.openProjectFile();
        } else {
            editor->topBar()->findChild<QAction*>("top-bar-open-project")->trigger();
        }
        ASSERT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
        ASSERT_TRUE(appState.selectedProject());
        EXPECT_EQ(appState.selectedProject()->id, opened.id) << fromHome;
        EXPECT_EQ(app.projects().userProjects().size(), 3u) << fromHome;
        EXPECT_EQ(app.projects().recentProjects().front().id, opened.id) << fromHome;
    }

    const std::vector<Project>& listed = app.projects().userProjects();
    EXPECT_EQ(listed[0].id, first.id);
    EXPECT_EQ(listed[1].id, second.id);
    EXPECT_EQ(listed[2].id, opened.id);
    auto* shown = qobject_cast<DesignCanvas*>(app.rootView()->currentWidget());
    ASSERT_TRUE(shown);
    const struct {
        Project project;
        QStringList elements;
        QString file;
    } reopened[] = {{first, {"Blue Circle"}, firstFile},
                    {second, {"Title Text"}, *DesignCanvasController::projectFileURL(second)},
                    {opened, {"Blue Circle", "Rectangle"}, outside}};
    for (const auto& r : reopened) {
        app.projects().selectProject(r.project);
        EXPECT_EQ(names(shown->controller()), r.elements) << r.project.name.toStdString();
        EXPECT_EQ(shown->controller().documentManager().projectURL().toLocalFile(), r.file);
    }
}

// One QAction per command: with the menu bar and the editor both on screen, Ctrl+S saves once.
TEST_F(ShellTest, ControlSSavesExactlyOnceWithTheEditorOpen) {
    TavrelloApp app(appState);
    ASSERT_TRUE(openInEditor(app, "Shortcut Test"));

    int calls = 0;
    const AppStateManager::Action editorSave = appState.saveAction;
    appState.saveAction = [&] {
        ++calls;
        editorSave();
    };
    LogCounter saves("Working file successfully saved");
    LogCounter keyboardSaves("Manual save triggered via keyboard shortcut");
    activate(app.window());
    QTest::keyClick(app.window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves.count() > 0; })) << "Control-S did not save";
    QCoreApplication::processEvents();
    // The editor's own key handling or the menu bar's Save may take the key, never both.
    EXPECT_EQ(calls + keyboardSaves.count(), 1);
    EXPECT_EQ(saves.count(), 1);
}

// Ctrl+S in the window on a project file that another program renamed meanwhile: the window's
// question says where it is now and offers Save There, Save As… and Cancel; Cancel writes
// nothing, Save There writes the renamed file and the project goes on there, under the file's
// new name: the window's title, the top bar and the home screen's lists say it. No file
// reappears at the old name.
TEST_F(ShellTest, ControlSOnAFileRenamedMeanwhileAsksWhereToSave) {
    TavrelloApp app(appState);
    DesignCanvas* editor = openInEditor(app, "Renamed Reel");
    ASSERT_NE(editor, nullptr);
    DesignCanvasController& controller = editor->controller();
    const auto addBox = [&](const QString& name) {
        controller.addElementToCanvas(
            CanvasElement(CanvasElement::ElementType::rectangle, QPointF(200, 150), QSizeF(120, 80), name),
            "Add Rectangle");
    };
    addBox("Before");
    activate(app.window());
    QTest::keyClick(app.window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(appState.hasUnsavedChanges());
    const QString file = controller.documentManager().projectURL().toLocalFile();
    const QString renamed = QFileInfo(file).absolutePath() + "/Renamed Reel final.quennet";
    ASSERT_TRUE(QFile::rename(file, renamed));
    const QByteArray saved = test::readAll(renamed);
    addBox("After");

    // Answers the window's question with the button of that name, once it is up.
    QString question;
    QStringList buttons;
    const auto answerWith = [&](const QString& buttonName) {
        question.clear();
        buttons.clear();
        auto* poll = new QTimer(app.window());
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll, buttonName] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll->deleteLater();
            question = box->text() + " | " + box->informativeText();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            QTest::mouseClick(box->findChild<QPushButton*>(buttonName), Qt::LeftButton);
        });
        poll->start(20);
    };

    answerWith("save-elsewhere-cancel");
    QTest::keyClick(app.window(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(
        question.startsWith("The Project File Was Moved | Another program moved or renamed the project "
                            "file: it was at " +
                            file + " and is now at " + renamed))
        << question.toStdString();
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"Cancel", "Save As…", "Save There"}));
    EXPECT_TRUE(appState.hasUnsavedChanges());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(test::readAll(renamed), saved);

    answerWith("save-elsewhere-save");
    QTest::keyClick(app.window(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(question.isEmpty()) << "Ctrl+S did not ask again";
    EXPECT_FALSE(appState.hasUnsavedChanges());
    EXPECT_FALSE(QFileInfo::exists(file));
    const ProjectData written = ProjectData::decode(test::readAll(renamed));
    ASSERT_EQ(written.elements.size(), 4u);
    EXPECT_EQ(written.elements.back().displayName, "After");
    EXPECT_EQ(controller.documentManager().projectURL().toLocalFile(), renamed);
    EXPECT_EQ(appState.selectedProject()->fileURL, QUrl::fromLocalFile(renamed));

    // The project is named after its file now, wherever its name is shown.
    EXPECT_EQ(app.window()->windowTitle().toStdString(), "Renamed Reel final[*] \u2014 Tavrello");
    EXPECT_EQ(appState.selectedProject()->name.toStdString(), "Renamed Reel final");
    EXPECT_EQ(appState.currentProjectName().toStdString(), "Renamed Reel final");
    auto* title = editor->findChild<QLabel*>("top-bar-project-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "Renamed Reel final");
    const QUuid id = appState.selectedProject()->id;
    for (const std::vector<Project>* list :
         {&app.projects().userProjects(), &app.projects().recentProjects()}) {
        const auto listed =
            std::find_if(list->begin(), list->end(), [&](const Project& p) { return p.id == id; });
        ASSERT_NE(listed, list->end());
        EXPECT_EQ(listed->name.toStdString(), "Renamed Reel final");
        EXPECT_EQ(listed->fileURL, QUrl::fromLocalFile(renamed)) << listed->name.toStdString();
    }

    // Moved to another folder under its name, it keeps the name it has.
    const QString moved = QFileInfo(file).absolutePath() + "/Elsewhere/Renamed Reel final.quennet";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).absolutePath()));
    ASSERT_TRUE(QFile::rename(renamed, moved));
    addBox("Later");
    answerWith("save-elsewhere-save");
    QTest::keyClick(app.window(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(question.isEmpty()) << "Ctrl+S did not ask";
    EXPECT_FALSE(appState.hasUnsavedChanges());
    EXPECT_EQ(appState.selectedProject()->fileURL, QUrl::fromLocalFile(moved));
    EXPECT_EQ(app.window()->windowTitle().toStdString(), "Renamed Reel final[*] \u2014 Tavrello");
    EXPECT_EQ(title->text().toStdString(), "Renamed Reel final");
}

namespace {

// Every key that an enabled action of the window is bound to or shows beside its text in a
// menu, with the commands that carry it: an action's text without the key, its mnemonic and
// its closing dots ("Save As…" and "Save As..." are one command).
std::map<QString, QSet<QString>> commandsByKey(QWidget* window, std::map<QString, int>* bindings) {
    QSet<QAction*> actions;
    for (QWidget* widget : window->findChildren<QWidget*>())
        for (QAction* action : widget->actions())
            actions.insert(action);
    for (QAction* action : window->findChildren<QAction*>())
        actions.insert(action);
    std::map<QString, QSet<QString>> byKey;
    for (QAction* action : std::as_const(actions)) {
        if (!action->isEnabled() || action->isSeparator())
            continue;
        QString command = action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        for (const QString& dots : {QStringLiteral("…"), QStringLiteral("...")})
            if (command.endsWith(dots))
                command.chop(dots.size());
        QList<QKeySequence> keys = action->shortcuts();
        for (const QKeySequence& key : keys)
            ++(*bindings)[key.toString(QKeySequence::PortableText)];
        const QString shown = action->text().section(QLatin1Char('\t'), 1);
        if (!shown.isEmpty())
            keys << QKeySequence::fromString(shown, QKeySequence::NativeText);
        for (const QKeySequence& key : std::as_const(keys))
            byKey[key.toString(QKeySequence::PortableText)].insert(command);
    }
    return byKey;
}

void expectOneCommandPerKey(QWidget* window) {
    std::map<QString, int> bindings;
    const std::map<QString, QSet<QString>> byKey = commandsByKey(window, &bindings);
    EXPECT_FALSE(byKey.empty());
    for (const auto& [key, commands] : byKey)
        EXPECT_EQ(commands.size(), 1)
            << key.toStdString() << " names " << QStringList(commands.values()).join(", ").toStdString();
    // Two enabled actions bound to one key are ambiguous to Qt, which then runs neither.
    for (const auto& [key, count] : bindings)
        EXPECT_EQ(count, 1) << key.toStdString() << " is bound " << count << " times";
}

} // namespace

// One key, one command, on the home screen and in the editor: no two enabled actions of the
// window are bound to one key, and no key is shown for two different commands across the
// application's menu bar and the editor's top bar.
TEST_F(ShellTest, NoTwoCommandsOfTheWindowShareAKey) {
    TavrelloApp app(appState);
    app.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.rootView()->currentScreen() == RootView::Screen::home; }));
    {
        SCOPED_TRACE("home");
        expectOneCommandPerKey(app.window());
    }
    ASSERT_TRUE(openInEditor(app, "Keys Test"));
    app.commands().refreshEnabled();
    SCOPED_TRACE("editor");
    expectOneCommandPerKey(app.window());
    // Save As keeps Control-Shift-S.
    EXPECT_EQ(app.commands().action(Command::saveAs)->shortcut(), QKeySequence("Ctrl+Shift+S"));
    EXPECT_TRUE(app.commands().action(Command::saveAs)->isEnabled());
}

TEST_F(ShellTest, UndoIsDisabledWhileNothingCanBeUndone) {
    TavrelloApp app(appState);
    DesignCanvas* editor = openInEditor(app, "Undo Test");
    ASSERT_TRUE(editor);
    QAction* undo = app.commands().action(Command::undo);
    EXPECT_FALSE(appState.canUndo());
    EXPECT_FALSE(undo->isEnabled());

    int undos = 0;
    const AppStateManager::Action editorUndo = appState.undoAction;
    appState.undoAction = [&] {
        ++undos;
        editorUndo();
    };
    activate(app.window());
    QTest::keyClick(app.window(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 0);

    DesignCanvasController& controller = editor->controller();
    ASSERT_FALSE(controller.canvasElements().empty());
    const std::size_t count = controller.canvasElements().size();
    controller.deleteElement(controller.canvasElements().front().id, "Delete Element");
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState.canUndo(); }));
    EXPECT_TRUE(undo->isEnabled());
    QTest::keyClick(app.window(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.canvasElements().size() == count; }));
}

TEST_F(ShellTest, SceneMovingToTheBackgroundSavesTheListsAndOtherPhasesDoNot) {
    TavrelloApp app(appState);
    app.show();
    ASSERT_EQ(app.projects().userProjects().size(), 3u); // first run samples
    const QByteArray sentinel("sentinel");
    QSettings().setValue("recentProjects", sentinel);
    QSettings().setValue("userProjects", sentinel);

    app.handleScenePhaseChange(ScenePhase::active, ScenePhase::inactive);
    EXPECT_EQ(appState.scenePhase(), ScenePhase::inactive);
    EXPECT_EQ(QSettings().value("userProjects").toByteArray(), sentinel);

    app.handleScenePhaseChange(ScenePhase::inactive, ScenePhase::background);
    EXPECT_EQ(appState.scenePhase(), ScenePhase::background);
    EXPECT_EQ(decodeProjectList(QSettings().value("userProjects").toByteArray()).projects.size(), 3u);
    EXPECT_EQ(decodeProjectList(QSettings().value("recentProjects").toByteArray()).projects.size(), 3u);

    // Closing the window is going to the background as well.
    app.handleScenePhaseChange(ScenePhase::background, ScenePhase::active);
    QSettings().setValue("userProjects", sentinel);
    app.window()->close();
    EXPECT_EQ(appState.scenePhase(), ScenePhase::background);
    EXPECT_EQ(decodeProjectList(QSettings().value("userProjects").toByteArray()).projects.size(), 3u);
}

TEST_F(ShellTest, SavingOrClosingTheEditorTeachesTheListsItsMedia) {
    TavrelloApp app(appState);
    app.show();
    app.projects().createNewProject("Learner", "Design");
    ASSERT_TRUE(appState.selectedProject());
    Project filled = *appState.selectedProject();
    MediaAsset asset;
    asset.id = QUuid::createUuid();
    asset.name = "still.png";
    asset.type = MediaAsset::MediaType::image;
    asset.url = QUrl::fromLocalFile(home_.filePath("still.png"));
    filled.mediaAssets.push_back(asset);
    appState.setSelectedProject(filled); // the editor fills in its project
    EXPECT_TRUE(app.projects().userProjects().back().mediaAssets.empty()) << "not before a save or close";
    // A save (the unsaved flag falling) teaches the lists.
    appState.setHasUnsavedChanges(true);
    appState.setHasUnsavedChanges(false);
    EXPECT_EQ(app.projects().userProjects().back().mediaAssets.size(), 1u);

    // So does closing the editor.
    filled.mediaAssets.push_back(asset);
    filled.mediaAssets.back().id = QUuid::createUuid();
    appState.setSelectedProject(filled);
    appState.setSelectedProject(std::nullopt);
    EXPECT_EQ(app.projects().userProjects().back().mediaAssets.size(), 2u);
}

// "Recent" lists the projects in the order they were last opened or changed, newest first, and
// keeps that order after a restart: an older project opened again and changed leads, ahead of
// projects made after it and of the starred sample.
TEST_F(ShellTest, RecentListsTheProjectOpenedAndChangedLastFirstAfterARestart) {
    {
        TavrelloApp app(appState);
        app.show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return app.rootView()->currentScreen() == RootView::Screen::home; }));
        for (const char* name : {"First", "Second", "Third"})
            app.projects().createNewProject(name, "Design");
        appState.setSelectedProject(std::nullopt);
        const std::vector<Project>& recent = app.projects().recentProjects();
        const auto listed =
            std::find_if(recent.begin(), recent.end(), [](const Project& p) { return p.name == "First"; });
        ASSERT_NE(listed, recent.end());
        const Project first = *listed; // a tile's copy
        // Opened from its tile, changed and saved, closed again.
        app.projects().selectProject(first);
        auto* editor = qobject_cast<DesignCanvas*>(app.rootView()->currentWidget());
        ASSERT_TRUE(editor);
        ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(appState.saveAction); }));
        DesignCanvasController& controller = editor->controller();
        ASSERT_FALSE(controller.canvasElements().empty());
        controller.deleteElement(controller.canvasElements().front().id, "Delete Element");
        ASSERT_TRUE(controller.saveWorkingFile());
        appState.setSelectedProject(std::nullopt);
    }
    AppStateManager restarted{nullptr, lightSystem};
    TavrelloApp app(restarted);
    app.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.rootView()->currentScreen() == RootView::Screen::home; }));
    auto* home = qobject_cast<HomeView*>(app.rootView()->currentWidget());
    ASSERT_TRUE(home);
    QStringList shown;
    for (const Project& project : home->filteredRecentProjects())
        shown << project.name;
    EXPECT_EQ(shown, (QStringList{"First", "Third", "Second", "Sample Design Project", "Mobile App Prototype",
                                  "Component Library"}));
    EXPECT_GT(home->filteredRecentProjects().front().lastModified.secondsSinceReferenceDate,
              home->filteredRecentProjects()[1].lastModified.secondsSinceReferenceDate)
        << "the change is the tile's date";
}

TEST_F(ShellTest, PreferencesSheetTabsAndDone) {
    PreferencesViewModel model;
    DocumentManager documents;
    documents.setCanvasWidth(1920);
    documents.setCanvasHeight(1080);
    PreferencesView sheet(model, documents, appState);
    sheet.show();
    auto* tabs = sheet.findChild<QTabWidget*>("preferences-tabs");
    ASSERT_TRUE(tabs);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Appearance", "Recording", "Export", "General"}));
    // Every tab is laid out to show whole in 600 by 450 (see PreferencesWindowSizeTest); the
    // frame grows only for a larger font than this test's.
    EXPECT_EQ(tabs->size(), QSize(600, 450));
    EXPECT_EQ(sheet.selectedTab(), PreferencesTab::appearance);
    EXPECT_EQ(sheet.tempCanvasWidth(), 1920.0);
    EXPECT_EQ(sheet.findChild<QLabel*>("preferences-canvas-width-text")->text(), QString("1920"));
    EXPECT_EQ(preferencesTabFromRawValue("Export"), PreferencesTab::export_);
    EXPECT_FALSE(preferencesTabFromRawValue("export").has_value());

    sheet.findChild<QSlider*>("preferences-canvas-width")->setValue(1000);
    sheet.setSelectedTab(PreferencesTab::general);
    sheet.setSelectedTab(PreferencesTab::appearance);
    EXPECT_EQ(sheet.findChild<QLabel*>("preferences-canvas-width-text")->text(), QString("1000"));
    EXPECT_EQ(documents.canvasWidth(), 1920.0) << "only Done writes the size";

    // Return presses Done: no project file, so the size is written and nothing is saved.
    QSignalSpy finished(&sheet, &QDialog::finished);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(documents.canvasWidth(), 1000.0);
    EXPECT_EQ(documents.canvasHeight(), 1080.0);
}

TEST_F(ShellTest, DoneSavesTheProjectAndShowsAFailedSave) {
    PreferencesViewModel model;
    DocumentManager documents;
    AnimationController controller;
    documents.configure({}, &controller, std::nullopt, {}, &model, QSizeF(1280, 720));
    const QString file = home_.filePath("canvas.quennet");
    documents.setProjectURL(QUrl::fromLocalFile(file));
    std::vector<AppError> shown;
    {
        PreferencesView sheet(model, documents, appState);
        sheet.setErrorPresenter([&](const AppError& e) { shown.push_back(e); });
        sheet.show();
        sheet.findChild<QSlider*>("preferences-canvas-height")->setValue(1000);
        sheet.findChild<QPushButton*>("preferences-done")->click();
    }
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(documents.canvasHeight(), 1000.0);
    EXPECT_FALSE(documents.hasUnsavedChanges());

    // A file that cannot be written: the sheet still closes, and the failure is shown.
    documents.setProjectURL(QUrl::fromLocalFile(home_.filePath("missing-folder/canvas.quennet")));
    PreferencesView sheet(model, documents, appState);
    sheet.setErrorPresenter([&](const AppError& e) { shown.push_back(e); });
    sheet.show();
    QSignalSpy finished(&sheet, &QDialog::finished);
    sheet.findChild<QPushButton*>("preferences-done")->click();
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].message.isEmpty());
}

TEST_F(ShellTest, PreferencesFromTheEditorActOnTheEditorsDocument) {
    TavrelloApp app(appState);
    app.show();
    app.projects().createNewProject("Sized", "Design");
    auto* editor = qobject_cast<DesignCanvas*>(app.rootView()->currentWidget());
    ASSERT_TRUE(editor);
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<PreferencesView*>(QApplication::activeModalWidget());
        ASSERT_TRUE(sheet);
        sheet->findChild<QSlider*>("preferences-canvas-width")->setValue(800);
        sheet->findChild<QPushButton*>("preferences-done")->click();
    });
    app.showPreferences();
    EXPECT_EQ(editor->controller().documentManager().canvasWidth(), 800.0);
    EXPECT_EQ(app.documentManager().canvasWidth(), 1280.0);
}

TEST_F(ShellTest, ClearCachePostsOneNotification) {
    PreferencesViewModel model;
    DocumentManager documents;
    PreferencesView sheet(model, documents, appState);
    TavrelloApp app(appState);
    QSignalSpy posted(&NotificationHub::defaultHub(), &NotificationHub::posted);
    QTimer::singleShot(0, [] {
        auto* open = qobject_cast<PreferencesView*>(QApplication::activeModalWidget());
        ASSERT_TRUE(open);
        open->setSelectedTab(PreferencesTab::general);
        open->findChild<QPushButton*>("preferences-clear-cache")->click();
        open->findChild<QPushButton*>("preferences-done")->click();
    });
    app.showPreferences(&documents);
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted.at(0).at(0).toString(), QString("ClearCacheNotification"));
    EXPECT_TRUE(posted.at(0).at(1).toMap().isEmpty());
}

TEST_F(ShellTest, ThemeChoicesApplyFusionPalettesToTheWholeApplication) {
    TavrelloApp app(appState);
    app.show();
    // Fusion, through the style that outlines its controls so that they are seen.
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_TRUE(style);
    EXPECT_EQ(style->baseStyle()->name().toLower(), QString("fusion"));
    PreferencesViewModel& model = app.preferencesViewModel();

    applyThemeChoice(appState, AppAppearance::dark);
    EXPECT_TRUE(Appearance::isApplied(true));
    EXPECT_EQ(model.appearance(), AppAppearance::dark) << "the state and the model share one stored value";
    EXPECT_TRUE(appState.isDarkMode());

    applyThemeChoice(appState, AppAppearance::light);
    EXPECT_TRUE(Appearance::isApplied(false));
    EXPECT_FALSE(appState.isDarkMode());

    // "System" asks the platform, not the palette the application shows at the moment.
    applyThemeChoice(appState, AppAppearance::dark);
    applyThemeChoice(appState, AppAppearance::system);
    EXPECT_EQ(appState.isDarkMode(), Appearance::platformIsDark());
    EXPECT_TRUE(Appearance::isApplied(Appearance::platformIsDark()));
    EXPECT_EQ(appState.appearance(), 0);
    applyThemeChoice(appState, AppAppearance::light);
}

TEST_F(ShellTest, DocumentationButtonOpensItsText) {
    DocumentationButton compact(DocumentationType::voiceOverCompatibility, true, appState);
    EXPECT_EQ(compact.size(), QSize(28, 28));
    EXPECT_EQ(compact.toolTip(), QString("Learn about screen reader compatibility features"));
    DocumentationButton labelled(DocumentationType::keyboardShortcuts, false, appState);
    EXPECT_TRUE(labelled.text().contains("Keyboard Shortcuts"));
    compact.click();
    EXPECT_EQ(appState.activeDocumentationType(), DocumentationType::voiceOverCompatibility);
    EXPECT_TRUE(appState.isDocumentationVisible());
}

// A project renamed on the home screen takes its file along: opened again it shows what was
// saved, and nothing stays behind under the old name. A new name whose file is taken leaves
// both files as they are, says so, and the project still opens from its own file.
TEST_F(ShellTest, ARenamedProjectOpensWithItsSavedWork) {
    auto dialogs = std::make_shared<test::ScriptedDialogs>();
    TavrelloApp app(appState);
    app.setDialogs(dialogs);
    DesignCanvas* editor = openInEditor(app, "Old Reel");
    ASSERT_TRUE(editor);
    const Project project = *appState.selectedProject();
    const QString oldFile = *DesignCanvasController::projectFileURL(project);
    editor->controller().deleteElement(editor->controller().canvasElements()[1].id, "Delete Element");
    ASSERT_TRUE(editor->controller().saveWorkingFile());
    const QByteArray saved = test::readAll(oldFile);
    ASSERT_FALSE(saved.isEmpty());
    appState.setSelectedProject(std::nullopt);

    const auto listed = [&] {
        const std::vector<Project>& all = app.projects().userProjects();
        const auto it = std::find(all.begin(), all.end(), project);
        return it == all.end() ? Project() : *it;
    };
    const auto renameOnHome = [&](const QString& name) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return app.rootView()->currentScreen() == RootView::Screen::home; }));
        ProjectCard* card = nullptr;
        for (ProjectCard* c : app.rootView()->currentWidget()->findChildren<ProjectCard*>())
            if (c->project().id == project.id)
                card = c;
        ASSERT_TRUE(card);
        card->showRenameDialog();
        auto* field = card->findChild<QLineEdit*>("rename-project-field");
        ASSERT_TRUE(field);
        field->setText(name);
        QTest::mouseClick(card->findChild<QPushButton*>("rename-confirm"), Qt::LeftButton);
        ASSERT_EQ(listed().name, name);
    };
    const auto openedElements = [&] {
        app.projects().selectProject(listed());
        QStringList out;
        if (auto* shown = qobject_cast<DesignCanvas*>(app.rootView()->currentWidget()))
            for (const CanvasElement& e : shown->controller().canvasElements())
                out << e.displayName;
        appState.setSelectedProject(std::nullopt);
        return out;
    };

    renameOnHome("New Reel");
    const QString newFile = *DesignCanvasController::projectFileURL(listed());
    EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
    EXPECT_FALSE(listed().fileURL);
    EXPECT_FALSE(QFileInfo::exists(oldFile)) << "no file is left under the old name";
    EXPECT_EQ(test::readAll(newFile), saved);
    EXPECT_EQ(openedElements(), QStringList{"Blue Circle"});

    Project taken = listed();
    taken.name = "Taken Reel";
    const QString takenFile = *DesignCanvasController::projectFileURL(taken);
    {
        QFile other(takenFile);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("someone else's");
    }
    renameOnHome("Taken Reel");
    ASSERT_EQ(dialogs->alerts.size(), 1);
    EXPECT_TRUE(dialogs->alerts[0].contains("already exists")) << dialogs->alerts[0].toStdString();
    EXPECT_EQ(test::readAll(takenFile), QByteArray("someone else's"));
    EXPECT_EQ(test::readAll(newFile), saved);
    EXPECT_EQ(listed().fileURL, QUrl::fromLocalFile(newFile));
    EXPECT_EQ(openedElements(), QStringList{"Blue Circle"});
    EXPECT_EQ(test::readAll(takenFile), QByteArray("someone else's"));
}

TEST_F(ShellTest, HomeScreenSeesTheListsAndItsCallbacksReachThem) {
    TavrelloApp app(appState);
    app.show();
    ASSERT_EQ(app.rootView()->currentScreen(), RootView::Screen::home);
    EXPECT_EQ(app.homeBindings().recentProjects().size(), 3u);
    EXPECT_EQ(app.homeBindings().userProjects().size(), 3u);
    EXPECT_EQ(app.homeBindings().statusMessage(), QString("3 recent projects"));

    const Project sample = app.projects().userProjects()[1];
    app.projects().toggleProjectStar(sample);
    EXPECT_TRUE(app.homeBindings().userProjects()[1].isStarred);
    app.projects().selectProject(sample);
    EXPECT_EQ(app.rootView()->currentScreen(), RootView::Screen::editor);
    EXPECT_EQ(app.homeBindings().recentProjects()[0].id, sample.id);
}
