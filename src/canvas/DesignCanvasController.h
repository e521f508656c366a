#pragma once

#include "animation/AnimationController.h"
#include "audio/AudioLayerManager.h"
#include "canvas/CanvasViewport.h"
#include "canvas/DocumentSession.h"
#include "canvas/DrawingToolState.h"
#include "canvas/EditorDialogs.h"
#include "canvas/EditorScheduler.h"
#include "canvas/EditorSheetState.h"
#include "canvas_views/DesignTool.h"
#include "document/AnimationPropertyManager.h"
#include "document/AppStateManager.h"
#include "document/CanvasElement.h"
#include "document/DocumentManager.h"
#include "document/ExportFormat.h"
#include "document/ProjectData.h"
#include "document/UndoRedoManager.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

// The logic of the design canvas editor, one front over three parts: the document session
// (the open design's content, its project lifecycle, change tracking with undo snapshots
// and the debounced auto-save), the viewport (zoom, pan, grid, rulers, panels) and the
// drawing tool. The front itself keeps the selection and the direct-manipulation, inspector
// and context-menu edits that join them, and tells the views through its signals. Widgets
// draw this state and forward gestures; tests drive it without any widget. UI thread only.
//
// Points are canvas points (one logical pixel at zoom 1); the surface converts pointer
// positions through the inverse of its zoom and pan before calling in.
class DesignCanvasController : public QObject {
    Q_OBJECT

public:
    static constexpr int autoSaveDelayMs = DocumentSession::autoSaveDelayMs;
    static constexpr int closeDelayMs = DocumentSession::closeDelayMs;
    static constexpr int zoomIndicatorMs = CanvasViewport::zoomIndicatorMs;
    static constexpr int aspectInfoMs = DrawingToolState::aspectInfoMs;
    static constexpr int notificationMs = DocumentSession::notificationMs;
    static constexpr double minimumShapeSide = DrawingToolState::minimumShapeSide;

    // appState is the shared application state (it outlives the editor). The scheduler and
    // dialogs default to Qt timers and nothing shown (tests inject their own).
    DesignCanvasController(AppStateManager& appState, std::shared_ptr<EditorScheduler> scheduler = {},
                           std::shared_ptr<EditorDialogs> dialogs = {}, QObject* parent = nullptr);
    ~DesignCanvasController() override;

    // ---- The parts ----
    DocumentSession& session() { return session_; }
    CanvasViewport& viewport() { return viewport_; }
    DrawingToolState& drawingTool() { return drawingTool_; }
    AnimationController& animationController() { return session_.animationController(); }
    AudioLayerManager& audioLayerManager() { return session_.audioLayerManager(); }
    UndoRedoManager& undoRedoManager() { return session_.undoRedoManager(); }
    DocumentManager& documentManager() { return session_.documentManager(); }
    AppStateManager& appState() { return session_.appState(); }

    // ---- Document (the session) ----
    const std::vector<CanvasElement>& canvasElements() const { return session_.canvasElements(); }
    const CanvasElement* element(const QUuid& id) const { return session_.element(id); }
    double canvasWidth() const { return session_.canvasWidth(); }
    double canvasHeight() const { return session_.canvasHeight(); }
    const std::vector<AudioLayer>& audioLayers() const { return session_.audioLayers(); }
    bool isProgrammaticChange() const { return session_.isProgrammaticChange(); }
    bool isClosing() const { return session_.isClosing(); }
    bool hasInitializedProject() const { return session_.hasInitializedProject(); }
    std::optional<QString> originalProjectURL() const { return session_.originalProjectURL(); }
    bool showSuccessNotification() const { return session_.showSuccessNotification(); }
    const QString& notificationMessage() const { return session_.notificationMessage(); }
    bool isNotificationError() const { return session_.isNotificationError(); }
    bool isAutoSavePending() const { return session_.isAutoSavePending(); }
    // "Canvas: 1280×720 (16:9)"
    QString canvasSizeLabel() const { return session_.canvasSizeLabel(); }
    QString aspectRatioLabel() const { return session_.aspectRatioLabel(); }
    // The project title of the top bar: the selected project's name, else "Tavrello".
    QString projectTitle() const { return session_.projectTitle(); }
    // The elements as they rest at time 0 (what is saved and snapshotted for undo).
    std::vector<CanvasElement> elementsAtRest() const { return session_.elementsAtRest(); }
    std::vector<CanvasElement> createDefaultElements() const { return session_.createDefaultElements(); }
    void setupDefaultAnimation() { session_.setupDefaultAnimation(); }
    // A canvas size from outside (the preferences sheet); positive finite sides only.
    void setCanvasSize(double width, double height) { session_.setCanvasSize(width, height); }

    // Lifecycle: the appear and disappear steps bind and unbind the application's menu
    // commands and notifications; the rest is the session's.
    void onAppearSetup();
    void onDisappearCleanup();
    void initializeProject() { session_.initializeProject(); }
    void loadProject(const Project& project) { session_.loadProject(project); }
    void setupNewProject(const Project& project) { session_.setupNewProject(project); }
    static std::optional<QString> projectFileURL(const Project& project) {
        return DocumentSession::projectFileURL(project);
    }
    static std::optional<QString> projectsDirectory() { return DocumentSession::projectsDirectory(); }
    void prepareProjectForAutoSave() { session_.prepareProjectForAutoSave(); }
    void showOpenProjectPanel() { session_.showOpenProjectPanel(); }
    void openProject(const QString& path) { session_.openProject(path); }
    static std::optional<Project> projectFromFile(const QString& path, EditorDialogs& dialogs) {
        return DocumentSession::projectFromFile(path, dialogs);
    }
    static bool checkListedProject(const Project& project, EditorDialogs& dialogs) {
        return DocumentSession::checkListedProject(project, dialogs);
    }
    // Lists and selects a project the editor made (the application's project lists); without
    // it the editor only selects it.
    void setProjectOpener(std::function<void(const Project&)> opener) {
        session_.setProjectOpener(std::move(opener));
    }
    void handleClose() { session_.handleClose(); }
    // The top bar's export menu asked for a format: remembered and logged; the top bar opens
    // the export dialog itself.
    void exportRequested(const ExportFormat& format);
    const ExportFormat& exportFormat() const { return exportFormat_; }
    void closeToHome() { session_.closeToHome(); }
    bool saveOrAskBeforeLeaving(DocumentSession::Leaving leaving) {
        return session_.saveOrAskBeforeLeaving(leaving);
    }
    void selectedProjectChanged(const std::optional<Project>& oldProject,
                                const std::optional<Project>& newProject) {
        session_.selectedProjectChanged(oldProject, newProject);
    }

    // Applying project data, audio layers, change tracking, undo and saving.
    void applyProjectData(const ProjectData& data) { session_.applyProjectData(data); }
    void configureDocumentManager() { session_.configureDocumentManager(); }
    void audioLayerChanged(const QString& actionName) { session_.audioLayerChanged(actionName); }
    void addAudioToTimeline(const AudioLayer& layer) { session_.addAudioToTimeline(layer); }
    void removeAudioLayerFromTimeline(const AudioLayer& layer) {
        session_.removeAudioLayerFromTimeline(layer);
    }
    void markDocumentAsChanged(const QString& actionName) { session_.markDocumentAsChanged(actionName); }
    void recordStateBeforeChange(const QString& actionName) { session_.recordStateBeforeChange(actionName); }
    // A keyframe edit of the timeline's (add, value, time, easing, curve, delete): the state
    // before it is taken as it begins; when it changed keyframes, that state becomes its
    // undo step and the document is marked changed (and so auto-saved).
    void beginKeyframeEdit();
    void endKeyframeEdit(const QString& actionName, bool changed);
    void performUndo() { session_.performUndo(); }
    void performRedo() { session_.performRedo(); }
    void autoSaveProject() { session_.autoSaveProject(); }
    // Save (Ctrl+S): true when the working file was written.
    bool saveWorkingFile() { return session_.saveWorkingFile(); }
    // Save As: true when the chosen file was written.
    bool exportProjectAs() { return session_.exportProjectAs(); }
    void saveOnBackground(bool enteringBackground) { session_.saveOnBackground(enteringBackground); }
    void hideSuccessNotification(bool oldValue, bool newValue) {
        session_.hideSuccessNotification(oldValue, newValue);
    }

    // ---- Viewport and panels (no undo, no change mark) ----
    double zoom() const { return viewport_.zoom(); }
    bool showZoomIndicator() const { return viewport_.showZoomIndicator(); }
    QSizeF viewportOffset() const { return viewport_.viewportOffset(); }
    bool showGrid() const { return viewport_.showGrid(); }
    double gridSize() const { return viewport_.gridSize(); }
    bool snapToGridEnabled() const { return viewport_.snapToGridEnabled(); }
    bool showRulers() const { return viewport_.showRulers(); }
    bool isInspectorVisible() const { return viewport_.isInspectorVisible(); }
    bool showAnimationPreview() const { return viewport_.showAnimationPreview(); }
    double timelineHeight() const { return viewport_.timelineHeight(); }
    std::optional<QPointF> currentMousePosition() const { return viewport_.currentMousePosition(); }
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
    // Translation since the start of the pan drag, in surface points; only while canPan.
    void panCanvas(const QSizeF& translation);
    void endPan() { viewport_.endPan(); }
    void setShowGrid(bool show) { viewport_.setShowGrid(show); }
    void setShowRulers(bool show) { viewport_.setShowRulers(show); }
    void setInspectorVisible(bool visible) { viewport_.setInspectorVisible(visible); }
    void setShowAnimationPreview(bool show) { viewport_.setShowAnimationPreview(show); }
    void setTimelineHeight(double height) { viewport_.setTimelineHeight(height); }
    void setSnapToGridEnabled(bool enabled) { viewport_.setSnapToGridEnabled(enabled); }
    // Positive finite sizes only; anything else is refused.
    void setGridSize(double size) { viewport_.setGridSize(size); }

    // ---- Drawing tool ----
    DesignTool selectedTool() const { return drawingTool_.selectedTool(); }
    bool isSpaceBarPressed() const { return drawingTool_.isSpaceBarPressed(); }
    bool isEditingText() const { return drawingTool_.isEditingText(); }
    const QString& editingText() const { return drawingTool_.editingText(); }
    // Whether the keyboard is in the words of the text being edited, and how it came there.
    bool isTypingText() const { return drawingTool_.isTypingText(); }
    DrawingToolState::TextEntry textEntry() const { return drawingTool_.textEntry(); }
    bool isDrawingRectangle() const { return drawingTool_.isDrawingRectangle(); }
    bool isDrawingEllipse() const { return drawingTool_.isDrawingEllipse(); }
    std::optional<QPointF> rectangleStartPoint() const { return drawingTool_.rectangleStartPoint(); }
    std::optional<QPointF> rectangleCurrentPoint() const { return drawingTool_.rectangleCurrentPoint(); }
    bool isBreakingAspectRatio() const { return drawingTool_.isBreakingAspectRatio(); }
    bool aspectRatioInfoVisible() const { return drawingTool_.aspectRatioInfoVisible(); }
    void setSelectedTool(DesignTool tool) { drawingTool_.setSelectedTool(tool); }
    void setSpaceBarPressed(bool pressed) { drawingTool_.setSpaceBarPressed(pressed); }
    // Whether a drag of the surface pans (select or hand tool, or the space bar held).
    bool canPan() const { return drawingTool_.canPan(); }
    // A change of a rectangle or ellipse drawing drag (start and current canvas points).
    void updateShapeDrawing(const QPointF& start, const QPointF& current, bool shiftHeld) {
        drawingTool_.updateShapeDrawing(start, current, shiftHeld);
    }
    QRectF drawnRect(const QPointF& start, const QPointF& end) const {
        return drawingTool_.drawnRect(start, end);
    }
    // The end of the drawing drag at its final location: a shape large enough is added.
    void finishShapeDrawing(const QPointF& finalLocation);
    // A tap on the empty canvas: ends text editing, else places text (text tool) or clears
    // the selection (select tool).
    void handleCanvasTap(const QPointF& location);
    // Text editing of the selected text element on the canvas. Typed text is shown at once
    // (editingText) and written into the element only when the editing ends: Return, a tap
    // elsewhere or another selection keep it as one undo step "Edit Text", marked changed
    // (and so saved); cancelling leaves the element as it was.
    // Selecting a text turns the editing on without giving its words the keyboard; "Edit
    // Text" (the element's menu, a double click, Return on the canvas) selects the text and
    // gives its words the keyboard with the caret at their end. Nothing for another element.
    bool hasTypedText() const { return drawingTool_.hasTypedText(); }
    void setTypedText(const QString& text) { drawingTool_.setTypedText(text); }
    void editTextOf(const QUuid& id);
    void finishTextEditing();
    void cancelTextEditing();

    // ---- Selection and direct manipulation ----
    std::optional<QUuid> draggedElementId() const { return draggedElementId_; }
    std::optional<QUuid> selectedElementId() const { return selectedElementId_; }
    const std::optional<CanvasElement>& selectedElement() const { return selectedElement_; }
    void selectElement(const QUuid& id);
    // "Select All": one element can be selected at a time, so the first of the design.
    void selectAll();
    void deleteElement(const QUuid& id, const QString& actionName);
    void deleteSelectedElement();
    void elementTapped(const QUuid& id);
    // A double click on an element with the select tool: "Edit Text" for a text.
    void elementDoubleTapped(const QUuid& id);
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
    // One inspector gesture (a slider or stepper drag, a button press, a session of typing)
    // between begin and end is one undo step: its first change records the snapshot and its
    // end marks the document changed. Writes outside a gesture are a step each.
    void beginInspectorEdit();
    void endInspectorEdit();

    // ---- Sheets and media placement (DesignCanvasControllerSheets.cpp) ----
    const EditorSheetState& sheets() const { return sheets_; }
    void setSheetFlag(bool EditorSheetState::*flag, bool value);
    void setCurrentExportAsset(const std::optional<QString>& path);
    // Appends the element, selects it and marks the document changed (no undo snapshot).
    void addElementToCanvas(const CanvasElement& element, const QString& actionName);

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
    static constexpr const char* newCameraRecordingNotification = "NewCameraRecordingAvailable";
    // Adds the finished recording named by the "url" entry to the open project as a video
    // asset: the movie is put into the media folder under its own name (a screen recording is
    // moved there from the temporary folder; a camera recording is copied, as it stays where
    // its sheet said it was saved), then its size and duration are read, all off the UI
    // thread; the project refers to the media folder's file. Quitting waits for it.
    void handleNewScreenRecording(const QVariantMap& userInfo);
    void handleNewCameraRecording(const QVariantMap& userInfo);

signals:
    void elementsChanged();
    void selectionChanged();
    void viewChanged();    // zoom, pan, grid, canvas size, badge
    void drawingChanged(); // drawing preview and hint
    void panelsChanged();  // inspector, timeline, tool, text editing, audio layers
    void notificationChanged();
    void documentStateChanged(); // unsaved flag, working file, undo availability
    // An undo or redo step was applied: the elements and tracks are the restored ones.
    void historyRestored();
    // The editor took the stored grid settings as its own (when it appears, or applies a
    // project whose settings were just stored).
    void storedGridSettingsRead();
    void sheetsChanged();

private:
    // Wiring of the parts.
    void linkParts();
    void takeRecordingIntoProject(const QVariantMap& userInfo, bool moveFile, const QString& actionName,
                                  const QString& notice);
    void bindApplicationState();
    void observeNotifications();
    void stopObservingNotifications();

    // Selection.
    void refreshSelectedCopy(const QUuid& id);
    void keepSelectionAfterRestore();
    void clearSelection();
    void emitElementsChangedSoon();

    // Edits of elements.
    CanvasElement* mutableElement(const QUuid& id) { return session_.mutableElement(id); }
    void addElementAtPointer(CanvasElement::ElementType type);
    // One undo step that changes one stored field of the element (nothing without it).
    void changeElementField(const QUuid& id, const QString& actionName,
                            const std::function<void(CanvasElement&)>& change);
    // One step of a resize or rotate gesture: the first one of a gesture (another element or
    // action than the running one) ends the running gesture and records the undo snapshot.
    void changeElementInGesture(const QUuid& id, const QString& action,
                                const std::function<void(CanvasElement&)>& change);
    void applyInspectorEdit(const CanvasElement& edited);
    // After every clock update: each element takes the values applyKeyframeTracks gives
    // for its tracks at that time, the rule every export draws with.
    void followTracks(double time);
    // The element's tracks exist, and the keyframes at time 0 of the edited fields hold its
    // values; the other keyframes stay as they are.
    void runTimeZeroUpkeep(const CanvasElement& element, AnimatedFields edited);
    // After a user's edit of the element: its keyframes at time 0 take the new values of the
    // fields the edit changed and the selected copy follows.
    void keepUserEdit(const QUuid& id, AnimatedFields edited);
    ElementListBinding elementsBinding();

    // The parts. The viewport comes before the session, which resets it as content changes.
    std::shared_ptr<EditorScheduler> scheduler_;
    CanvasViewport viewport_;
    DrawingToolState drawingTool_;
    DocumentSession session_;

    // Selection and the running direct-manipulation gestures.
    std::optional<QUuid> selectedElementId_;
    ExportFormat exportFormat_ = ExportFormat::video();
    std::optional<CanvasElement> selectedElement_;
    bool elementsSignalPending_ = false;
    std::optional<QUuid> draggedElementId_;
    std::optional<QPointF> initialDragElementPosition_;
    // The element and action of the running resize or rotate gesture.
    std::optional<QUuid> gestureElementId_;
    QString gestureActionName_;
    // The animated fields the running gesture changed.
    AnimatedFields gestureFields_;
    // The running inspector gesture: its nesting depth and the element whose snapshot it
    // recorded (none before its first change).
    int inspectorEditDepth_ = 0;
    std::optional<QUuid> inspectorEditElementId_;
    // The state before the running keyframe edit.
    std::optional<QByteArray> keyframeEditState_;

    // Sheets, and the application's notifications observed while the editor is on screen.
    EditorSheetState sheets_;
    QList<QMetaObject::Connection> notificationObservers_;
};

} // namespace tavrello
