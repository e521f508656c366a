// The inspector's writes into the selected element, grouped by gesture so that a slider
// drag or a typed value is one undo step rather than one per movement or keystroke.
#include "canvas/DesignCanvasController.h"

namespace tavrello {

namespace {

QString updateActionName() {
    return QStringLiteral("Update Element Properties");
}

} // namespace

void DesignCanvasController::beginInspectorEdit() {
    ++inspectorEditDepth_;
}

void DesignCanvasController::endInspectorEdit() {
    if (inspectorEditDepth_ == 0)
        return;
    if (--inspectorEditDepth_ > 0)
        return;
    if (inspectorEditElementId_) {
        inspectorEditElementId_.reset();
        markDocumentAsChanged(updateActionName());
    }
}

void DesignCanvasController::applyInspectorEdit(const CanvasElement& edited) {
    const QString action = updateActionName();
    const bool inGesture = inspectorEditDepth_ > 0;
    if (!inGesture) {
        recordStateBeforeChange(action);
    } else if (inspectorEditElementId_ != edited.id) {
        // The first change of the gesture, or one to another element: a new step. The part
        // of the gesture that went to the earlier element is complete.
        if (inspectorEditElementId_)
            markDocumentAsChanged(action);
        recordStateBeforeChange(action);
        inspectorEditElementId_ = edited.id;
    }
    if (CanvasElement* target = mutableElement(edited.id)) {
        *target = edited;
        keepUserEdit(edited.id);
    }
    if (!inGesture)
        markDocumentAsChanged(action);
    emit elementsChanged();
}

} // namespace tavrello
