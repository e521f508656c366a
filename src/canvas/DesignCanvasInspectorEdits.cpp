// The inspector's writes into the selected element, grouped by gesture so that a slider
// drag or a typed value is one undo step rather than one per movement or keystroke; and
// the keyframe inspector's and sheet's edits, one undo step each.
#include "canvas/DesignCanvasController.h"

#include <utility>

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
        const AnimatedFields changed = AnimationPropertyManager::changedFields(*target, edited);
        *target = edited;
        keepUserEdit(edited.id, changed);
    }
    if (!inGesture)
        markDocumentAsChanged(action);
    emit elementsChanged();
}

void DesignCanvasController::beginKeyframeEdit() {
    keyframeEditState_ = session_.stateBeforeChange();
}

void DesignCanvasController::endKeyframeEdit(const QString& actionName, bool changed) {
    const std::optional<QByteArray> before = std::exchange(keyframeEditState_, std::nullopt);
    if (!changed)
        return;
    if (before)
        session_.keepStateBeforeChange(*before, actionName);
    markDocumentAsChanged(actionName);
}

} // namespace tavrello
