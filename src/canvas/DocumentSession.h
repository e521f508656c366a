#pragma once

#include "animation/AnimationController.h"
#include "audio/AudioLayerManager.h"
#include "canvas/EditorDialogs.h"
#include "canvas/EditorScheduler.h"
#include "document/AppStateManager.h"
#include "document/CanvasElement.h"
#include "document/CanvasPreferencesStore.h"
#include "document/DocumentManager.h"
#include "document/FollowedFile.h"
#include "document/ProjectData.h"
#include "document/SnapshotReadAhead.h"
#include "document/TrackRebuild.h"
#include "document/UndoRedoManager.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

class CanvasViewport;
class ProjectFileLock;

// The open design as a document: its live content (elements, canvas size, animation
// tracks, audio layers), the project it belongs to and that project's lifecycle (open, new
// content, apply, close), change tracking with undo snapshots, saving with the debounced
// auto-save, and the notice that reports a save. The audio layers of the design are kept
// here and nowhere else. UI thread only.
class DocumentSession : public QObject {
    Q_OBJECT

public:
    static constexpr int autoSaveDelayMs = 3000;
    static constexpr int closeDelayMs = 150;
    static constexpr int notificationMs = 2000;

    // What the editor around the document does as content is replaced; each does nothing
    // until it is given.
    struct EditorHooks {
        // New content: nothing stays selected.
        std::function<void()> clearSelection = [] {};
        // An undo or redo step applied: the kept selection shows the restored element, or
        // nothing when it is gone.
        std::function<void()> keepSelection = [] {};
        // After an undo or redo step: a running inspector gesture goes on as a new step.
        std::function<void()> historyRestored = [] {};
    };

    // Marks the changes made while it lives as the editor's own (loading, undo, values the
    // views write back), which record no undo step and no change mark.
    class ProgrammaticChange {
    public:
        explicit ProgrammaticChange(DocumentSession& session)
            : session_(session), was_(session.isProgrammaticChange_) {
            session_.isProgrammaticChange_ = true;
        }
        ~ProgrammaticChange() { session_.isProgrammaticChange_ = was_; }
        ProgrammaticChange(const ProgrammaticChange&) = delete;
        ProgrammaticChange& operator=(const ProgrammaticChange&) = delete;

    private:
        DocumentSession& session_;
        bool was_;
    };

    // appState is the shared application state (it outlives the editor); the viewport is
    // reset and takes the stored grid as content is applied.
    DocumentSession(AppStateManager& appState, std::shared_ptr<EditorScheduler> scheduler,
                    std::shared_ptr<EditorDialogs> dialogs, CanvasViewport& viewport,
                    QObject* parent = nullptr);
    ~DocumentSession() override;
    void setEditorHooks(EditorHooks hooks) { hooks_ = std::move(hooks); }

    // ---- Content ----
    const std::vector<CanvasElement>& canvasElements() const { return canvasElements_; }
    // The list the editor's operations change in place; they tell the views themselves.
    std::vector<CanvasElement>& editableElements() { return canvasElements_; }
    // The element with the id, found through an index of the list (see indexOf).
    const CanvasElement* element(const QUuid& id) const;
    CanvasElement* mutableElement(const QUuid& id);
    void setElements(std::vector<CanvasElement> elements);
    // The elements as they rest at time 0: a field whose track holds a keyframe at 0 takes
    // that keyframe's value, whatever the playhead made the element show. What is saved and
    // snapshotted for undo.
    std::vector<CanvasElement> elementsAtRest() const;
    std::vector<CanvasElement> createDefaultElements() const;
    void setupDefaultAnimation();
    double canvasWidth() const { return canvasWidth_; }
    double canvasHeight() const { return canvasHeight_; }
    // A canvas size from outside (the preferences sheet); positive finite sides only.
    void setCanvasSize(double width, double height);
    // "Canvas: 1280×720 (16:9)"
    QString canvasSizeLabel() const;
    QString aspectRatioLabel() const;
    // The project title of the top bar: the selected project's name, else "Tavrello".
    QString projectTitle() const;
    std::optional<Project> selectedProject() const;

    AnimationController& animationController() { return *animationController_; }
    UndoRedoManager& undoRedoManager() { return *undoRedoManager_; }
    // The designs of the snapshots undo and redo restore next, read ahead.
    const SnapshotReadAhead& snapshotReadAhead() const { return *readAhead_; }
    // Whether snapshots are read ahead (they are unless turned off: tests compare with the
    // restore that reads its snapshot itself).
    void setReadingAhead(bool on);
    DocumentManager& documentManager() { return *documentManager_; }
    AppStateManager& appState() { return appState_; }

    // ---- Audio layers ----
    const std::vector<AudioLayer>& audioLayers() const { return audioLayers_; }
    AudioLayerManager& audioLayerManager() { return audioLayerManager_; }
    void audioLayerChanged(const QString& actionName);
    // Hands the layer to the audio layer manager and the open project, then copies the
    // manager's layers.
    void addAudioToTimeline(const AudioLayer& layer);
    void removeAudioLayerFromTimeline(const AudioLayer& layer);

    // ---- Lifecycle ----
    bool isProgrammaticChange() const { return isProgrammaticChange_; }
    bool isClosing() const { return isClosing_; }
    bool hasInitializedProject() const { return hasInitializedProject_; }
    // A project file is being opened (read, then its design built; see ProjectOpening): no
    // save and no undo or redo runs meanwhile.
    bool isOpening() const { return isOpening_; }
    std::optional<QString> originalProjectURL() const { return originalProjectURL_; }
    // The first appearance takes the stored canvas size and grid settings.
    void takeStoredSettingsOnce();
    void initializeProject();
    void loadProject(const Project& project);
    void setupNewProject(const Project& project);
    // The default file of a project in the projects folder; nothing when the folder cannot
    // be reached or made.
    static std::optional<QString> projectFileURL(const Project& project);
    static std::optional<QString> projectsDirectory();
    void prepareProjectForAutoSave();
    void showOpenProjectPanel();
    // Opens a project file as the document's working file: the project open before is saved,
    // the file is handed to the project opener as a project whose file it is (which lists it,
    // or selects the listed project whose file it already is; else it is only selected), and
    // the project selected is shown. Later saves write that file. A file that cannot be read,
    // or is open in another window, is shown in an alert and nothing changes.
    void openProject(const QString& path);
    // The first half of openProject, for a caller with no editor on screen (the home screen):
    // a new project (new id, named after the file) whose file is the one given, where it lies;
    // nothing is copied. A file that cannot be read or is open in another window is shown in an
    // alert of the given dialogs and gives nothing.
    static std::optional<Project> projectFromFile(const QString& path, EditorDialogs& dialogs);
    // Whether a listed project can be opened, asked before it is selected (the home screen's
    // tiles): true when its file reads as a project, or when nothing is at its path yet (a
    // project never saved). Otherwise the same alert as Open Project's ("Error Opening
    // Project") names the file and why, and false. Reads through the one project reader.
    static bool checkListedProject(const Project& project, EditorDialogs& dialogs);
    // The alert of a project file that cannot be opened, whichever way it was opened.
    static void showOpeningError(EditorDialogs& dialogs, const QString& path, const QString& description);
    // The alert of a project file that another window of Tavrello holds open.
    static void showOpenElsewhere(EditorDialogs& dialogs, const QString& path);
    void setProjectOpener(std::function<void(const Project&)> opener) { projectOpener_ = std::move(opener); }
    // Back to Home: the project is saved first; when that fails with changes unsaved, the
    // editor goes only as the user answers the question of saveOrAskBeforeLeaving.
    void handleClose();
    void closeToHome();
    // What is leaving the open project: the whole application, the editor for home, or the
    // project for another one that replaces it in the editor (a change still waiting for the
    // debounced auto-save would otherwise go with the content).
    enum class Leaving { quit, toHome, forAnother };
    // Saves the open project at once before the window closes or the editor goes home. When
    // that fails while changes are unsaved, one alert says why and offers Save As…, leaving
    // without saving, and Cancel. True when the editor may go (saved, saved elsewhere, or the
    // changes given up by choice, after which nothing saves them); false when it stays, its
    // changes still shown and still unsaved.
    bool saveOrAskBeforeLeaving(Leaving leaving);
    // The editor leaves the screen: the auto-save timer stops and unsaved changes are saved
    // unless the editor is closing (closing saved them already).
    void leaveScreen();
    // Change observer of the application state's selected project.
    void selectedProjectChanged(const std::optional<Project>& oldProject,
                                const std::optional<Project>& newProject);

    // ---- Applying project data ----
    void applyProjectData(ProjectData data);
    void configureDocumentManager();

    // ---- Change tracking, undo, saving ----
    void markDocumentAsChanged(const QString& actionName);
    void recordStateBeforeChange(const QString& actionName);
    // For a change that may turn out to change nothing: the state an undo step would return
    // to, taken now (nothing during a programmatic change or when it cannot be encoded), and
    // kept as the newest undo step once the change did something.
    std::optional<QByteArray> stateBeforeChange();
    void keepStateBeforeChange(const QByteArray& state, const QString& actionName);
    void performUndo();
    void performRedo();
    void autoSaveProject();
    bool isAutoSavePending() const { return autoSaveTimer_ && autoSaveTimer_->isActive(); }
    // Save (Ctrl+S): true when the working file was written. A working file that cannot be
    // written there (read-only file or folder) is left alone: an alert says why and offers
    // Save As, and true then means the design was saved to the file chosen in Save As.
    bool saveWorkingFile();
    // Save As: true when the chosen file was written. The file then becomes a project of its
    // own (a new id, named after the file, listed through the project opener) and the editor
    // goes on with it; the project shown before keeps its file as it was.
    bool exportProjectAs();
    void saveOnBackground(bool enteringBackground);

    // ---- Notices ----
    bool showSuccessNotification() const { return showSuccessNotification_; }
    const QString& notificationMessage() const { return notificationMessage_; }
    bool isNotificationError() const { return isNotificationError_; }
    void showNotice(const QString& message, bool isError);
    // The change handler of showSuccessNotification: a change to true hides the notice
    // after notificationMs.
    void hideSuccessNotification(bool oldValue, bool newValue);

signals:
    void elementsChanged();
    void viewChanged(); // canvas size, and the view reset that goes with new content
    void audioLayersChanged();
    void notificationChanged();
    void documentStateChanged(); // unsaved flag, working file, undo availability

private:
    // The layers of applied project data replace the manager's.
    void loadAudioLayers(const std::vector<AudioLayer>& layers);
    void linkAudioManager();
    void reportUnappliedTrack(const RebuiltTrack& track);
    void ensureWorkingFile();
    void configureKeepingWorkingFile();
    void captureUndoState(const QString& actionName);
    // The project as an undo snapshot holds it (the working file made and kept first).
    std::optional<QByteArray> encodeCurrentState();
    void restoreFromHistory(bool undo);
    // Reads ahead the newest undo and redo snapshots, and drops every other read.
    void readAheadHistory();
    void scheduleAutoSave();
    void autoSaveTimerFired();
    void showSaveNotification();
    // Writes the working file with no alert of its own: nothing when it was written, else why not.
    std::optional<AppError> saveForLeaving();
    // Whether no save of this editor may pick the file (it failed to load, or another window
    // holds it).
    bool mustNotWrite(const std::optional<QString>& path) const;
    // Whether a directory entry (of any kind, a dangling link included) is at the path.
    static bool isAnythingAt(const QString& path);
    // A selected project whose file cannot be read: the alert, no content under its name, and
    // back home.
    void refuseProject(const QString& path, const QString& description);
    // A selected project whose file another window holds: the alert, and back home.
    void refuseProjectOpenElsewhere(const QString& path);
    // Shows no project: default content without a working file, no history, and back home
    // once tell (the alert) returns.
    void openNothing(const std::function<void()>& tell);
    // Holds the file for this editor; false when another window holds it.
    bool holdProjectFile(const QString& path);
    // What stands before the working file is written, in turn: the file was moved, deleted or
    // replaced by another program since it was opened or last saved (asks: save there, Save
    // As, or cancel); another window holds it (refused; Save As offered); its reader left
    // something out (its first save asks: Save, Save As, or cancel); it cannot be written there
    // (Save As offered; not asked when leaving, whose failed write asks). The automatic saves
    // ask each question once per file, each save the user asks for asks again; leaving offers
    // to leave without saving too.
    enum class BeforeWriting {
        write,     // nothing stands in the way: write the working file
        saved,     // the design was saved elsewhere (Save As)
        notSaved,  // nothing was written; the changes stay unsaved
        discarded, // leaving: the user chose to let the changes go
    };
    BeforeWriting checkBeforeWriting(bool automatic, std::optional<Leaving> leaving);
    // One question of checkBeforeWriting and what its answer did: nothing when the user chose
    // to save the working file all the same. An automatic save asks a question once (key: what
    // and which file), and writes nothing after.
    std::optional<BeforeWriting> askBeforeWriting(const QString& key, bool automatic,
                                                  std::optional<Leaving> leaving,
                                                  EditorDialogs::SaveProblem question);
    // Writes the working file (the document manager's alert says why it could not) and follows
    // the file written.
    bool writeWorkingFile();
    // The hold of the file at path for writing: the one this editor has, else a new one (none
    // when no lock can be made: the file is written unguarded); nothing when another window
    // holds the file.
    std::optional<std::shared_ptr<ProjectFileLock>> holdFor(const QString& path) const;
    // Holds the file at path for writing (the hold of another file it replaces goes); false when
    // another window holds it.
    bool holdForWriting(const QString& path);
    // The alert of a save refused because another window holds the chosen file.
    void showSaveRefusedOpenElsewhere(const QString& path);
    // After the user chose to save the moved working file where it now is: that place is the
    // project's file.
    bool followMovedFile(const QString& path);
    // Tells what the reader left out of the file just opened.
    void reportLeftOut(const QString& path);
    // After Save As: the design becomes a new listed project whose file is the one chosen.
    void becomeProjectOf(const QString& path);
    std::optional<QString> workingFile() const;
    // Where the first element with the id lies in the list. The index is never told of
    // changes (the list is edited in place by the editor's operations): a position it gives
    // is used only when the element there still has the id, and a wrong or missing one
    // makes it again from the list, so a lookup costs one hash probe while the list keeps
    // its order, and one pass over it after an element came, went or moved.
    std::optional<std::size_t> indexOf(const QUuid& id) const;
    void setWorkingFile(const std::optional<QString>& path);

    // Services shared with the editor.
    AppStateManager& appState_;
    std::shared_ptr<EditorScheduler> scheduler_;
    std::shared_ptr<EditorDialogs> dialogs_;
    CanvasViewport& viewport_;
    EditorHooks hooks_;

    // Content.
    std::vector<CanvasElement> canvasElements_;
    mutable QHash<QUuid, std::size_t> elementIndex_;
    double canvasWidth_ = 1280;
    double canvasHeight_ = 720;
    std::unique_ptr<AnimationController> animationController_;

    // Audio layers.
    std::vector<AudioLayer> audioLayers_;
    AudioLayerManager audioLayerManager_;

    // The project, its file and its undo history (which the document manager never holds).
    SettingsCanvasPreferencesStore preferencesStore_;
    std::unique_ptr<UndoRedoManager> undoRedoManager_;
    std::unique_ptr<SnapshotReadAhead> readAhead_;
    bool readingAhead_ = true;
    std::unique_ptr<DocumentManager> documentManager_;
    std::unique_ptr<RestartableTimer> autoSaveTimer_;
    std::function<void(const Project&)> projectOpener_;
    // The project whose content the editor shows (its file or new content for it); none for
    // the default content shown without a project.
    std::optional<QUuid> shownProjectId_;
    std::optional<QString> originalProjectURL_;
    // The hold on the working file's project file, against another window writing it too.
    std::shared_ptr<ProjectFileLock> fileLock_;
    // The last question asked before writing (what and which file): an automatic save does
    // not ask it again.
    std::optional<QString> askedBeforeWriting_;
    // The working file as opened or last saved, followed however another program renames it.
    FollowedFile followedFile_;
    // What the reader left out of the working file, one line each; until the user chose to
    // write over it (or saved elsewhere), a save asks first.
    QStringList leftOutOnRead_;
    // Tracks the last applied data held that no live track took, one line each.
    QStringList tracksLeftOut_;
    // A save is under way (its questions and alerts may be up): an automatic one starts no other.
    bool isSaving_ = false;
    // Project files that failed to load in this editor, or that another window held when it
    // asked for them: no automatic save may replace them.
    QSet<QString> filesNotToWrite_;
    bool hasInitializedProject_ = false;
    bool isProgrammaticChange_ = false;
    bool isClosing_ = false;
    bool isOpening_ = false;
    // The user chose to leave without saving: no save of any kind writes these changes.
    bool changesAbandoned_ = false;

    // The notice.
    bool showSuccessNotification_ = false;
    QString notificationMessage_;
    bool isNotificationError_ = false;
};

} // namespace tavrello
