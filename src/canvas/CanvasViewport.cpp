/*
 * Holds the editor canvas's view state: zoom, pan offset, grid, rulers, snapping and panel layout.
 * Zoom commands meet in one routine that adjusts the offset before storing the new zoom, then
 * shows a temporary indicator. Changes to the canvas view are announced through viewChanged and
 * panel changes through panelsChanged, except where a method deliberately stays quiet. Panning
 * runs as a gesture: repeated pan calls, then endPan.
 */
#include "canvas/CanvasViewport.h"

#include "canvas/CanvasMath.h"
#include "canvas/EditorSettings.h"

#include <cmath>

namespace tavrello {

CanvasViewport::CanvasViewport(std::shared_ptr<EditorScheduler> scheduler, QObject* parent)
    : QObject(parent), scheduler_(std::move(scheduler)) {}

void CanvasViewport::zoomIn() {
    zoomKeepingAnchor(canvasmath::zoomedIn(zoom_));
}

void CanvasViewport::zoomOut() {
    zoomKeepingAnchor(canvasmath::zoomedOut(zoom_));
}

void CanvasViewport::resetZoom() {
    zoomKeepingAnchor(1.0);
}

// The anchor is measured from the canvas centre. With zoom 1 to 2, offset 0 and anchor x 100, the
// ratio is 2 and the new offset is -100, so canvas x 100 lands at 2 * 100 - 100 = 100. Without a
// finite anchor the offset stays put.
void CanvasViewport::zoomKeepingAnchor(double newZoom) {
    const std::optional<QPointF> anchor = zoomAnchor_ ? std::optional(zoomAnchor_()) : std::nullopt;
    // The canvas scales about its centre; moving the pan offset by the anchor's share of the
    // change keeps the canvas point under the anchor where it was on screen.
    if (anchor && zoom_ > 0 && std::isfinite(anchor->x()) && std::isfinite(anchor->y())) {
        const double ratio = newZoom / zoom_;
        const QPointF offset =
            *anchor * (1 - ratio) + QPointF(viewportOffset_.width(), viewportOffset_.height()) * ratio;
        viewportOffset_ = QSizeF(offset.x(), offset.y());
    }
    zoom_ = newZoom;
    showZoomIndicatorBriefly();
}

void CanvasViewport::showZoomIndicatorBriefly() {
    showZoomIndicator_ = true;
    emit viewChanged();
    scheduler_->after(zoomIndicatorMs, this, [this] {
        showZoomIndicator_ = false;
        emit viewChanged();
    });
}

void CanvasViewport::centerContent() {
    viewportOffset_ = QSizeF(0, 0);
    emit viewChanged();
}

// Emits nothing, so listeners are not told that zoom and offset changed.
void CanvasViewport::resetViewQuietly() {
    zoom_ = 1.0;
    viewportOffset_ = QSizeF(0, 0);
}

// The translation counts from the start of the gesture, not from the previous call: 10 then 25
// ends at start + 25. Without endPan, the next gesture would reuse the old start offset.
void CanvasViewport::pan(const QSizeF& translation) {
    if (!std::isfinite(translation.width()) || !std::isfinite(translation.height()))
        return;
    if (!isPanning_) {
        isPanning_ = true;
        panStartOffset_ = viewportOffset_;
    }
    viewportOffset_ = panStartOffset_ + translation;
    emit viewChanged();
}

void CanvasViewport::endPan() {
    isPanning_ = false;
}

QPointF CanvasViewport::snapped(const QPointF& point) const {
    if (!snapToGridEnabled_)
        return point;
    return QPointF(canvasmath::snapToGrid(point.x(), gridSize_),
                   canvasmath::snapToGrid(point.y(), gridSize_));
}

void CanvasViewport::setShowGrid(bool show) {
    showGrid_ = show;
    emit viewChanged();
}

void CanvasViewport::setShowRulers(bool show) {
    showRulers_ = show;
    emit viewChanged();
}

void CanvasViewport::setSnapToGridEnabled(bool enabled) {
    snapToGridEnabled_ = enabled;
    emit viewChanged();
}

void CanvasViewport::setGridSize(double size) {
    // An unusable size keeps the previous spacing, so the grid step stays positive.
    if (std::isfinite(size) && size > 0)
        gridSize_ = size;
    emit viewChanged();
}

void CanvasViewport::setInspectorVisible(bool visible) {
    isInspectorVisible_ = visible;
    emit panelsChanged();
}

void CanvasViewport::setShowAnimationPreview(bool show) {
    showAnimationPreview_ = show;
    emit panelsChanged();
}

void CanvasViewport::setTimelineHeight(double height) {
    if (std::isfinite(height) && height >= 0)
        timelineHeight_ = height;
    emit panelsChanged();
}

void CanvasViewport::readGridSettings() {
    const EditorSettings settings;
    showGrid_ = settings.showGrid();
    gridSize_ = settings.gridSize();
    // A hidden grid forces snapping off, whatever the stored setting says.
    snapToGridEnabled_ = showGrid_ ? settings.snapToGrid() : false;
    emit storedGridSettingsRead();
    emit viewChanged();
}

// Unlike readGridSettings, this leaves snapping untouched and does not emit viewChanged.
void CanvasViewport::takeStoredGrid() {
    const EditorSettings settings;
    showGrid_ = settings.showGrid();
    gridSize_ = settings.gridSize();
    emit storedGridSettingsRead();
}

} // namespace tavrello
