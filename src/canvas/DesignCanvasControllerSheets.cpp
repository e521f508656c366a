// The editor operations behind its sheets and the media drop: sheet flags and adding media
// elements (audio layers and the canvas size are the document session's).
#include "canvas/DesignCanvasController.h"

namespace tavrello {

void DesignCanvasController::setSheetFlag(bool EditorSheetState::*flag, bool value) {
    if (sheets_.*flag == value)
        return;
    sheets_.*flag = value;
    emit sheetsChanged();
}

void DesignCanvasController::setCurrentExportAsset(const std::optional<QString>& path) {
    if (sheets_.currentExportAsset == path)
        return;
    sheets_.currentExportAsset = path;
    emit sheetsChanged();
}

void DesignCanvasController::addElementToCanvas(const CanvasElement& element, const QString& actionName) {
    session_.editableElements().push_back(element);
    emit elementsChanged();
    selectElement(element.id);
    markDocumentAsChanged(actionName);
}

} // namespace tavrello
