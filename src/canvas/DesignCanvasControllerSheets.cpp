// The editor operations behind its sheets, the media drop and the settings brought in from
// outside: sheet flags, adding media elements and audio layers, the success notice's hiding
// and a canvas size set by the preferences.
#include "canvas/DesignCanvasController.h"

#include <QLoggingCategory>
#include <cmath>

namespace tavrello {

Q_LOGGING_CATEGORY(lcSheets, "com.app.Tavrello.DesignCanvas")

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
    canvasElements_.push_back(element);
    emit elementsChanged();
    selectElement(element.id);
    markDocumentAsChanged(actionName);
}

void DesignCanvasController::addAudioToTimeline(const AudioLayer& layer) {
    std::optional<Project> project = selectedProject();
    const bool added = audioLayerManager_.addAudioLayerToTimeline(
        layer, project ? &*project : nullptr, [this](const QString& name) { markDocumentAsChanged(name); });
    if (added && project)
        appState_.setSelectedProject(std::move(project));
    audioLayers_ = audioLayerManager_.audioLayers();
    emit panelsChanged();
}

void DesignCanvasController::hideSuccessNotification(bool oldValue, bool newValue) {
    if (!newValue || oldValue == newValue)
        return;
    // Never cancelled: a notice shown again while one is up goes with the first one's hiding.
    scheduler_->after(notificationMs, this, [this] {
        if (!showSuccessNotification_)
            return;
        showSuccessNotification_ = false;
        emit notificationChanged();
    });
}

void DesignCanvasController::setCanvasSize(double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
        qCWarning(lcSheets) << "⚠️ Ignoring a canvas size that is not positive";
        return;
    }
    if (canvasWidth_ == width && canvasHeight_ == height)
        return;
    canvasWidth_ = width;
    canvasHeight_ = height;
    emit viewChanged();
}

} // namespace tavrello
