/*
 * Builds the application's actions once, then keeps their enabled state in step with the editor.
 * The constructor creates an action for each command and wires its handler; populate only places
 * those same actions in menus, so it can run at any later time. Forwarding items hold a pointer to
 * a callback member of the application state, not the callback itself, so both the trigger handler
 * and refreshEnabled see whatever is set at that moment. Signals from the state, opening menus and
 * key presses all lead to refreshEnabled.
 */
#include "app/AppCommands.h"

#include "recording/ScreenCaptureDiagnostics.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QUrl>

namespace tavrello {

// appState is kept by reference and must outlive this object.
AppCommands::AppCommands(AppStateManager& appState, std::function<void(const QString&)> createUntitledProject,
                         QObject* parent)
    : QObject(parent), appState_(appState), createUntitledProject_(std::move(createUntitledProject)) {
    // Open Project gets two handlers: the one from forwarding runs the editor's callback, and this
    // one runs the fallback when that callback is empty.
    connect(forwarding(Command::openProject, tr("Open Project…"), &AppStateManager::openProjectAction,
                       {QKeySequence("Ctrl+O")}),
            &QAction::triggered, this, [this] {
                if (!appState_.openProjectAction && openProjectWithoutEditor_)
                    openProjectWithoutEditor_();
            });
    forwarding(Command::save, tr("Save"), &AppStateManager::saveAction, {QKeySequence("Ctrl+S")});
    forwarding(Command::saveAs, tr("Save As…"), &AppStateManager::saveAsAction,
               {QKeySequence("Ctrl+Shift+S")});
    forwarding(Command::undo, tr("Undo"), &AppStateManager::undoAction, {QKeySequence("Ctrl+Z")});
    forwarding(Command::redo, tr("Redo"), &AppStateManager::redoAction, {QKeySequence("Ctrl+Shift+Z")});
    forwarding(Command::cut, tr("Cut"), &AppStateManager::cutAction, {QKeySequence("Ctrl+X")});
    forwarding(Command::copy, tr("Copy"), &AppStateManager::copyAction, {QKeySequence("Ctrl+C")});
    forwarding(Command::paste, tr("Paste"), &AppStateManager::pasteAction, {QKeySequence("Ctrl+V")});
    forwarding(Command::delete_, tr("Delete"), &AppStateManager::deleteAction,
               {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)});
    forwarding(Command::selectAll, tr("Select All"), &AppStateManager::selectAllAction,
               {QKeySequence("Ctrl+A")});

    // The function is called without a check, so the constructor must be given a callable one. The
    // project type is passed untranslated, unlike the menu text, so it is the same in every
    // language.
    connect(make(Command::newDesign, tr("New Design"), {QKeySequence("Ctrl+N")}), &QAction::triggered, this,
            [this] { createUntitledProject_(QStringLiteral("Design")); });
    connect(make(Command::newComponentLibrary, tr("New Component Library")), &QAction::triggered, this,
            [this] { createUntitledProject_(QStringLiteral("Component Library")); });

    // The screen-capture diagnostics of the recording subsystem; they report on standard output.
    connect(make(Command::runPermissionDiagnostic, tr("Run Permission Diagnostic"),
                 {QKeySequence("Ctrl+Shift+D")}),
            &QAction::triggered, this, [] { runPermissionDiagnostic(); });
    connect(make(Command::testBasicPermissions, tr("Test Basic Permissions")), &QAction::triggered, this,
            [] { testBasicPermissions(); });
    connect(make(Command::runEndToEndCaptureTest, tr("Run End-to-End Capture Test")), &QAction::triggered,
            this, [] { testCompleteFlow(); });
    connect(make(Command::testScreenRecording, tr("Test Screen Recording")), &QAction::triggered, this,
            [] { reportScreenRecordingPermission(); });

    connect(make(Command::helpCenter, tr("Help Center")), &QAction::triggered, this, [] {
        const QUrl url(helpCenterAddress(), QUrl::StrictMode);
        // The address may come from the settings, so it is opened only if it is a valid https URL.
        // Otherwise the click does nothing.
        if (url.isValid() && url.scheme() == QLatin1String("https"))
            QDesktopServices::openUrl(url);
    });
    connect(make(Command::keyboardShortcuts, tr("Keyboard Shortcuts"), {QKeySequence("Ctrl+/")}),
            &QAction::triggered, this, [this] { showHelpText(DocumentationType::keyboardShortcuts); });
    connect(make(Command::voiceOverCompatibility, tr("Screen Reader Compatibility")), &QAction::triggered,
            this, [this] { showHelpText(DocumentationType::voiceOverCompatibility); });
    connect(make(Command::voiceOverTestingChecklist, tr("Screen Reader Testing Checklist")),
            &QAction::triggered, this,
            [this] { showHelpText(DocumentationType::voiceOverTestingChecklist); });

    connect(make(Command::quit, tr("Quit"), {QKeySequence("Ctrl+Q")}), &QAction::triggered, this, [this] {
        if (quit_)
            quit_();
    });
    // Quit is not in callbacks_, so refreshEnabled leaves it alone; setQuit alone changes its
    // state from here on.
    action(Command::quit)->setEnabled(false);

    connect(&appState_, &AppStateManager::canUndoChanged, this, &AppCommands::refreshEnabled);
    connect(&appState_, &AppStateManager::canRedoChanged, this, &AppCommands::refreshEnabled);
    connect(&appState_, &AppStateManager::selectedProjectChanged, this, &AppCommands::refreshEnabled);
    connect(&appState_, &AppStateManager::hasUnsavedChangesChanged, this, &AppCommands::refreshEnabled);
    // A filter on the application object sees events before their receivers do, whichever widget
    // has the focus. That is how eventFilter hears of a key press in time.
    if (qApp)
        qApp->installEventFilter(this);
    // No signal has arrived yet, so the first enabled states are set by hand.
    refreshEnabled();
}

// qApp is null when the application object has already gone; then there is nothing to detach from.
AppCommands::~AppCommands() {
    if (qApp)
        qApp->removeEventFilter(this);
}

// The action is a child of this object and is deleted with it. Each command should be made once: a
// second call would replace the map entry while the first action lived on with the same shortcuts.
QAction* AppCommands::make(Command command, const QString& text, const QList<QKeySequence>& shortcuts) {
    auto* a = new QAction(text, this);
    a->setShortcuts(shortcuts);
    actions_.insert(static_cast<int>(command), a);
    return a;
}

QAction* AppCommands::forwarding(Command command, const QString& text,
                                 AppStateManager::Action AppStateManager::*callback,
                                 const QList<QKeySequence>& shortcuts) {
    QAction* a = make(command, text, shortcuts);
    // This entry is what makes refreshEnabled manage the item; actions built with make alone keep
    // the state they were given.
    callbacks_.insert(static_cast<int>(command), callback);
    connect(a, &QAction::triggered, this, [this, callback] {
        // Read the callback when chosen: the editor may have replaced it since.
        const AppStateManager::Action run = appState_.*callback;
        if (run)
            run();
    });
    return a;
}

// Gives null for a command that was never made. The constructor makes each value of the enum; a
// new value needs its own make there before populate or other callers use it.
QAction* AppCommands::action(Command command) const {
    return actions_.value(static_cast<int>(command));
}

void AppCommands::showHelpText(DocumentationType type) {
    // The type is set first, so the right text is already chosen when the help becomes visible.
    appState_.setActiveDocumentationType(type);
    appState_.setDocumentationVisible(true);
}

void AppCommands::setOpenProjectWithoutEditor(std::function<void()> open) {
    openProjectWithoutEditor_ = std::move(open);
    // The application state sends no signal for this change, so the item is refreshed here.
    // Passing an empty function withdraws the fallback again.
    refreshEnabled();
}

void AppCommands::setQuit(std::function<void()> quit) {
    quit_ = std::move(quit);
    // An empty function disables the item again.
    action(Command::quit)->setEnabled(static_cast<bool>(quit_));
}

void AppCommands::refreshEnabled() {
    for (auto it = callbacks_.cbegin(); it != callbacks_.cend(); ++it) {
        // Starts from whether the callback is set, then adjusts three items. With an undo callback
        // set but canUndo false, Undo is disabled; with no open callback but a fallback set, Open
        // Project is enabled.
        bool enabled = static_cast<bool>(appState_.*(it.value()));
        if (it.key() == static_cast<int>(Command::openProject))
            enabled = enabled || openProjectWithoutEditor_;
        if (it.key() == static_cast<int>(Command::undo))
            enabled = enabled && appState_.canUndo();
        if (it.key() == static_cast<int>(Command::redo))
            enabled = enabled && appState_.canRedo();
        actions_.value(it.key())->setEnabled(enabled);
    }
}

bool AppCommands::eventFilter(QObject* watched, QEvent* event) {
    // A key press is offered as a shortcut override before shortcuts are matched; refreshing
    // here means a shortcut works as soon as the editor has set its callback.
    if (event->type() == QEvent::ShortcutOverride)
        refreshEnabled();
    // The base version returns false, so the event goes on to its receiver: this filter only
    // watches.
    return QObject::eventFilter(watched, event);
}

void AppCommands::populate(QMenuBar* bar) {
    // The object name is fixed while the title is translated, so a menu can be looked up by name
    // in any language. Connecting aboutToShow here covers the top-level menus; the New File
    // submenu is added directly, and its items do not depend on callbacks.
    auto addMenu = [&](const QString& title, const QString& name) {
        QMenu* menu = bar->addMenu(title);
        menu->setObjectName(name);
        connect(menu, &QMenu::aboutToShow, this, &AppCommands::refreshEnabled);
        return menu;
    };
    QMenu* file = addMenu(tr("File"), QStringLiteral("menu-file"));
    QMenu* newFile = file->addMenu(tr("New File"));
    newFile->setObjectName(QStringLiteral("menu-new-file"));
    newFile->addAction(action(Command::newDesign));
    newFile->addAction(action(Command::newComponentLibrary));
    file->addSeparator();
    file->addAction(action(Command::openProject));
    file->addSeparator();
    file->addAction(action(Command::save));
    file->addAction(action(Command::saveAs));
    file->addSeparator();
    file->addAction(action(Command::quit));

    QMenu* edit = addMenu(tr("Edit"), QStringLiteral("menu-edit"));
    edit->addAction(action(Command::undo));
    edit->addAction(action(Command::redo));
    edit->addSeparator();
    for (const Command c :
         {Command::cut, Command::copy, Command::paste, Command::delete_, Command::selectAll})
        edit->addAction(action(c));

    QMenu* debug = addMenu(tr("Debug"), QStringLiteral("menu-debug"));
    debug->addAction(action(Command::runPermissionDiagnostic));
    debug->addAction(action(Command::testBasicPermissions));
    debug->addAction(action(Command::runEndToEndCaptureTest));
    debug->addSeparator();
    debug->addAction(action(Command::testScreenRecording));

    QMenu* help = addMenu(tr("Help"), QStringLiteral("menu-help"));
    help->addAction(action(Command::helpCenter));
    help->addSeparator();
    help->addAction(action(Command::keyboardShortcuts));
    help->addAction(action(Command::voiceOverCompatibility));
    help->addAction(action(Command::voiceOverTestingChecklist));
}

QString AppCommands::helpCenterAddress() {
    // Read anew on each call, so a changed setting applies at the next click. Only an empty or
    // absent value falls back to the built-in address; a malformed one is returned as it is and
    // then turned down by the Help Center handler.
    const QString stored = QSettings().value(QStringLiteral("helpCenterURL")).toString();
    return stored.isEmpty() ? QStringLiteral("https://tavrello.app/help") : stored;
}

} // namespace tavrello
