#pragma once

#include "Project.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace tavrello {

class DocumentManager;
class UndoRedoManager;

// The application's theme choice, stored as its raw value under "appearance".
enum class AppAppearance { system = 0, light = 1, dark = 2 };

// The embedded help texts the help overlay can show.
enum class DocumentationType { keyboardShortcuts, voiceOverCompatibility, voiceOverTestingChecklist };

enum class ScenePhase { active, inactive, background };

// The one application-wide state: the open project, appearance, help overlay, scene
// phase, mirrors of the bound editor's working file, unsaved flag and undo availability,
// and the callbacks through which menu commands reach the editor. UI thread only.
// Optional URLs are empty QUrls when absent.
class AppStateManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY isDarkModeChanged)
    Q_PROPERTY(int appearance READ appearance NOTIFY appearanceChanged)
    Q_PROPERTY(bool isDocumentationVisible READ isDocumentationVisible WRITE setDocumentationVisible NOTIFY
                   isDocumentationVisibleChanged)
    Q_PROPERTY(QUrl projectURL READ projectURL WRITE setProjectURL NOTIFY projectURLChanged)
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges WRITE setHasUnsavedChanges NOTIFY
                   hasUnsavedChangesChanged)
    Q_PROPERTY(double currentTimelineScale READ currentTimelineScale WRITE setCurrentTimelineScale NOTIFY
                   currentTimelineScaleChanged)
    Q_PROPERTY(double currentTimelineOffset READ currentTimelineOffset WRITE setCurrentTimelineOffset NOTIFY
                   currentTimelineOffsetChanged)
    Q_PROPERTY(QString currentProjectName READ currentProjectName WRITE setCurrentProjectName NOTIFY
                   currentProjectNameChanged)
    Q_PROPERTY(QUrl currentProjectURLToLoad READ currentProjectURLToLoad WRITE setCurrentProjectURLToLoad
                   NOTIFY currentProjectURLToLoadChanged)
    Q_PROPERTY(bool isShowingOpenDialog READ isShowingOpenDialog WRITE setShowingOpenDialog NOTIFY
                   isShowingOpenDialogChanged)
    Q_PROPERTY(bool canUndo READ canUndo WRITE setCanUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo WRITE setCanRedo NOTIFY canRedoChanged)

public:
    using Action = std::function<void()>;
    // Whether the desktop is shown dark; nothing when that cannot be told.
    using SystemDarkProvider = std::function<std::optional<bool>()>;

    // Reads the stored appearance and applies it.
    explicit AppStateManager(QObject* parent = nullptr, SystemDarkProvider systemDark = {});
    ~AppStateManager() override;

    // The process's instance, made on first use (UI thread).
    static AppStateManager& shared();

    const std::optional<Project>& selectedProject() const { return selectedProject_; }
    void setSelectedProject(std::optional<Project> project);

    bool isDarkMode() const;
    int appearance() const;

    std::optional<DocumentationType> activeDocumentationType() const { return activeDocumentationType_; }
    void setActiveDocumentationType(std::optional<DocumentationType> type);
    bool isDocumentationVisible() const { return isDocumentationVisible_; }
    void setDocumentationVisible(bool visible);

    ScenePhase scenePhase() const { return scenePhase_; }
    void setScenePhase(ScenePhase phase);

    QUrl projectURL() const { return projectURL_; }
    void setProjectURL(const QUrl& url);
    bool hasUnsavedChanges() const { return hasUnsavedChanges_; }
    void setHasUnsavedChanges(bool changed);
    double currentTimelineScale() const { return currentTimelineScale_; }
    void setCurrentTimelineScale(double scale);
    double currentTimelineOffset() const { return currentTimelineOffset_; }
    void setCurrentTimelineOffset(double offset);
    QString currentProjectName() const { return currentProjectName_; }
    void setCurrentProjectName(const QString& name);
    const std::optional<QString>& pendingTemplateID() const { return pendingTemplateID_; }
    void setPendingTemplateID(std::optional<QString> id);
    QUrl currentProjectURLToLoad() const { return currentProjectURLToLoad_; }
    void setCurrentProjectURLToLoad(const QUrl& url);
    bool isShowingOpenDialog() const { return isShowingOpenDialog_; }
    void setShowingOpenDialog(bool showing);
    // A history of the application state's own; the editor keeps its own.
    UndoRedoManager& undoRedoManager() const { return *undoRedoManager_; }
    bool canUndo() const { return canUndo_; }
    void setCanUndo(bool canUndo);
    bool canRedo() const { return canRedo_; }
    void setCanRedo(bool canRedo);

    // What the menu commands of the same names call; empty when unset.
    Action undoAction, redoAction, deleteAction, cutAction, copyAction, pasteAction, selectAllAction,
        saveAction, saveAsAction, openProjectAction;

    // Stores the choice and the dark flag, then applies it.
    void setAppearance(AppAppearance appearance);
    // Decides light or dark from the stored values and announces it (appearanceApplied).
    void applyAppearance();
    // The appearance last applied: true for dark.
    bool isAppliedAppearanceDark() const { return appliedDark_; }

    // Binds the editor: its undo and redo callbacks become the actions, and the mirrors
    // follow its history's availability and its document's unsaved flag and working file
    // (current values at once, then every change). A second bind replaces the first.
    void bindEditor(Action undo, Action redo, UndoRedoManager* history, DocumentManager* document);
    // Clears every action and mirror and disconnects every forwarding bindEditor set up.
    void unbindEditor();
    bool isEditorBound() const { return editorBound_; }

    static constexpr const char* isDarkModeKey = "isDarkMode";
    static constexpr const char* appearanceKey = "appearance";

signals:
    void selectedProjectChanged();
    void isDarkModeChanged(bool dark);
    void appearanceChanged(int appearance);
    void activeDocumentationTypeChanged();
    void isDocumentationVisibleChanged(bool visible);
    void scenePhaseChanged(tavrello::ScenePhase phase);
    void projectURLChanged(const QUrl& url);
    void hasUnsavedChangesChanged(bool changed);
    void currentTimelineScaleChanged(double scale);
    void currentTimelineOffsetChanged(double offset);
    void currentProjectNameChanged(const QString& name);
    void pendingTemplateIDChanged();
    void currentProjectURLToLoadChanged(const QUrl& url);
    void isShowingOpenDialogChanged(bool showing);
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    // After every applyAppearance: the application shows itself dark or light.
    void appearanceApplied(bool dark);

private:
    void disconnectEditor();

    std::optional<Project> selectedProject_;
    std::optional<DocumentationType> activeDocumentationType_;
    bool isDocumentationVisible_ = false;
    ScenePhase scenePhase_ = ScenePhase::active;
    QUrl projectURL_;
    bool hasUnsavedChanges_ = false;
    double currentTimelineScale_ = 1.0;
    double currentTimelineOffset_ = 0.0;
    QString currentProjectName_ = QStringLiteral("Untitled Project");
    std::optional<QString> pendingTemplateID_;
    QUrl currentProjectURLToLoad_;
    bool isShowingOpenDialog_ = false;
    UndoRedoManager* undoRedoManager_;
    bool canUndo_ = false;
    bool canRedo_ = false;
    bool appliedDark_ = false;
    bool editorBound_ = false;
    SystemDarkProvider systemDark_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace tavrello
