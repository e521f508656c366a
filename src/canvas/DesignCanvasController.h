#pragma once

#include "animation/AnimationController.h"
#include "canvas/CanvasViewport.h"
#include "canvas/DrawingToolState.h"
#include "canvas/EditorDialogs.h"
#include "canvas/EditorScheduler.h"
#include "canvas/EditorSheetState.h"
#include "canvas/InterimAudioLayerManager.h"
#include "canvas_views/DesignTool.h"
#include "document/AnimationPropertyManager.h"
#include "document/AppStateManager.h"
#include "document/CanvasElement.h"
#include "document/CanvasPreferencesStore.h"
#include "document/DocumentManager.h"
#include "document/ProjectData.h"
#include "document/TrackRebuild.h"
#include "document/UndoRedoManager.h"

#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

// The logic of the design canvas editor: the open design's live state (elements, canvas
// size, audio layers, selection, tool, zoom, pan, grid, panels), its project lifecycle
// (open, new content, apply, close), change tracking with undo snapshots and the debounced
// auto-save, and the direct-manipulation and drawing-tool operations. Widgets draw this
// state and forward gestures; tests drive it without any widget. UI thread only.
//
// Points are canvas points (one logical pixel at zoom 1); the surface converts pointer
// positions through the inverse of its zoom and pan before calling in.
class DesignCanvasController : public QObject {
    Q_OBJECT

public:
    static constexpr int autoSaveDelayMs = 3000;
    static constexpr int closeDelayMs = 150;
    static constexpr int zoomIndicatorMs = CanvasViewport::zoomIndicatorMs;
    static constexpr int aspectInfoMs = DrawingToolState::aspectInfoMs;
    static constexpr int notificationMs = 2000;
    static constexpr double minimumShapeSide = DrawingToolState::minimumShapeSide;

    // appState is the shared application state (it outlives the editor). The scheduler and
    // dialogs default to Qt timers and nothing shown (tests inject their own).
    DesignCanvasController(AppStateManager& appState, std::shared_ptr<EditorScheduler> scheduler = {},
                           std::shared_ptr<EditorDialogs> dialogs = {}, QObject* parent = nullptr);
    ~DesignCanvasController() override;

    // ---- State (read) ----
    const std::vector<CanvasElement>& canvasElements() const { return canvasElements_; }
    const CanvasElement* element(const QUuid& id) const;
    double canvasWidth() const { return canvasWidth_; }
    double canvasHeight() const { return canvasHeight_; }
    const std::vector<AudioLayer>& audioLayers() const { return audioLayers_; }
    double zoom() const { return viewport_.zoom(); }
    bool showZoomIndicator() const { return viewport_.showZoomIndicator(); }
    QSizeF viewportOffset() const { return viewport_.viewportOffset(); }
    bool showGrid() const { return viewport_.showGrid(); }
    double gridSize() const { return viewport_.gridSize(); }
    bool snapToGridEnabled() const { return viewport_.snapToGridEnabled(); }
    bool showRulers() const { return viewport_.showRulers(); }
    DesignTool selectedTool() const { return drawingTool_.selectedTool(); }
    bool isSpaceBarPressed() const { return drawingTool_.isSpaceBarPressed(); }
    bool isEditingText() const { return drawingTool_.isEditingText(); }
    const QString& editingText() const { return drawingTool_.editingText(); }
    std::optional<QPointF> currentMousePosition() const { return viewport_.currentMousePosition(); }
    std::optional<QUuid> draggedElementId() const { return draggedElementId_; }
    std::optional<QUuid> selectedElementId() const { return selectedElementId_; }
    const std::optional<CanvasElement>& selectedElement() const { return selectedElement_; }
    bool isDrawingRectangle() const { return drawingTool_.isDrawingRectangle(); }
    bool isDrawingEllipse() const { return drawingTool_.isDrawingEllipse(); }
    std::optional<QPointF> rectangleStartPoint() const { return drawingTool_.rectangleStartPoint(); }
    std::optional<QPointF> rectangleCurrentPoint() const { return drawingTool_.rectangleCurrentPoint(); }
    bool isBreakingAspectRatio() const { return drawingTool_.isBreakingAspectRatio(); }
    bool aspectRatioInfoVisible() const { return drawingTool_.aspectRatioInfoVisible(); }
    bool isInspectorVisible() const { return viewport_.isInspectorVisible(); }
    bool showAnimationPreview() const { return viewport_.showAnimationPreview(); }
    double timelineHeight() const { return viewport_.timelineHeight(); }
    bool isProgrammaticChange() const { return isProgrammaticChange_; }
    bool isClosing() const { return isClosing_; }
    bool hasInitializedProject() const { return hasInitializedProject_; }
    std::optional<QString> originalProjectURL() const { return originalProjectURL_; }
    bool showSuccessNotification() const { return showSuccessNotification_; }
    const QString& notificationMessage() const { return notificationMessage_; }
    bool isNotificationError() const { return isNotificationError_; }
    bool isAutoSavePending() const { return autoSaveTimer_ && autoSaveTimer_->isActive(); }

    AnimationController& animationController() { return *animationController_; }
    InterimAudioLayerManager& audioLayerManager() { return audioLayerManager_; }
    UndoRedoManager& undoRedoManager() { return *undoRedoManager_; }
    DocumentManager& documentManager() { return *documentManager_; }
    AppStateManager& appState() { return appState_; }

    // "Canvas: 1280×720 (16:9)"
    QString canvasSizeLabel() const;
    QString aspectRatioLabel() const;
    // The project title of the top bar: the selected project's name, else "Tavrello".
    QString projectTitle() const;

    // ---- Lifecycle ----
    void onAppearSetup();
    void onDisappearCleanup();
    void initializeProject();
    void loadProject(const Project& project);
    void setupNewProject(const Project& project);
    std::vector<CanvasElement> createDefaultElements() const;
    void setupDefaultAnimation();
    // The default file of a project in the projects folder; nothing when the folder cannot
    // be reached or made.
    static std::optional<QString> projectFileURL(const Project& project);
    static std::optional<QString> projectsDirectory();
    void prepareProjectForAutoSave();
    void showOpenProjectPanel();
    // Opens a project file as a project of its own: its content is copied under a new id into
    // the projects folder, named after the file, and that project is handed to the project
    // opener (else selected) and shown. The project open before is saved and keeps its file.
    // A file that cannot be read or copied is shown in an alert and nothing changes.
    void openProject(const QString& path);
    // The first half of openProject, for a caller with no editor on screen (the home screen):
    // copies the file into the projects folder as a new project and returns it; a file that
    // cannot be read or copied is shown in an alert of the given dialogs and gives nothing.
    static std::optional<Project> projectFromFile(const QString& path, EditorDialogs& dialogs);
    // Lists and selects a project the editor made (the application's project lists); without
    // it the editor only selects it.
    void setProjectOpener(std::function<void(const Project&)> opener) { projectOpener_ = std::move(opener); }
    void handleClose();
    void closeToHome();
    // Saves the open project at once, as closing does, before another project replaces it: a
    // change still waiting for the debounced auto-save would otherwise go with the content.
    void saveBeforeLeaving();
    // Change observer of the application state's selected project.
    void selectedProjectChanged(const std::optional<Project>& oldProject,
                                const std::optional<Project>& newProject);

    // ---- Applying project data ----
    void applyProjectData(const ProjectData& data);
    void configureDocumentManager();
    void audioLayerChanged(const QString& actionName);
    void removeAudioLayerFromTimeline(const AudioLayer& layer);

    // ---- Change tracking, undo, saving ----
    void markDocumentAsChanged(const QString& actionName);
    void recordStateBeforeChange(const QString& actionName);
    void performUndo();
    void performRedo();
    void autoSaveProject();
    // Save (Command-S): true when the working file was written.
    bool saveWorkingFile();
    // Save As: true when the chosen file was written.
    bool exportProjectAs();
    void saveOnBackground(bool enteringBackground);

    // ---- Surface (the viewport) ----
    CanvasViewport& viewport() { return viewport_; }
    // The zoom steps keep the point under the zoom anchor where it is on screen.
    void zoomIn() { viewport_.zoomIn(); }
    void zoomOut() { viewport_.zoomOut(); }
    void resetZoom() { viewport_.resetZoom(); }
    // Where the zoom steps are anchored, as a surface point measured from the unshifted canvas
    // centre: the editor gives the centre of the visible part of the surface. Without one the
    // canvas scales about its own centre.
    void setZoomAnchor(std::function<QPointF()> anchor) { viewport_.setZoomAnchor(std::move(anchor)); }
    void centerContent() { viewport_.centerContent(); }
    void setCurrentMousePosition(std::optional<QPointF> canvasPoint) {
        viewport_.setCurrentMousePosition(canvasPoint);
    }

    // ---- Selection and direct manipulation ----
    void selectElement(const QUuid& id);
    // "Select All": one element can be selected at a time, so the first of the design.
    void selectAll();
    void deleteElement(const QUuid& id, const QString& actionName);
    void deleteSelectedElement();
    void elementTapped(const QUuid& id);
    void moveElement(const QUuid& id, const QPointF& location, const QPointF& startLocation);
    void endElementDrag();
    // One resize or rotate gesture records one undo snapshot at its first report and one
    // change mark at its end.
    void resizeElement(const QUuid& id, const QSizeF& size);
    void rotateElement(const QUuid& id, double degrees);
    void endElementGesture();
    // The inspector's binding to the selected element: writes an edited copy back.
    void setSelectedElement(const std::optional<CanvasElement>& element);
    void setSelectedElementId(const std::optional<QUuid>& id);
    // Stores the animated values (position, size, rotation, colour, opacity, font size,
    // scale) of an element as the animation pushed them: the stored element and the
    // selected copy change, without an undo step, a change mark or the time-0 keyframe
    // upkeep.
    void applyAnimatedElement(const CanvasElement& animated);
    // The elements as they rest at time 0: a field whose track holds a keyframe at 0 takes
    // that keyframe's value, whatever the playhead made the element show. What is saved and
    // snapshotted for undo.
    std::vector<CanvasElement> elementsAtRest() const;
    // One inspector gesture (a slider or stepper drag, a button press, a session of typing)
    // between begin and end is one undo step: its first change records the snapshot and its
    // end marks the document changed. Writes outside a gesture are a step each.
    void beginInspectorEdit();
    void endInspectorEdit();

    // ---- Drawing tools ----
    DrawingToolState& drawingTool() { return drawingTool_; }
    void setSelectedTool(DesignTool tool) { drawingTool_.setSelectedTool(tool); }
    void handleCanvasTap(const QPointF& location);
    // A change of a rectangle or ellipse drawing drag (start and current canvas points).
    void updateShapeDrawing(const QPointF& start, const QPointF& current, bool shiftHeld) {
        drawingTool_.updateShapeDrawing(start, current, shiftHeld);
    }
    // The end of the drawing drag at its final location: a shape large enough is added.
    void finishShapeDrawing(const QPointF& finalLocation);
    QRectF drawnRect(const QPointF& start, const QPointF& end) const {
        return drawingTool_.drawnRect(start, end);
    }
    // Whether a drag of the surface pans (select or hand tool, or the space bar held).
    bool canPan() const { return drawingTool_.canPan(); }
    // Translation since the start of the pan drag, in surface points.
    void panCanvas(const QSizeF& translation);
    void endPan() { viewport_.endPan(); }
    void setSpaceBarPressed(bool pressed) { drawingTool_.setSpaceBarPressed(pressed); }

    // ---- Panels and view toggles (no undo, no change mark) ----
    void setShowGrid(bool show) { viewport_.setShowGrid(show); }
    void setShowRulers(bool show) { viewport_.setShowRulers(show); }
    void setInspectorVisible(bool visible) { viewport_.setInspectorVisible(visible); }
    void setShowAnimationPreview(bool show) { viewport_.setShowAnimationPreview(show); }
    void setTimelineHeight(double height) { viewport_.setTimelineHeight(height); }
    void setSnapToGridEnabled(bool enabled) { viewport_.setSnapToGridEnabled(enabled); }
    // Positive finite sizes only; anything else is refused.
    void setGridSize(double size) { viewport_.setGridSize(size); }

    // ---- Sheets, media placement and settings brought in (DesignCanvasControllerSheets.cpp) ----
    const EditorSheetState& sheets() const { return sheets_; }
    void setSheetFlag(bool EditorSheetState::*flag, bool value);
    void setCurrentExportAsset(const std::optional<QString>& path);
    // Appends the element, selects it and marks the document changed (no undo snapshot).
    void addElementToCanvas(const CanvasElement& element, const QString& actionName);
    // Hands the layer to the audio layer manager and the open project, then copies the
    // manager's layers.
    void addAudioToTimeline(const AudioLayer& layer);
    // The change handler of showSuccessNotification: a change to true hides the notice
    // after notificationMs.
    void hideSuccessNotification(bool oldValue, bool newValue);
    // A canvas size from outside (the preferences sheet); positive finite sides only.
    void setCanvasSize(double width, double height);

    // ---- Context menu commands (DesignCanvasContextMenus.cpp) ----
    // Each document change is one undo step under its action name. The creation commands
    // place the element at currentMousePosition and do nothing without one.
    void addRectangleAtPointer();
    void addEllipseAtPointer();
    void addTextAtPointer();
    void clearCanvas();
    // Copies the element with the id as it was in the list the menu was built from.
    void duplicateElement(const QUuid& id, const std::vector<CanvasElement>& menuElements);
    void changeTextAlignment(const QUuid& id, TextAlignment alignment);
    void changeElementColor(const QUuid& id, const QString& colorName);
    void changeElementOpacity(const QUuid& id, double opacity);
    // The element menu's colour of a name, compared without case; grey for other names.
    static Color colorFromName(const QString& name);

    // ---- In-process notifications (DesignCanvasNotifications.cpp) ----
    static constexpr const char* deleteSelectedElementNotification = "DeleteSelectedCanvasElement";
    static constexpr const char* newScreenRecordingNotification = "NewScreenRecordingAvailable";
    // Adds the finished screen recording named by the "url" entry to the open project as a
    // video asset once its size and duration are read (off the UI thread).
    void handleNewScreenRecording(const QVariantMap& userInfo);

signals:
    void elementsChanged();
    void selectionChanged();
    void viewChanged();    // zoom, pan, grid, canvas size, badge
    void drawingChanged(); // drawing preview and hint
    void panelsChanged();  // inspector, timeline, tool, text editing
    void notificationChanged();
    void documentStateChanged(); // unsaved flag, working file, undo availability
    // The editor took the stored grid settings as its own (when it appears, or applies a
    // project whose settings were just stored).
    void storedGridSettingsRead();
    void sheetsChanged();

private:
    void setElements(std::vector<CanvasElement> elements);
    CanvasElement* mutableElement(const QUuid& id);
    void refreshSelectedCopy(const QUuid& id);
    void emitElementsChangedSoon();
    void clearSelection();
    void ensureWorkingFile();
    void configureKeepingWorkingFile();
    void captureUndoState(const QString& actionName);
    void restoreFromHistory(bool undo);
    void scheduleAutoSave();
    void autoSaveTimerFired();
    void autoSaveProjectFile();
    void showSaveNotification();
    void showNotice(const QString& message, bool isError);
    void reportUnappliedTrack(const RebuiltTrack& track);
    // After every clock update: each element takes the values applyKeyframeTracks gives
    // for its tracks at that time, the rule every export draws with.
    void followTracks(double time);
    void runTimeZeroUpkeep(const CanvasElement& element);
    // After a user's edit of the element: its keyframes at time 0 take the new values and
    // the selected copy follows.
    void keepUserEdit(const QUuid& id);
    ElementListBinding elementsBinding();
    bool isUnreadableFile(const std::optional<QString>& path) const;
    void linkAudioManager();
    void bindApplicationState();
    void resetEditorForNewContent();
    std::optional<Project> selectedProject() const;
    std::optional<QString> workingFile() const;
    void setWorkingFile(const std::optional<QString>& path);

    AppStateManager& appState_;
    std::shared_ptr<EditorScheduler> scheduler_;
    CanvasViewport viewport_;
    DrawingToolState drawingTool_;
    std::shared_ptr<EditorDialogs> dialogs_;
    SettingsCanvasPreferencesStore preferencesStore_;
    std::unique_ptr<AnimationController> animationController_;
    InterimAudioLayerManager audioLayerManager_;
    std::unique_ptr<UndoRedoManager> undoRedoManager_;
    std::unique_ptr<DocumentManager> documentManager_;
    std::unique_ptr<RestartableTimer> autoSaveTimer_;

    std::vector<CanvasElement> canvasElements_;
    std::vector<AudioLayer> audioLayers_;
    double canvasWidth_ = 1280;
    double canvasHeight_ = 720;
    std::optional<QString> originalProjectURL_;

    std::optional<QUuid> draggedElementId_;
    std::optional<QPointF> initialDragElementPosition_;
    std::optional<QUuid> selectedElementId_;
    std::optional<CanvasElement> selectedElement_;

    // The element and action of the running resize or rotate gesture.
    std::optional<QUuid> gestureElementId_;
    QString gestureActionName_;
    // The running inspector gesture: its nesting depth and the element whose snapshot it
    // recorded (none before its first change).
    void applyInspectorEdit(const CanvasElement& edited);
    int inspectorEditDepth_ = 0;
    std::optional<QUuid> inspectorEditElementId_;

    bool showSuccessNotification_ = false;
    QString notificationMessage_;
    bool isNotificationError_ = false;

    EditorSheetState sheets_;

    std::function<void(const Project&)> projectOpener_;
    // The project whose content the editor shows (its file or new content for it); none for
    // the default content shown without a project.
    std::optional<QUuid> shownProjectId_;
    bool hasInitializedProject_ = false;
    bool isProgrammaticChange_ = false;
    bool isClosing_ = false;
    bool elementsSignalPending_ = false;
    // Project files that failed to load in this editor: no automatic save may replace them.
    QSet<QString> unreadableFiles_;
    // The editor's observation of the application's notifications while it is on screen.
    void observeNotifications();
    void stopObservingNotifications();
    void addElementAtPointer(CanvasElement::ElementType type);
    // One undo step that changes one stored field of the element (nothing without it).
    void changeElementField(const QUuid& id, const QString& actionName,
                            const std::function<void(CanvasElement&)>& change);
    QList<QMetaObject::Connection> notificationObservers_;
};

} // namespace tavrello
