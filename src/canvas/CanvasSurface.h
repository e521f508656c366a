#pragma once

#include "canvas/MediaAssetDropDelegate.h"
#include "canvas_views/CanvasElementView.h"
#include "canvas_views/CanvasTransform.h"
#include "canvas_views/ElementMediaCache.h"
#include "canvas_views/PaintedAccessibility.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <vector>

namespace tavrello {

class DesignCanvasController;
class DrawingPreviewView;
class TextKeyboardInput;

// The drawing area of the editor: the canvas of canvasWidth x canvasHeight points with its
// grid, boundary and background, one element view per element, the drawing preview and the
// zoom badge, all scaled by the zoom about the canvas centre and shifted by the pan offset.
// The element views are held by groups of at most viewsPerGroup views that cover the surface
// (see restack), never by the surface itself: Qt paints a widget's children by recursing once
// per child, and a design of tens of thousands of elements overflowed the stack.
// Pointer positions are converted to canvas points through the inverse of that transform
// before they reach the controller, so new shapes, texts and moves land under the pointer.
class CanvasSurface : public QWidget, public PaintedAccessibleItems {
    Q_OBJECT

public:
    static constexpr double padding = 20.0;
    static constexpr double minimumStackSide = 400.0;
    // Movement before a press on the background becomes a drawing drag or a pan.
    static constexpr double drawingThreshold = 4.0;
    static constexpr double panThreshold = 10.0;
    // A press that moves this far before its release is a drag, never a tap.
    static constexpr double tapSlop = 10.0;
    // The views one group holds as its stacking is kept (a group may reach twice as many
    // before it is split): Qt's painting recursion stays within the number of groups plus
    // the views of one group.
    static constexpr int viewsPerGroup = 256;

    explicit CanvasSurface(DesignCanvasController& controller, QWidget* parent = nullptr);

    CanvasTransform canvasTransform() const { return transform_; }
    QPointF canvasPointAt(const QPointF& widgetPoint) const { return transform_.toCanvas(widgetPoint); }
    QPointF widgetPointOf(const QPointF& canvasPoint) const { return transform_.toWidget(canvasPoint); }
    CanvasElementView* elementView(const QUuid& id) const { return views_.value(id); }
    // Element views from bottom to top, as they are stacked.
    QList<CanvasElementView*> stackedElementViews() const;
    QLabel* zoomIndicator() const { return zoomBadge_; }

    QSize sizeHint() const override;
    // The painted grid, boundary and background as accessible objects.
    QList<PaintedAccessibleItem> paintedAccessibleItems() const override;

    // Rebuilds the views from the controller's state (the controller's signals call these).
    void syncElements();
    void syncSelection();
    void syncView();
    void syncDrawing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    enum class Gesture { none, pending, drawing, panning, dragged };

    void updateTransform();
    // During playback the views' click shapes are handed to Qt only when something may
    // hit-test them (see eventFilter) or when playback ends.
    void setMasksDeferred(bool deferred);
    // The panel, grid and boundary under the elements, for the whole surface.
    void paintBackdrop(QPainter& painter, const QBrush& window) const;
    // Puts the views in their groups and stacking order: the design's order, the selected
    // element's view alone in the top group.
    void restack();
    // A new, empty group of element views covering the surface (stacked by restack).
    QWidget* makeViewGroup();
    // The group a new view starts in: the highest one that has room.
    QWidget* groupForNewView();
    // A group takes the pointer only where one of its views does (the union of their click
    // shapes), so that a press beside its views reaches the groups and the surface beneath.
    // Groups whose views moved, changed shape, came or went are marked and their masks made
    // again before anything can hit-test them.
    void markGroupOf(const CanvasElementView* view, const QRegion& maskBefore, const QRect& geometryBefore);
    void updateGroupMasks();
    void updateGroupMask(QWidget* group);
    void configureView(CanvasElementView* view, const CanvasElement& element);
    // A new view of the element with the id, in the highest group that has room.
    CanvasElementView* makeView(const QUuid& id);
    // While a project opens, the views its design lacks, made a slice at a time.
    void makeViewsWhileOpening();
    ElementMedia mediaFor(const CanvasElement& element);
    // Whether a sync would change so many views that repainting everything costs less.
    bool manyViewsChange() const;
    class BatchedRepaint;
    void updateCursorForTool();
    QString accessibilityHint() const;
    // While the words of the selected text element are edited the keyboard is in textInput_,
    // an invisible field over the element: what is typed goes to the controller, and the
    // element's view shows it as the element will be drawn.
    void syncTextEditing();
    bool textInputEvent(QEvent* event);
    // Over the layer, while a text is edited: an outline around the element and a steady caret
    // where the field's cursor is in the element's laid-out text. Drawn over the layer, not
    // into it (a cursor move copies the layer instead of drawing it again), and never exported.
    void paintTextEditing(QPainter& painter) const;
    // The view of the text whose words are edited; none while no text takes the keyboard.
    const CanvasElementView* editedTextView() const;
    // Where that caret lies in the field's coordinates (for input methods); empty when no text
    // is edited.
    QRectF textCaretRectangle() const;

    DesignCanvasController& controller_;
    CanvasTransform transform_;
    QHash<QUuid, CanvasElementView*> views_;
    // The element views from bottom to top as restack last raised them.
    QList<CanvasElementView*> stacked_;
    // The groups of element views from bottom to top, and above them the selected view's.
    std::vector<QWidget*> viewGroups_;
    QWidget* selectedGroup_ = nullptr;
    QSet<QWidget*> groupsToMask_;
    DrawingPreviewView* preview_ = nullptr;
    QLabel* zoomBadge_ = nullptr;
    TextKeyboardInput* textInput_ = nullptr;
    std::optional<QUuid> textInputElement_;
    ElementMediaCache mediaCache_;
    // What paintEvent draws under the overlays, for the whole surface. A repaint that finds
    // the same inputs as the layer was drawn from copies the part already drawn (a window
    // uncovered, a second paint of the same frame) and draws only the rest.
    struct ViewLook {
        const CanvasElementView* view = nullptr;
        quint64 revision = 0;
        friend bool operator==(const ViewLook&, const ViewLook&) = default;
    };
    // What the backdrop under the elements is drawn from.
    struct BackdropInputs {
        QSize pixels;
        qreal ratio = 1;
        CanvasTransform transform;
        bool showGrid = false;
        double gridSize = 0;
        Color gridColor;
        Color backgroundColor;
        QBrush window;
        friend bool operator==(const BackdropInputs&, const BackdropInputs&) = default;
    };
    struct LayerInputs {
        BackdropInputs backdrop;
        QFont font;
        std::vector<ViewLook> views;
        // False when a view draws what these inputs do not hold (a video frame).
        bool complete = true;
        friend bool operator==(const LayerInputs&, const LayerInputs&) = default;
    };
    LayerInputs layerInputs() const;
    // The element views that lie in area (surface coordinates), bottom to top.
    void paintElements(QPainter& painter, const QRectF& area, const std::vector<ViewLook>& views) const;
    QImage layer_;
    LayerInputs layerInputs_;
    // The panel, grid and boundary as last drawn, in the layer's pixels: the grid's hundreds
    // of thin lines cost more than the elements, and they change only with the view. Each
    // band of the layer starts as a copy of it.
    QImage backdrop_;
    BackdropInputs backdropInputs_;
    QRegion layerDrawn_;
    bool masksDeferred_ = false;
    // What the views were last placed by in syncView.
    struct ViewPlacement {
        QRect shownArea;
        CanvasTransform transform;
        qreal pixelRatio = 0;
        friend bool operator==(const ViewPlacement&, const ViewPlacement&) = default;
    };
    ViewPlacement viewsPlacedFor_;
    // Views of elements that went, hidden, deleted a slice at a time in later turns.
    void deleteGoneViewsSoon();
    std::vector<QPointer<CanvasElementView>> viewsToDelete_;
    bool deletingViews_ = false;
    bool syncingElements_ = false;
    bool resyncWanted_ = false;
    MediaAssetDropDelegate dropDelegate_;
    // The settings' colours, read when the view state changes rather than at every paint.
    Color gridColor_;
    Color canvasBackgroundColor_;

    Gesture gesture_ = Gesture::none;
    QPointF pressWidget_;
    QPointF pressCanvas_;
    bool shapeTool_ = false;
};

} // namespace tavrello
