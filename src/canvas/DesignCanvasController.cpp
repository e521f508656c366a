#include "canvas/DesignCanvasController.h"

#include "canvas/EditorLog.h"
#include "document/AnimationPropertyManager.h"
#include "document/NotificationHub.h"
#include "export/ElementState.h"

#include <QTimer>
#include <cmath>
#include <utility>

namespace tavrello {

Q_LOGGING_CATEGORY(lcCanvas, "com.app.Tavrello.DesignCanvas")

namespace {

// Decimal text of a double as the logs write it ("200.0").
QString decimalText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 17);
}

bool isFiniteSize(const QSizeF& size) {
    return std::isfinite(size.width()) && std::isfinite(size.height());
}

} // namespace

DesignCanvasController::DesignCanvasController(AppStateManager& appState,
                                               std::shared_ptr<EditorScheduler> scheduler,
                                               std::shared_ptr<EditorDialogs> dialogs, QObject* parent)
    : QObject(parent), scheduler_(scheduler ? std::move(scheduler) : std::make_shared<QtEditorScheduler>()),
      viewport_(scheduler_), drawingTool_(scheduler_),
      session_(appState, scheduler_, std::move(dialogs), viewport_) {
    linkParts();
}

DesignCanvasController::~DesignCanvasController() {
    // Callbacks registered in the clock refer to this controller; drop them first.
    session_.animationController().pause();
    session_.animationController().clearAllTracks();
}

void DesignCanvasController::linkParts() {
    // The views watch the front alone: each part's changes reach them through its signals.
    connect(&viewport_, &CanvasViewport::viewChanged, this, &DesignCanvasController::viewChanged);
    connect(&viewport_, &CanvasViewport::panelsChanged, this, &DesignCanvasController::panelsChanged);
    connect(&viewport_, &CanvasViewport::storedGridSettingsRead, this,
            &DesignCanvasController::storedGridSettingsRead);
    connect(&drawingTool_, &DrawingToolState::toolChanged, this, &DesignCanvasController::panelsChanged);
    connect(&drawingTool_, &DrawingToolState::drawingChanged, this, &DesignCanvasController::drawingChanged);
    connect(&session_, &DocumentSession::elementsChanged, this, &DesignCanvasController::elementsChanged);
    connect(&session_, &DocumentSession::viewChanged, this, &DesignCanvasController::viewChanged);
    connect(&session_, &DocumentSession::audioLayersChanged, this, &DesignCanvasController::panelsChanged);
    connect(&session_, &DocumentSession::notificationChanged, this,
            &DesignCanvasController::notificationChanged);
    connect(&session_, &DocumentSession::documentStateChanged, this,
            &DesignCanvasController::documentStateChanged);
    connect(&session_.animationController(), &AnimationController::animatedPropertiesUpdated, this,
            &DesignCanvasController::followTracks);
    session_.setEditorHooks({
        .clearSelection = [this] { clearSelection(); },
        .keepSelection = [this] { keepSelectionAfterRestore(); },
        // An inspector gesture still running goes on as a new undo step.
        .historyRestored =
            [this] {
                inspectorEditElementId_.reset();
                // Text typed and not yet kept belongs to the state left behind: the editing
                // goes on from the restored text.
                if (drawingTool_.isEditingText()) {
                    const CanvasElement* e = selectedElementId_ ? element(*selectedElementId_) : nullptr;
                    if (e && e->type == CanvasElement::ElementType::text)
                        drawingTool_.editText(e->text, drawingTool_.textEntry());
                    else
                        drawingTool_.stopEditingText();
                }
                emit historyRestored();
            },
    });
}

void DesignCanvasController::exportRequested(const ExportFormat& format) {
    exportFormat_ = format;
    qCInfo(lcCanvas).noquote() << QStringLiteral("Export requested with format: ") + format.description();
}

// ---------------------------------------------------------------------------------------
// Selection

void DesignCanvasController::refreshSelectedCopy(const QUuid& id) {
    if (selectedElementId_ != id)
        return;
    {
        const DocumentSession::ProgrammaticChange programmatic(session_);
        if (const CanvasElement* e = element(id))
            selectedElement_ = *e;
    }
    emit selectionChanged();
}

void DesignCanvasController::emitElementsChangedSoon() {
    // Animation writers run once per track per clock step; one redraw per event-loop turn.
    if (elementsSignalPending_)
        return;
    elementsSignalPending_ = true;
    QTimer::singleShot(0, this, [this] {
        elementsSignalPending_ = false;
        if (selectedElementId_)
            refreshSelectedCopy(*selectedElementId_);
        emit elementsChanged();
    });
}

void DesignCanvasController::clearSelection() {
    setSelectedElementId(std::nullopt);
}

void DesignCanvasController::keepSelectionAfterRestore() {
    // The kept selection shows the restored element, or nothing when it is gone.
    if (selectedElementId_ && !element(*selectedElementId_))
        clearSelection();
    else if (selectedElementId_)
        refreshSelectedCopy(*selectedElementId_);
}

// ---------------------------------------------------------------------------------------
// Lifecycle

void DesignCanvasController::onAppearSetup() {
    session_.takeStoredSettingsOnce();
    // The menu commands and notifications reach this editor exactly while it is on screen,
    // on every appearance (its disappearance unbinds them).
    bindApplicationState();
    session_.initializeProject();
}

void DesignCanvasController::bindApplicationState() {
    // The Edit menu's Delete asks through a notification; the editor's observer deletes.
    AppStateManager& appState = session_.appState();
    appState.deleteAction = [] {
        NotificationHub::defaultHub().post(QString::fromLatin1(deleteSelectedElementNotification));
    };
    appState.saveAction = [this] { session_.saveWorkingFile(); };
    appState.saveAsAction = [this] { session_.exportProjectAs(); };
    observeNotifications();
    appState.bindEditor([this] { session_.performUndo(); }, [this] { session_.performRedo(); },
                        &session_.undoRedoManager(), &session_.documentManager());
}

void DesignCanvasController::onDisappearCleanup() {
    stopObservingNotifications();
    session_.appState().unbindEditor();
    session_.leaveScreen();
}

// ---------------------------------------------------------------------------------------
// Selection and direct manipulation

void DesignCanvasController::setSelectedElementId(const std::optional<QUuid>& id) {
    // The editing of a text belongs to its element: another selection (or none) ends it.
    // Typed text was kept before (selectElement) where it is still wanted; here the element
    // is gone or the history was restored.
    if (drawingTool_.isEditingText() && id != selectedElementId_)
        drawingTool_.stopEditingText();
    selectedElementId_ = id;
    // The copy follows the id: the element with that id, or nothing.
    {
        const DocumentSession::ProgrammaticChange programmatic(session_);
        selectedElement_.reset();
        if (id)
            if (const CanvasElement* e = element(*id))
                selectedElement_ = *e;
    }
    emit selectionChanged();
}

void DesignCanvasController::runTimeZeroUpkeep(const CanvasElement& element, AnimatedFields edited) {
    AnimationPropertyManager manager(session_.animationController());
    manager.updateAnimationProperties(&element, elementsBinding(), edited);
}

void DesignCanvasController::keepUserEdit(const QUuid& id, AnimatedFields edited) {
    // The keyframes at time 0 hold the element's resting values: every save, undo snapshot
    // and clock step reads them, so an edit that left them behind would be undone by the
    // next of those. Only the fields the edit changed are written: away from time 0 the
    // others show animated values (an aspect-locked size even one no keyframe holds).
    if (const CanvasElement* e = element(id))
        runTimeZeroUpkeep(*e, edited);
    refreshSelectedCopy(id);
}

ElementListBinding DesignCanvasController::elementsBinding() {
    return [this](const std::function<bool(std::vector<CanvasElement>&)>& edit) {
        if (edit(session_.editableElements()))
            emitElementsChangedSoon();
    };
}

void DesignCanvasController::selectAll() {
    if (!canvasElements().empty())
        selectElement(canvasElements().front().id);
}

void DesignCanvasController::finishTextEditing() {
    if (!drawingTool_.isEditingText())
        return;
    const bool typed = drawingTool_.hasTypedText();
    const QString text = drawingTool_.editingText();
    drawingTool_.stopEditingText();
    const CanvasElement* edited = selectedElementId_ ? element(*selectedElementId_) : nullptr;
    if (typed && edited && edited->type == CanvasElement::ElementType::text && edited->text != text)
        changeElementField(edited->id, QStringLiteral("Edit Text"),
                           [text](CanvasElement& e) { e.text = text; });
}

void DesignCanvasController::editTextOf(const QUuid& id) {
    const CanvasElement* found = element(id);
    if (!found || found->type != CanvasElement::ElementType::text)
        return;
    // Already typing into it: the words typed so far stay as they are.
    if (drawingTool_.isTypingText() && selectedElementId_ == id)
        return;
    selectElement(id);
    if (const CanvasElement* text = element(id))
        drawingTool_.editText(text->text, DrawingToolState::TextEntry::caretAtEnd);
}

void DesignCanvasController::cancelTextEditing() {
    if (drawingTool_.isEditingText())
        drawingTool_.stopEditingText();
}

void DesignCanvasController::selectElement(const QUuid& id) {
    // What was typed into the element edited so far is kept before another editing starts.
    if (drawingTool_.hasTypedText())
        finishTextEditing();
    const CanvasElement* found = element(id);
    if (!found)
        return;
    const CanvasElement chosen = *found;
    qCInfo(lcCanvas).noquote() << "🎯 Element selected: " + chosen.displayName;
    qCInfo(lcCanvas).noquote() << "🎯 Timeline enabled: " + boolText(viewport_.showAnimationPreview()) +
                                      ", Timeline height: " + decimalText(viewport_.timelineHeight());
    setSelectedElementId(id);
    if (chosen.type == CanvasElement::ElementType::text)
        drawingTool_.editText(chosen.text);
    else
        drawingTool_.stopEditingText();
    // Selecting is no edit: the element gets the tracks it lacks and keeps every keyframe it
    // has, whatever the playhead shows of it now.
    runTimeZeroUpkeep(chosen, {});
    emit elementsChanged();
}

void DesignCanvasController::elementTapped(const QUuid& id) {
    if (drawingTool_.selectedTool() != DesignTool::select)
        return;
    // A click on the words being typed (the second click of a double click too) leaves the
    // typing as it is.
    if (drawingTool_.isTypingText() && selectedElementId_ == id)
        return;
    selectElement(id);
}

void DesignCanvasController::elementDoubleTapped(const QUuid& id) {
    if (drawingTool_.selectedTool() == DesignTool::select)
        editTextOf(id);
}

void DesignCanvasController::moveElement(const QUuid& id, const QPointF& location,
                                         const QPointF& startLocation) {
    if (drawingTool_.selectedTool() != DesignTool::select)
        return;
    if (draggedElementId_ != id) {
        // What is dragged is what is selected: the inspector and the timeline show the
        // element being moved.
        if (selectedElementId_ != id && element(id))
            selectElement(id);
        draggedElementId_ = id;
        recordStateBeforeChange(QStringLiteral("Move Element"));
        if (const CanvasElement* e = element(id))
            initialDragElementPosition_ = e->position;
    }
    if (!initialDragElementPosition_)
        return;
    CanvasElement* e = mutableElement(id);
    if (!e)
        return;
    const QPointF position = viewport_.snapped(*initialDragElementPosition_ + (location - startLocation));
    if (!std::isfinite(position.x()) || !std::isfinite(position.y()))
        return;
    e->position = position;
    refreshSelectedCopy(id);
    emit elementsChanged();
}

void DesignCanvasController::endElementDrag() {
    if (draggedElementId_) {
        AnimatedFields edited;
        if (const CanvasElement* dragged = element(*draggedElementId_);
            dragged && initialDragElementPosition_) {
            CanvasElement start = *dragged;
            start.position = *initialDragElementPosition_;
            edited = AnimationPropertyManager::changedFields(start, *dragged);
        }
        keepUserEdit(*draggedElementId_, edited);
        markDocumentAsChanged(QStringLiteral("Move Element"));
    }
    draggedElementId_.reset();
    initialDragElementPosition_.reset();
    emit elementsChanged();
}

void DesignCanvasController::resizeElement(const QUuid& id, const QSizeF& size) {
    if (!isFiniteSize(size))
        return;
    changeElementInGesture(id, QStringLiteral("Resize Element"),
                           [&size](CanvasElement& e) { e.size = size; });
}

void DesignCanvasController::rotateElement(const QUuid& id, double degrees) {
    if (!std::isfinite(degrees))
        return;
    changeElementInGesture(id, QStringLiteral("Rotate Element"),
                           [degrees](CanvasElement& e) { e.rotation = degrees; });
}

void DesignCanvasController::changeElementInGesture(const QUuid& id, const QString& action,
                                                    const std::function<void(CanvasElement&)>& change) {
    CanvasElement* e = mutableElement(id);
    if (!e)
        return;
    if (gestureElementId_ != id || gestureActionName_ != action) {
        endElementGesture();
        recordStateBeforeChange(action);
        gestureElementId_ = id;
        gestureActionName_ = action;
        gestureFields_ = {};
        e = mutableElement(id);
    }
    const CanvasElement before = *e;
    change(*e);
    gestureFields_ |= AnimationPropertyManager::changedFields(before, *e);
    refreshSelectedCopy(id);
    emit elementsChanged();
}

void DesignCanvasController::endElementGesture() {
    if (!gestureElementId_)
        return;
    const QString action = gestureActionName_;
    const QUuid id = *gestureElementId_;
    const AnimatedFields edited = std::exchange(gestureFields_, {});
    gestureElementId_.reset();
    gestureActionName_.clear();
    keepUserEdit(id, edited);
    markDocumentAsChanged(action);
}

void DesignCanvasController::setSelectedElement(const std::optional<CanvasElement>& edited) {
    selectedElement_ = edited;
    if (session_.isProgrammaticChange())
        return;
    qCInfo(lcCanvas).noquote() << "🔍 Selected element changed: " +
                                      (edited ? QStringLiteral("Optional(\"%1\")").arg(edited->displayName)
                                              : QStringLiteral("nil"));
    qCInfo(lcCanvas).noquote() << "🔍 Timeline height: " + decimalText(viewport_.timelineHeight()) +
                                      ", Preview enabled: " + boolText(viewport_.showAnimationPreview());
    if (!edited)
        return;
    CanvasElement* current = mutableElement(edited->id);
    if (!current)
        return;
    const CanvasElement& n = *edited;
    const bool same =
        current->position == n.position && current->size == n.size && current->rotation == n.rotation &&
        current->opacity == n.opacity && current->color == n.color && current->text == n.text &&
        current->textAlignment == n.textAlignment && current->fontSize == n.fontSize &&
        current->displayName == n.displayName && current->isAspectRatioLocked == n.isAspectRatioLocked;
    if (same)
        return;
    if (!n.hasFiniteValues()) {
        // A value that is not a number could never be saved again; keep the element.
        refreshSelectedCopy(n.id);
        return;
    }
    applyInspectorEdit(n);
}

void DesignCanvasController::deleteElement(const QUuid& id, const QString& actionName) {
    // An element already gone leaves nothing to undo.
    if (!element(id))
        return;
    recordStateBeforeChange(actionName);
    std::erase_if(session_.editableElements(), [&](const CanvasElement& e) { return e.id == id; });
    session_.animationController().removeTracksForElement(id);
    if (selectedElementId_ == id)
        clearSelection();
    if (gestureElementId_ == id)
        gestureElementId_.reset();
    markDocumentAsChanged(actionName);
    qCInfo(lcCanvas).noquote() << "🗑️ Element deleted and " + actionName +
                                      " completed. Animation tracks cleaned up for element: " + uuidText(id);
    emit elementsChanged();
}

void DesignCanvasController::deleteSelectedElement() {
    // A copy: deleting clears the selection the id is read from.
    if (const std::optional<QUuid> id = selectedElementId_)
        deleteElement(*id, QStringLiteral("Delete Element"));
}

// ---------------------------------------------------------------------------------------
// Drawing tool and viewport

void DesignCanvasController::handleCanvasTap(const QPointF& location) {
    // A tap ends the typing of words and does nothing else; a text that is only selected is
    // no typing, and the tap does what it does elsewhere (its selection then ends the
    // editing).
    if (drawingTool_.isTypingText()) {
        finishTextEditing();
        return;
    }
    const DesignTool tool = drawingTool_.selectedTool();
    if (tool == DesignTool::text) {
        const QString action = QStringLiteral("Create Text");
        recordStateBeforeChange(action);
        CanvasElement text(CanvasElement::ElementType::text, location, QSizeF(200, 50),
                           QStringLiteral("Text"));
        text.color = Color::rgba(0.1, 0.1, 0.1, 1.0);
        session_.editableElements().push_back(text);
        emit elementsChanged();
        selectElement(text.id);
        drawingTool_.editText(text.text, DrawingToolState::TextEntry::replacePlaceholder);
        markDocumentAsChanged(action);
    } else if (tool == DesignTool::select) {
        clearSelection();
    }
}

void DesignCanvasController::finishShapeDrawing(const QPointF& finalLocation) {
    if (const std::optional<DrawingToolState::DrawnShape> shape = drawingTool_.drawnShape(finalLocation)) {
        recordStateBeforeChange(shape->actionName);
        addElementToCanvas(shape->element, shape->actionName);
    }
    drawingTool_.endShapeDrawing();
}

void DesignCanvasController::panCanvas(const QSizeF& translation) {
    if (canPan())
        viewport_.pan(translation);
}

} // namespace tavrello
