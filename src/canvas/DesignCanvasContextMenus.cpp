// The editor's context-menu commands: creating elements at the pointer, clearing the
// canvas, duplicating, and changing an element's alignment, colour and opacity.
#include "canvas/DesignCanvasController.h"

#include "canvas/EditorLog.h"

#include <algorithm>

namespace tavrello {

namespace {

// What one creation command puts on the canvas and how its undo step is named. The two names point
// at string literals, so they stay valid after pointerElement returns.
struct PointerElement {
    CanvasElement::ElementType type;
    QSizeF size;
    Color color;
    const char* displayName;
    const char* actionName;
};

// A type without a case of its own falls to the default and comes back as a rectangle, so callers
// take the type from the result and not from their argument.
PointerElement pointerElement(CanvasElement::ElementType type) {
    switch (type) {
    case CanvasElement::ElementType::ellipse:
        return {type, QSizeF(100, 100), Color::rgba(0.3, 0.7, 0.3), "Ellipse", "Create Ellipse"};
    case CanvasElement::ElementType::text:
        return {type, QSizeF(200, 50), Color::rgba(0.1, 0.1, 0.1), "Text", "Create Text"};
    default:
        return {CanvasElement::ElementType::rectangle, QSizeF(150, 100), Color::rgba(0.2, 0.5, 0.9),
                "Rectangle", "Create Rectangle"};
    }
}

} // namespace

// The name is lowercased once, so "Red" and "RED" both match "red". An unknown or empty name is no
// error: it gives the mid grey at the end, and changeElementColor applies that grey like any other
// colour.
Color DesignCanvasController::colorFromName(const QString& name) {
    const QString key = name.toLower();
    if (key == QLatin1String("red"))
        return Color::rgba(1.0, 0.231, 0.188);
    if (key == QLatin1String("blue"))
        return Color::rgba(0.2, 0.5, 0.9);
    if (key == QLatin1String("green"))
        return Color::rgba(0.204, 0.78, 0.349);
    if (key == QLatin1String("orange"))
        return Color::rgba(1.0, 0.584, 0.0);
    if (key == QLatin1String("purple"))
        return Color::rgba(0.69, 0.322, 0.871);
    if (key == QLatin1String("black"))
        return Color::rgba(0.0, 0.0, 0.0);
    return Color::rgba(0.5, 0.5, 0.5);
}

void DesignCanvasController::addRectangleAtPointer() {
    addElementAtPointer(CanvasElement::ElementType::rectangle);
}

void DesignCanvasController::addEllipseAtPointer() {
    addElementAtPointer(CanvasElement::ElementType::ellipse);
}

void DesignCanvasController::addTextAtPointer() {
    addElementAtPointer(CanvasElement::ElementType::text);
}

void DesignCanvasController::addElementAtPointer(CanvasElement::ElementType type) {
    // The surface keeps the pointer in canvas points (top-left origin), so the element
    // lands under the pointer.
    const std::optional<QPointF> pointer = viewport_.currentMousePosition();
    if (!pointer)
        return;
    const PointerElement spec = pointerElement(type);
    const QString action = QString::fromLatin1(spec.actionName);
    // The undo state has to be taken while the list still lacks the new element.
    recordStateBeforeChange(action);
    CanvasElement created(spec.type, *pointer, spec.size, QString::fromLatin1(spec.displayName));
    created.color = spec.color;
    // The list gets a copy with the same id, which is how selectElement finds it below; selecting
    // before this line would find nothing.
    session_.editableElements().push_back(created);
    emit elementsChanged();
    selectElement(created.id);
    // selectElement has already opened the text with the default entry mode. This second call
    // switches to replacePlaceholder, so it must come after.
    if (type == CanvasElement::ElementType::text)
        drawingTool_.editText(created.text, DrawingToolState::TextEntry::replacePlaceholder);
    markDocumentAsChanged(action);
}

void DesignCanvasController::clearCanvas() {
    const QString action = QStringLiteral("Clear Canvas");
    recordStateBeforeChange(action);
    session_.editableElements().clear();
    session_.animationController().clearAllTracks();
    // With both ids empty, a drag or gesture end that arrives later skips its keyframe upkeep and
    // its change mark.
    draggedElementId_.reset();
    gestureElementId_.reset();
    gestureActionName_.clear();
    // The inspector's copy goes with the selection: it would otherwise edit an element
    // that no longer exists.
    setSelectedElementId(std::nullopt);
    emit elementsChanged();
    markDocumentAsChanged(action);
    qCInfo(lcCanvas) << "🧹 Canvas cleared. All elements and animation tracks removed.";
}

void DesignCanvasController::duplicateElement(const QUuid& id,
                                              const std::vector<CanvasElement>& menuElements) {
    // The copy is taken from the caller's list, so it shows the element as it was there even if
    // the canvas has changed since.
    const auto source = std::find_if(menuElements.begin(), menuElements.end(),
                                     [&](const CanvasElement& e) { return e.id == id; });
    if (source == menuElements.end())
        return;
    const QString action = QStringLiteral("Duplicate Element");
    recordStateBeforeChange(action);
    CanvasElement copy = *source;
    // Lookups and animation tracks go by id, so the copy needs its own. It does not inherit the
    // source's keyframes; selectElement below gives it the tracks it lacks.
    copy.id = QUuid::createUuid();
    // An element at (100, 50) gets its copy at (120, 70), with no grid snapping.
    copy.position += QPointF(20, 20);
    copy.displayName = QStringLiteral("Copy of ") + source->displayName;
    session_.editableElements().push_back(copy);
    emit elementsChanged();
    selectElement(copy.id);
    markDocumentAsChanged(action);
}

// The element is looked up first, so an id that is gone leaves no undo step. There is no check for
// an equal value: choosing the current colour again still records a step and marks the document.
void DesignCanvasController::changeElementField(const QUuid& id, const QString& actionName,
                                                const std::function<void(CanvasElement&)>& change) {
    if (!element(id))
        return;
    recordStateBeforeChange(actionName);
    CanvasElement* target = mutableElement(id);
    // The copy from before the change is compared with the result, so keepUserEdit writes only the
    // edited fields into the keyframes at time 0. Without that, the next clock step could bring
    // the old value back.
    const CanvasElement before = *target;
    change(*target);
    keepUserEdit(id, AnimationPropertyManager::changedFields(before, *target));
    emit elementsChanged();
    markDocumentAsChanged(actionName);
}

void DesignCanvasController::changeTextAlignment(const QUuid& id, TextAlignment alignment) {
    changeElementField(id, QStringLiteral("Change Text Alignment"),
                       [alignment](CanvasElement& e) { e.textAlignment = alignment; });
}

void DesignCanvasController::changeElementColor(const QUuid& id, const QString& colorName) {
    const Color color = colorFromName(colorName);
    changeElementField(id, QStringLiteral("Change Element Color"),
                       [color](CanvasElement& e) { e.color = color; });
}

// The opacity is stored as passed, without clamping, so its range is the caller's to keep.
void DesignCanvasController::changeElementOpacity(const QUuid& id, double opacity) {
    changeElementField(id, QStringLiteral("Change Element Opacity"),
                       [opacity](CanvasElement& e) { e.opacity = opacity; });
}

} // namespace tavrello
