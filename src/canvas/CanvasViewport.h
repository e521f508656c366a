#pragma once

#include "canvas/EditorScheduler.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

namespace tavrello {

// How the editor looks at the design: zoom, pan, grid, rulers, the pointer over the
// canvas, and the panels beside and below it (inspector, timeline). None of it is part of
// the document: no undo step, no change mark. UI thread only.
//
// Pan offsets are surface points measured from the unshifted canvas centre; the pointer is
// in canvas points.
class CanvasViewport : public QObject {
    Q_OBJECT

public:
    static constexpr int zoomIndicatorMs = 1500;

    explicit CanvasViewport(std::shared_ptr<EditorScheduler> scheduler, QObject* parent = nullptr);

    double zoom() const { return zoom_; }
    bool showZoomIndicator() const { return showZoomIndicator_; }
    QSizeF viewportOffset() const { return viewportOffset_; }
    bool showGrid() const { return showGrid_; }
    double gridSize() const { return gridSize_; }
    bool snapToGridEnabled() const { return snapToGridEnabled_; }
    bool showRulers() const { return showRulers_; }
    bool isInspectorVisible() const { return isInspectorVisible_; }
    bool showAnimationPreview() const { return showAnimationPreview_; }
    double timelineHeight() const { return timelineHeight_; }
    std::optional<QPointF> currentMousePosition() const { return currentMousePosition_; }

    // The zoom steps keep the point under the zoom anchor where it is on screen.
    void zoomIn();
    void zoomOut();
    void resetZoom();
    // Where the zoom steps are anchored, as a surface point measured from the unshifted canvas
    // centre. Without one the canvas scales about its own centre.
    void setZoomAnchor(std::function<QPointF()> anchor) { zoomAnchor_ = std::move(anchor); }
    void centerContent();
    // Zoom 1 and no pan, as new content is shown; the caller tells the views.
    void resetViewQuietly();
    // Translation since the start of the pan drag, in surface points.
    void pan(const QSizeF& translation);
    void endPan();
    void setCurrentMousePosition(std::optional<QPointF> canvasPoint) { currentMousePosition_ = canvasPoint; }
    // The point on the grid nearest to a canvas point while snapping is on; else the point.
    QPointF snapped(const QPointF& point) const;

    void setShowGrid(bool show);
    void setShowRulers(bool show);
    void setSnapToGridEnabled(bool enabled);
    // Positive finite sizes only; anything else is refused.
    void setGridSize(double size);
    void setInspectorVisible(bool visible);
    void setShowAnimationPreview(bool show);
    void setTimelineHeight(double height);

    // The stored grid settings (visibility, size and snapping) become the editor's own.
    void readGridSettings();
    // Visibility and size only, as a project is applied: says that the stored settings were
    // read, and leaves telling the views of the new grid to the caller.
    void takeStoredGrid();

signals:
    void viewChanged();   // zoom, pan, grid, badge
    void panelsChanged(); // inspector, timeline
    void storedGridSettingsRead();

private:
    void zoomKeepingAnchor(double newZoom);
    void showZoomIndicatorBriefly();

    std::shared_ptr<EditorScheduler> scheduler_;

    // Zoom and pan.
    double zoom_ = 1.0;
    bool showZoomIndicator_ = false;
    std::function<QPointF()> zoomAnchor_;
    QSizeF viewportOffset_{0, 0};
    QSizeF panStartOffset_{0, 0};
    bool isPanning_ = false;
    std::optional<QPointF> currentMousePosition_;

    // Grid and rulers.
    bool showGrid_ = true;
    double gridSize_ = 20;
    bool snapToGridEnabled_ = true;
    bool showRulers_ = false;

    // Panels.
    bool isInspectorVisible_ = true;
    bool showAnimationPreview_ = true;
    double timelineHeight_ = 200;
};

} // namespace tavrello
