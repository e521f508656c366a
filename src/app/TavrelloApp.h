#pragma once

#include "account/AuthenticationManager.h"
#include "app/RootView.h"
#include "document/AppStateManager.h"

#include <QMainWindow>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace tavrello {

class AppCommands;
class DocumentManager;
class EditorDialogs;
struct EditorEnvironment;
class HomeBindings;
class PreferencesView;
class PreferencesViewModel;
class ProjectLists;

// The one window: titled after the open project ("<project> — Tavrello", marked while it has
// unsaved changes), else "Tavrello"; resizable down to what its screen's layout needs (the editor's
// top bar and tool picker in full). Closing it first closes the sheets over it (a take being
// recorded is stopped and kept, as Stop keeps it) and waits (busy cursor) for recordings still
// being finished, then asks the close check (the editor saves its project, or asks what to do
// when that fails) and, when that lets it go, counts as the application going to the background
// (the lists are saved).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Whether the window may close now; false keeps it open. None lets every close through.
    void setCloseCheck(std::function<bool()> check) { closeCheck_ = std::move(check); }

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> closeCheck_;
};

// The application: owns the long-lived state objects (the shared application state, the
// application's document manager, the authentication manager and the preferences model), the
// project lists, the commands and the window with its root view, and turns the application's
// activation state into scene phases.
class TavrelloApp : public QObject {
    Q_OBJECT
public:
    // authManager: the account state to use (by default one over the hosted sign-in service
    // named by the resources' Config.plist).
    explicit TavrelloApp(AppStateManager& appState = AppStateManager::shared(), QObject* parent = nullptr,
                         std::unique_ptr<AuthenticationManager> authManager = nullptr);
    ~TavrelloApp() override;

    AppStateManager& appStateManager() const { return appState_; }
    DocumentManager& documentManager() const { return *documentManager_; }
    AuthenticationManager& authManager() const { return *authManager_; }
    PreferencesViewModel& preferencesViewModel() const { return *preferencesViewModel_; }
    ProjectLists& projects() const { return *projects_; }
    AppCommands& commands() const { return *commands_; }
    MainWindow* window() const { return window_.get(); }
    RootView* rootView() const { return rootView_; }
    // What the home screen shows: a mirror of the project lists and their status text.
    HomeBindings& homeBindings() const { return *homeBindings_; }

    // The screens the root builds (by default the home screen and the design editor).
    void setHomeFactory(RootView::ScreenFactory factory);
    void setEditorFactory(RootView::ScreenFactory factory);

    // Shows the window, applies the stored appearance and lets the root choose its screen; then
    // brings takes a cut-short run left in the temporary folder into the media folder, and says so.
    void show();
    // Saves both lists when the new phase is background, logs the change and stores the phase.
    void handleScenePhaseChange(ScenePhase oldPhase, ScenePhase newPhase);
    // The preferences sheet over the window. Its canvas size acts on the given document manager,
    // else on the open editor's (so the size reaches the design), else on the application's own.
    void showPreferences(DocumentManager* documentManager = nullptr);
    // The same sheet, built for a presenter that shows it itself.
    PreferencesView* createPreferences(DocumentManager* documentManager, QWidget* parent);

    static QString scenePhaseName(ScenePhase phase);

    // The "Sign in" control of the home screen's header and the editor's top bar.
    QWidget* createAccountControl(QWidget* parent);
    // The views and keys of the application that the editor places.
    EditorEnvironment editorEnvironment();
    // Lists the project and opens it; the project open in the editor is saved first.
    void openNewProject(const Project& project);
    // "Open Project…" with no editor on screen: the chosen file opens where it lies, as the
    // editor's Open Project opens it (the listed project whose file it is, else a new entry).
    void openProjectFile();
    // A tile of the home screen (Recent, All Projects): the project opens when its file reads
    // as a project or it has none yet; otherwise an alert says why and nothing opens.
    void openListedProject(const Project& project);
    // The open panel and alerts of the home screen's Open Project (tests answer them).
    void setDialogs(std::shared_ptr<EditorDialogs> dialogs) { dialogs_ = std::move(dialogs); }

private:
    void configureMainWindow();
    void applicationStateChanged(Qt::ApplicationState state);
    void selectedProjectChanged();
    void updateWindowTitle();
    void listOpenedProject(Project project);
    void recoverLeftoverTakes();

    AppStateManager& appState_;
    std::unique_ptr<DocumentManager> documentManager_;
    std::unique_ptr<AuthenticationManager> authManager_;
    std::unique_ptr<PreferencesViewModel> preferencesViewModel_;
    std::unique_ptr<ProjectLists> projects_;
    std::unique_ptr<HomeBindings> homeBindings_;
    std::unique_ptr<AppCommands> commands_;
    std::unique_ptr<MainWindow> window_;
    RootView* rootView_ = nullptr;
    std::shared_ptr<EditorDialogs> dialogs_;
    // The selected project as last seen, with the fields the editor filled in.
    std::optional<Project> lastSelected_;
};

} // namespace tavrello
