#pragma once

#include "document/AppStateManager.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace tavrello {

// The application's commands, one QAction each, shared by the menu bar and the editor (two
// actions with one shortcut would be ambiguous and neither would fire). Most forward to the
// editor through the application state's action callbacks; an item whose callback is not set is
// disabled rather than silently dead. Control stands for Command; Delete is Backspace and Delete.
class AppCommands : public QObject {
    Q_OBJECT
public:
    enum class Command {
        openProject,
        save,
        saveAs,
        undo,
        redo,
        cut,
        copy,
        paste,
        delete_,
        selectAll,
        newDesign,
        newComponentLibrary,
        runPermissionDiagnostic,
        testBasicPermissions,
        runEndToEndCaptureTest,
        testScreenRecording,
        helpCenter,
        keyboardShortcuts,
        voiceOverCompatibility,
        voiceOverTestingChecklist,
        quit,
    };

    // createUntitledProject opens a new "Untitled" project of the given type ("Design", …).
    AppCommands(AppStateManager& appState, std::function<void(const QString& type)> createUntitledProject,
                QObject* parent = nullptr);
    ~AppCommands() override;

    QAction* action(Command command) const;
    // What "Open Project…" does while no editor has set its callback (the home screen): the
    // item is then enabled too.
    void setOpenProjectWithoutEditor(std::function<void()> open);
    // What "Quit" does (closing the window, which saves and waits for recordings); the item is
    // disabled until it is set.
    void setQuit(std::function<void()> quit);
    // Adds "File", "Edit", "Debug" and "Help" to the bar.
    void populate(QMenuBar* bar);
    // Enables each forwarding item exactly while its callback is set (Undo and Redo also need
    // canUndo / canRedo). Runs before every menu opens and before every shortcut is matched.
    void refreshEnabled();

    // The help centre's web address: the setting "helpCenterURL", else the built-in address.
    static QString helpCenterAddress();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* make(Command command, const QString& text, const QList<QKeySequence>& shortcuts = {});
    QAction* forwarding(Command command, const QString& text,
                        AppStateManager::Action AppStateManager::*callback,
                        const QList<QKeySequence>& shortcuts = {});
    void showHelpText(DocumentationType type);

    AppStateManager& appState_;
    std::function<void(const QString&)> createUntitledProject_;
    std::function<void()> openProjectWithoutEditor_;
    std::function<void()> quit_;
    QHash<int, QAction*> actions_;
    QHash<int, AppStateManager::Action AppStateManager::*> callbacks_;
};

} // namespace tavrello
