#pragma once

#include "canvas_views/CanvasTransform.h"
#include "canvas_views/SelectionOverlay.h"
#include "canvas_views/VideoFrameView.h"
#include "document/CanvasElement.h"
#include "export/ElementPainter.h"

#include <QPointer>
#include <QPolygonF>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace tavrello {

// The view of one element on the canvas surface: draws the element turned about its
// centre with its opacity, a 15-point invisible tap margin around it, the selection
// outline and corner handles while selected, a dashed outline when temporary and a soft
// shadow while dragged. It owns no document state: taps, handle drags and element drags
// are reported to its owner, which changes the element and hands the new value back.
// Lives as a child of the surface; the surface's canvas transform places it.
class CanvasElementView : public QWidget {
    Q_OBJECT

public:
    // The invisible margin around the element that still takes the pointer.
    static constexpr double tapMargin = 15.0;
    // Minimum movement (canvas points) before a press on the element becomes a drag.
    static constexpr double dragThreshold = 10.0;

    explicit CanvasElementView(QWidget* parent = nullptr);
    ~CanvasElementView() override;

    void setElement(const CanvasElement& element);
    const CanvasElement& element() const { return element_; }
    bool hasElement() const { return hasElement_; }
    void setSelected(bool selected);
    bool isSelected() const { return isSelected_; }
    void setTemporary(bool temporary);
    // Turning dragging on or off fades the shadow in or out with a spring.
    void setDragging(bool dragging);
    bool isDragging() const { return isDragging_; }
    // The drag shadow's opacity now: 0 at rest, 0.15 once a drag's shadow has come in.
    double shadowOpacity() const { return shadowMaximumOpacity * shadowProgress_; }
    static constexpr double shadowMaximumOpacity = 0.15;
    // The spring the shadow comes and goes with (response 0.15 s, damping fraction 0.85):
    // the share of the way done at a time since the change, in seconds.
    static double shadowSpring(double seconds);
    // The angle of the spinner shown while an image element's picture loads, in degrees.
    double spinnerAngle() const { return spinnerAngle_; }
    bool isSpinning() const { return spinner_ && spinner_->state() == QAbstractAnimation::Running; }
    // The canvas playback time; a video element shows its clip's frame at this time.
    void setCurrentTime(double time);
    double currentTime() const { return currentTime_; }
    void setCanvasTransform(const CanvasTransform& transform);
    // The part of the parent where the view can be seen and take the pointer, in the parent's
    // coordinates (the canvas surface, which the view's group covers). The view's geometry and
    // its click shape keep within it, so that their cost follows what can be seen, never the
    // element's size (a project file may hold an element of a billion points a side). A null
    // rectangle, the default, bounds nothing.
    void setShownArea(const QRect& area);
    void setMedia(const ElementMedia& media);

    // Whether the view paints its element itself (true by default). A surface showing many
    // views paints them all in one pass with paintElement and turns this off.
    void setDrawsItself(bool draws);
    // The widget that repaints where a view that does not draw itself changed: its parent by
    // default. A surface that holds its views in groups taking no repaints of their own (Qt
    // would walk every view of a group in each repaint) names itself.
    void setRepaintHost(QWidget* host);
    // Has where the view lies repainted: by itself, or by its repaint host when it does not draw
    // itself (it changed, goes, or now lies above or below other views).
    void repaintWhereItLies();
    // While masks are deferred (during playback, when every frame moves and turns every
    // element) the view keeps its turned click shape pending instead of handing it to Qt each
    // frame; applyPendingMask hands over the newest one. The host applies them before anything
    // can hit-test the views (a pointer event) and when deferring ends.
    void setMaskDeferred(bool deferred);
    void applyPendingMask();
    // Moves the view to another parent on the same canvas and shows it there: a move between
    // the canvas's layers, not a coming on screen, so a clip shown stays open with its frame.
    void moveToParent(QWidget* parent);
    const ElementMedia& media() const { return media_; }
    bool isTemporary() const { return isTemporary_; }
    // Draws an element view's layers in the element's own coordinates: the drag shadow (at
    // the given opacity, none at 0), the content, the selection outline and the temporary
    // outline. A video element's content comes from its frame view when one is given; the
    // spinner of a loading picture is drawn turned by spinnerAngle degrees.
    static void paintElementView(QPainter& painter, const CanvasElement& element, const ElementMedia& media,
                                 bool selected, bool temporary, double shadowOpacity,
                                 const VideoFrameView* videoFrame = nullptr, double spinnerAngle = 0.0);
    // This view's layers, as paintElementView draws them.
    void paintElement(QPainter& painter) const;
    // The same placed on a painter that works in canvas coordinates.
    void paintPlaced(QPainter& painter) const;
    // Changes whenever what paintElement draws may have changed (the element, selection,
    // media, shadow, spinner, video frame); never the same for two views or two looks, so a
    // host that keeps a drawing of many views compares these instead of their elements.
    quint64 lookRevision() const { return lookRevision_; }

    // The frame view of a video element with a clip (nothing for other elements).
    VideoFrameView* videoFrameView() const { return videoFrame_; }
    // The time within the clip shown at a canvas time: the canvas time minus the clip's
    // start on the canvas, never below 0 (a time that is not a number gives 0).
    static double videoTime(double canvasTime, double videoStartTime);

    // Stacking order among element views: the selected element lies above the others.
    int stackingOrder() const { return isSelected_ ? 10 : 5; }
    // The tap area (element plus margin) in surface coordinates.
    QPolygonF hitPolygon() const;
    // The bounding rectangle of the tap area in canvas coordinates (all that paintElement
    // draws lies within it), kept from the last element set.
    QRectF canvasTapBounds() const { return canvasTapBounds_; }

    // Callbacks of the owner.
    std::function<void(const QSizeF&)> onResize;
    std::function<void(double)> onRotate;
    std::function<void(const CanvasElement&)> onTap;
    // The second press of a double click (its release is a tap as well).
    std::function<void(const CanvasElement&)> onDoubleTap;
    // A handle drag ended (after one or more onResize calls).
    std::function<void()> onResizeEnded;
    // The element drag: current and start location in canvas points; and its end.
    std::function<void(const QPointF& location, const QPointF& startLocation)> onDragChanged;
    std::function<void()> onDragEnded;
    // When it answers true a press is left to the surface beneath (panning with the
    // space bar held).
    std::function<bool()> passPressToSurface;
    // A secondary click on the element asks for its menu at a global screen point; without
    // a handler the click goes to the surface beneath.
    std::function<void(const QPoint& globalPos)> onContextMenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class Gesture { none, pending, elementDrag, handlePending, handleDrag };

    // The element's frame with the tap margin around it, in the element's own coordinates.
    static QRectF tapArea(const QSizeF& size);
    QTransform elementToWidget() const;
    QPointF toCanvas(const QPointF& widgetPoint) const;
    QPointF toElementLocal(const QPointF& widgetPoint) const;
    void updatePlacement();
    // Repaints an area of the parent's (where the view lies or lay) in the repaint host.
    void repaintArea(const QRect& area);
    // A click shape: the tap area and the view's own rectangle it is cut to, both in the view's
    // coordinates as they were when it was placed.
    struct ClickShape {
        QPolygonF shape;
        QRect area;
    };
    void applyMask(const ClickShape& clickShape);
    void updateVideoFrame();
    void contentChanged();
    void lookChanged();
    static void paintShadow(QPainter& painter, const CanvasElement& element, double opacity);
    void updateSpinner();

    CanvasElement element_;
    bool hasElement_ = false;
    bool isSelected_ = false;
    bool isTemporary_ = false;
    bool isDragging_ = false;
    bool drawsItself_ = true;
    QPointer<QWidget> repaintHost_;
    bool maskDeferred_ = false;
    std::optional<ClickShape> pendingMask_;
    QRect shownArea_;
    quint64 lookRevision_ = 0;
    QRectF canvasTapBounds_;
    double currentTime_ = 0.0;
    CanvasTransform transform_;
    ElementMedia media_;
    SelectionOverlay overlay_;
    VideoFrameView* videoFrame_ = nullptr;
    double shadowProgress_ = 0.0;
    // The drag shadow's fade and the loading spinner's turn, made when first wanted.
    QVariantAnimation& shadowAnimation();
    QVariantAnimation& spinner();
    std::unique_ptr<QVariantAnimation> shadowAnimation_;
    double spinnerAngle_ = 0.0;
    std::unique_ptr<QVariantAnimation> spinner_;

    Gesture gesture_ = Gesture::none;
    ResizeHandle::Position activeHandle_ = ResizeHandle::Position::bottomRight;
    QPointF pressCanvas_;
    QPointF pressLocal_;
};

} // namespace tavrello
