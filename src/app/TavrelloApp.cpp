#include "app/TavrelloApp.h"

#include "account/AuthControls.h"
#include "account/AuthenticationManager.h"
#include "app/AppCommands.h"
#include "app/Appearance.h"
#include "app/DocumentationButton.h"
#include "app/PreferencesView.h"
#include "app/PreferencesViewModel.h"
#include "app/ProjectLists.h"
#include "canvas/DesignCanvas.h"
#include "canvas/EditorModifiers.h"
#include "canvas/EditorSheets.h"
#include "document/DialogFolders.h"
#include "document/DocumentManager.h"
#include "document/NotificationHub.h"
#include "export/ExportLeftovers.h"
#include "home/HomeBindings.h"
#include "home/HomeView.h"
#include "home/NewProjectSheet.h" // HomeView.h hands out a QPointer to it
#include "media/MediaImporter.h"
#include "recording/PendingRecordings.h"
#include "recording/TakeFiles.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QtConcurrentRun>

namespace tavrello {

Q_LOGGING_CATEGORY(lcApp, "com.app.Tavrello.TavrelloApp")

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tavrello"));
    // No fixed minimum: the window's layout keeps it at least as large as the screen it shows
    // needs (the editor's top bar with every control and its tool picker), from their minimum
    // size hints.
    resize(1280, 820);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The sheets over the window go first, as if closed by hand: a take being recorded is
    // stopped and kept. Window-modal sheets would hold back the desktop's close altogether.
    for (QDialog* sheet : findChildren<QDialog*>())
        if (sheet->isWindow() && sheet->isVisible())
            sheet->close();
    // A recording still being finished or put in its place is waited for before anything
    // closes: the editor is still there to add it to its project, which is then saved.
    PendingRecordings::waitForAll();
    if (closeCheck_ && !closeCheck_()) {
        event->ignore();
        return;
    }
    emit closing();
    QMainWindow::closeEvent(event);
}

TavrelloApp::TavrelloApp(AppStateManager& appState, QObject* parent,
                         std::unique_ptr<AuthenticationManager> authManager)
    : QObject(parent), appState_(appState), documentManager_(std::make_unique<DocumentManager>()),
      authManager_(authManager ? std::move(authManager) : std::make_unique<AuthenticationManager>()),
      preferencesViewModel_(std::make_unique<PreferencesViewModel>()),
      projects_(std::make_unique<ProjectLists>(appState)), homeBindings_(std::make_unique<HomeBindings>()) {
    // An image-sequence export that died (this application's or the render tool's) may have
    // left its hidden frames, or a swap cut short, in its folder: put right before anything
    // else, so the folder shows one whole sequence and nothing hidden stays behind.
    for (const QString& line : recoverUnfinishedExports())
        qCInfo(lcApp).noquote() << QStringLiteral("Unfinished export: %1").arg(line);
    Appearance::initialize();
    connect(&appState_, &AppStateManager::appearanceApplied, this,
            [](bool dark) { Appearance::apply(dark); });
    // The stored appearance is in force before the first view is built, so no view starts in
    // the other one.
    Appearance::apply(appState_.isAppliedAppearanceDark());

    preferencesViewModel_->setFolderChooser([this]() -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(window_.get());
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    });

    commands_ = std::make_unique<AppCommands>(appState_, [this](const QString& type) {
        // A new "Untitled" project is blank: a template the home screen still holds (its sheet
        // was closed, not cancelled) is no part of it.
        appState_.setPendingTemplateID(std::nullopt);
        openNewProject(ProjectLists::makeProject(QStringLiteral("Untitled"), type));
    });

    window_ = std::make_unique<MainWindow>();
    window_->menuBar()->setObjectName(QStringLiteral("app-menu-bar"));
    commands_->populate(window_->menuBar());
    dialogs_ = DesignCanvas::widgetDialogs(window_.get());
    commands_->setOpenProjectWithoutEditor([this] { openProjectFile(); });
    // Quitting takes the path closing the window takes: recordings being finished are waited
    // for, the lists are saved and the editor saves its project.
    commands_->setQuit([this] { window_->close(); });
    // Quitting, closing the window: the editor's project is saved first, and a save that fails
    // asks whether to save elsewhere, quit without saving, or stay.
    window_->setCloseCheck([this] {
        auto* editor = qobject_cast<DesignCanvas*>(rootView_->currentWidget());
        return !editor || editor->controller().saveOrAskBeforeLeaving(DocumentSession::Leaving::quit);
    });
    rootView_ = new RootView(appState_, *authManager_, window_.get());
    window_->setCentralWidget(rootView_);
    setHomeFactory({});
    setEditorFactory({});

    connect(window_.get(), &MainWindow::closing, this,
            [this] { handleScenePhaseChange(appState_.scenePhase(), ScenePhase::background); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TavrelloApp::applicationStateChanged);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (appState_.scenePhase() != ScenePhase::background)
            handleScenePhaseChange(appState_.scenePhase(), ScenePhase::background);
    });
    connect(&appState_, &AppStateManager::selectedProjectChanged, this, &TavrelloApp::selectedProjectChanged);
    connect(&appState_, &AppStateManager::selectedProjectChanged, this, &TavrelloApp::updateWindowTitle);
    connect(&appState_, &AppStateManager::hasUnsavedChangesChanged, this, &TavrelloApp::updateWindowTitle);
    updateWindowTitle();
    connect(&appState_, &AppStateManager::hasUnsavedChangesChanged, this, [this](bool unsaved) {
        // A save of the editor: the lists learn its project's name and media, and that it
        // changed now.
        if (!unsaved && appState_.selectedProject())
            projects_->learnFromEditor(*appState_.selectedProject(), true);
    });
    // The home screen reads the lists through its bindings; the lists stay the authority.
    connect(projects_.get(), &ProjectLists::listsChanged, this, [this] {
        homeBindings_->setRecentProjects(projects_->recentProjects());
        homeBindings_->setUserProjects(projects_->userProjects());
    });
    connect(projects_.get(), &ProjectLists::statusMessageChanged, homeBindings_.get(),
            &HomeBindings::setStatusMessage);
    homeBindings_->setStatusMessage(projects_->statusMessage());
    lastSelected_ = appState_.selectedProject();
}

TavrelloApp::~TavrelloApp() {
    // The window and its screens go first: they refer to the state objects.
    window_.reset();
    // A recording its sheet stopped as the window went is still saved before the end.
    PendingRecordings::waitForAll();
}

void TavrelloApp::setHomeFactory(RootView::ScreenFactory factory) {
    if (!factory) {
        factory = [this](QWidget* parent) -> QWidget* {
            ProjectLists* lists = projects_.get();
            HomeCallbacks callbacks{
                [this](const Project& p) { openListedProject(p); },
                [lists](const QString& name, const QString& type) { lists->createNewProject(name, type); },
                [lists](const Project& p) { lists->deleteProject(p); },
                [this, lists](const Project& p, const QString& name) {
                    if (const std::optional<QString> problem = lists->renameProject(p, name))
                        dialogs_->showAlert(QStringLiteral("The Project File Kept Its Name"), *problem);
                },
                [lists](const Project& p) { lists->toggleProjectStar(p); },
            };
            HomeEnvironment environment{
                appState_,
                NotificationHub::defaultHub(),
                [this](QWidget* sheetParent) -> QDialog* { return createPreferences(nullptr, sheetParent); },
                [this](DocumentationType type, QWidget* buttonParent) -> QWidget* {
                    return new DocumentationButton(type, true, appState_, buttonParent);
                },
                [this](QWidget* controlParent) { return createAccountControl(controlParent); },
            };
            return new HomeView(*homeBindings_, std::move(callbacks), std::move(environment), parent);
        };
    }
    // The home screen loads both lists each time it comes on screen.
    rootView_->setHomeFactory([this, factory](QWidget* parent) {
        QWidget* home = factory(parent);
        projects_->loadProjects();
        projects_->updateStatusMessage();
        return home;
    });
}

void TavrelloApp::setEditorFactory(RootView::ScreenFactory factory) {
    if (!factory)
        factory = [this](QWidget* parent) -> QWidget* {
            auto* editor = new DesignCanvas(appState_, {}, DesignCanvas::widgetDialogs(parent), parent,
                                            editorEnvironment());
            // Settings changed in the preferences reach the open design; the editor's sign-in
            // sheet shows the application's sign-in state.
            connect(preferencesViewModel_.get(), &PreferencesViewModel::settingChanged,
                    editor->preferencesChangeModifier(), &PreferencesChangeModifier::settingChanged);
            editor->sheets()->setAuthenticationManager(authManager_.get());
            return editor;
        };
    rootView_->setEditorFactory(std::move(factory));
}

QWidget* TavrelloApp::createAccountControl(QWidget* parent) {
    return new AuthControls(*authManager_, parent);
}

EditorEnvironment TavrelloApp::editorEnvironment() {
    EditorEnvironment environment;
    environment.preferences = [this](QWidget* parent) -> QDialog* {
        return createPreferences(nullptr, parent);
    };
    environment.documentationButton = [this](DocumentationType type, QWidget* parent) -> QWidget* {
        return new DocumentationButton(type, true, appState_, parent);
    };
    environment.accountControl = [this](QWidget* parent) { return createAccountControl(parent); };
    environment.openHelpCenter = [this] { commands_->action(AppCommands::Command::helpCenter)->trigger(); };
    environment.openProject = [this](const Project& project) { listOpenedProject(project); };
    // The menu bar's keys stay the menu bar's; its commands reach the editor through the
    // application state's actions.
    for (const QAction* action : commands_->findChildren<QAction*>())
        environment.applicationShortcuts += action->shortcuts();
    return environment;
}

void TavrelloApp::openNewProject(const Project& project) {
    // The project shown is replaced only once its changes are saved or given up by choice.
    if (auto* editor = qobject_cast<DesignCanvas*>(rootView_->currentWidget()))
        if (!editor->controller().saveOrAskBeforeLeaving(DocumentSession::Leaving::forAnother))
            return;
    projects_->openProject(project);
}

void TavrelloApp::openProjectFile() {
    if (const std::optional<QString> path =
            dialogs_->chooseProjectToOpen(dialogStartFolder(DialogFileKind::project)))
        if (const std::optional<Project> project = DesignCanvasController::projectFromFile(*path, *dialogs_))
            listOpenedProject(*project);
}

void TavrelloApp::openListedProject(const Project& project) {
    // A file that cannot be opened is said so, as Open Project says it, and nothing opens:
    // no editor comes up under the project's name, so nothing can be saved over the file.
    if (DesignCanvasController::checkListedProject(project, *dialogs_))
        projects_->selectProject(project);
}

void TavrelloApp::listOpenedProject(Project project) {
    // A file the lists know already opens as that entry, never as a second card of it.
    if (project.fileURL)
        if (const std::optional<Project> listed =
                projects_->projectWithFile(project.fileURL->toLocalFile())) {
            projects_->openProject(*listed);
            return;
        }
    // A project file opened by the user joins the lists as a design.
    if (project.thumbnail.isEmpty())
        project.thumbnail = ProjectLists::thumbnailName(QStringLiteral("Design"));
    projects_->openProject(project);
}

void TavrelloApp::show() {
    window_->show();
    configureMainWindow();
    rootView_->evaluate();
    recoverLeftoverTakes();
}

void TavrelloApp::recoverLeftoverTakes() {
    const QString media = mediaFolderPath();
    if (media.isEmpty())
        return;
    // Quitting meanwhile waits: a take half moved would be lost.
    auto hold = std::make_shared<PendingRecordings::Token>(PendingRecordings::begin());
    auto* watcher = new QFutureWatcher<LeftoverTakes>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, hold, media] {
        const PendingRecordings::Token done = std::move(*hold);
        watcher->deleteLater();
        const LeftoverTakes found = watcher->result();
        for (const QString& path : found.removed)
            qCInfo(lcApp).noquote() << "Removed a recording that holds nothing: " + path;
        for (const QString& problem : found.problems)
            qCWarning(lcApp).noquote() << "A recording left behind could not be kept: " + problem;
        if (found.kept.isEmpty() && found.problems.isEmpty() && found.removed.isEmpty())
            return;
        const auto names = [](const QStringList& paths) {
            QStringList fileNames;
            for (const QString& path : paths)
                fileNames << QFileInfo(path).fileName();
            return fileNames.join(QStringLiteral(", "));
        };
        QStringList paragraphs;
        if (!found.kept.isEmpty())
            paragraphs
                << (found.kept.size() == 1
                        ? QStringLiteral("Tavrello closed before a recording was put in its place. What "
                                         "it recorded is now in the media folder (%1): %2.")
                        : QStringLiteral("Tavrello closed before some recordings were put in their "
                                         "place. What they recorded is now in the media folder (%1): %2."))
                       .arg(QDir::toNativeSeparators(media), names(found.kept));
        if (!found.problems.isEmpty())
            paragraphs << QStringLiteral("These could not be moved and stay where they are: ") +
                              found.problems.join(QStringLiteral("; "));
        // A take killed before its first picture reached the disk: nothing of it plays, but the
        // person who recorded it hears that it is gone rather than looks for it.
        if (!found.removed.isEmpty())
            paragraphs << (found.removed.size() == 1
                               ? QStringLiteral("Tavrello closed before a recording held any picture, so "
                                                "nothing of it could be kept (%1).")
                               : QStringLiteral("Tavrello closed before some recordings held any picture, so "
                                                "nothing of them could be kept (%1)."))
                              .arg(names(found.removed));
        const bool keptSome = !found.kept.isEmpty() || !found.problems.isEmpty();
        dialogs_->showAlert(keptSome                    ? QStringLiteral("Recordings Recovered")
                            : found.removed.size() == 1 ? QStringLiteral("Recording Lost")
                                                        : QStringLiteral("Recordings Lost"),
                            paragraphs.join(QStringLiteral("\n\n")));
    });
    watcher->setFuture(QtConcurrent::run(
        [folder = QDir::tempPath(), media] { return tavrello::recoverLeftoverTakes(folder, media); }));
}

void TavrelloApp::configureMainWindow() {
    appState_.applyAppearance();
}

QString TavrelloApp::scenePhaseName(ScenePhase phase) {
    switch (phase) {
    case ScenePhase::active:
        return QStringLiteral("active");
    case ScenePhase::inactive:
        return QStringLiteral("inactive");
    case ScenePhase::background:
        return QStringLiteral("background");
    }
    return QString();
}

void TavrelloApp::handleScenePhaseChange(ScenePhase oldPhase, ScenePhase newPhase) {
    if (newPhase == ScenePhase::background) {
        projects_->saveRecentProjects();
        projects_->saveUserProjects();
    }
    qCInfo(lcApp).noquote() << QStringLiteral("Scene phase changed from ") + scenePhaseName(oldPhase) +
                                   QStringLiteral(" to: ") + scenePhaseName(newPhase);
    appState_.setScenePhase(newPhase);
}

void TavrelloApp::applicationStateChanged(Qt::ApplicationState state) {
    // An application that is hidden or no longer active counts as being in the background.
    const ScenePhase phase = state == Qt::ApplicationActive ? ScenePhase::active : ScenePhase::background;
    if (phase != appState_.scenePhase())
        handleScenePhaseChange(appState_.scenePhase(), phase);
}

void TavrelloApp::updateWindowTitle() {
    // The desktop's window list and window switcher tell open projects apart by the title; the
    // mark of unsaved changes is Qt's, shown where "[*]" stands.
    // The editor going with the window still reports its state.
    if (!window_)
        return;
    // A "[*]" of the name itself is doubled, which Qt shows as it is.
    const std::optional<Project> project = appState_.selectedProject();
    window_->setWindowTitle(
        project ? QString(project->name).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")) +
                      QStringLiteral("[*] \u2014 Tavrello")
                : QStringLiteral("Tavrello"));
    window_->setWindowModified(project && appState_.hasUnsavedChanges());
}

void TavrelloApp::selectedProjectChanged() {
    const std::optional<Project> now = appState_.selectedProject();
    const std::optional<Project> before = lastSelected_;
    lastSelected_ = now;
    if (now && before && now->id == before->id)
        return; // the editor filled in fields of its own project; the lists learn them on save and close
    if (before)
        projects_->learnFromEditor(*before);
    if (now && before)
        projects_->updateProjectInLists(*now);
}

PreferencesView* TavrelloApp::createPreferences(DocumentManager* documentManager, QWidget* parent) {
    if (!documentManager) {
        // With the editor open, the canvas size belongs to its design.
        if (auto* editor = qobject_cast<DesignCanvas*>(rootView_->currentWidget()))
            documentManager = &editor->controller().documentManager();
    }
    auto* sheet = new PreferencesView(
        *preferencesViewModel_, documentManager ? *documentManager : *documentManager_, appState_, parent);
    connect(sheet, &PreferencesView::clearCacheRequested, this,
            [] { NotificationHub::defaultHub().post(QStringLiteral("ClearCacheNotification")); });
    return sheet;
}

void TavrelloApp::showPreferences(DocumentManager* documentManager) {
    std::unique_ptr<PreferencesView> sheet(createPreferences(documentManager, window_.get()));
    sheet->exec();
}

} // namespace tavrello
