/*
 * Computes where a selected element's corner handles lie, which one a point hits and what size a
 * drag of it asks for, and draws the outline. The geometry is static and works from the sizes
 * passed in. The one piece of state is the size at the start of a drag: beginOrContinue captures
 * it and endDrag must clear it, or the next drag would measure from the old size.
 */
#include "canvas_views/SelectionOverlay.h"

#include <QPen>
#include <cmath>

namespace tavrello {

namespace {

// Raised to the minimum when not greater than it; not-a-number also becomes the minimum.
double atLeastMinimum(double v) {
    return v > SelectionOverlay::minimumSide ? v : SelectionOverlay::minimumSide;
}

} // namespace

QPointF SelectionOverlay::handleCenter(ResizeHandle::Position position, const QSizeF& size) {
    // 4 + 6 / 2 = 7 points out from the corner on both axes, so a 100 × 50 element has its bottom
    // right handle centred at (107, 57).
    const double d = outlineOffset + handleSize / 2;
    switch (position) {
    case ResizeHandle::Position::topLeft:
        return {-d, -d};
    case ResizeHandle::Position::topRight:
        return {size.width() + d, -d};
    case ResizeHandle::Position::bottomLeft:
        return {-d, size.height() + d};
    case ResizeHandle::Position::bottomRight:
        return {size.width() + d, size.height() + d};
    }
    return {};
}

QRectF SelectionOverlay::handleHitRect(ResizeHandle::Position position, const QSizeF& size) {
    const double side = handleSize + 8;
    const QPointF c = handleCenter(position, size);
    return QRectF(c.x() - side / 2, c.y() - side / 2, side, side);
}

std::optional<ResizeHandle::Position> SelectionOverlay::handleAt(const QPointF& point, const QSizeF& size) {
    std::optional<ResizeHandle::Position> hit;
    // No early exit: the last match has to win. At zero width the left and right squares share the
    // edge x = 0, and contains() counts edges.
    for (ResizeHandle::Position p : ResizeHandle::allPositions)
        if (handleHitRect(p, size).contains(point))
            hit = p;
    return hit;
}

QSizeF SelectionOverlay::resizedSize(ResizeHandle::Position position, const QSizeF& initialSize,
                                     const QPointF& translation, bool isAspectRatioLocked) {
    const double iw = initialSize.width();
    const double ih = initialSize.height();
    const double tx = translation.x();
    const double ty = translation.y();
    double w = iw;
    double h = ih;
    switch (position) {
    case ResizeHandle::Position::topLeft:
        // Dragging a left or top handle outwards is a negative translation, so it is subtracted to
        // make the element grow.
        w = iw - tx;
        h = ih - ty;
        break;
    case ResizeHandle::Position::topRight:
        w = iw + tx;
        h = ih - ty;
        break;
    case ResizeHandle::Position::bottomLeft:
        w = iw - tx;
        h = ih + ty;
        break;
    case ResizeHandle::Position::bottomRight:
        w = iw + tx;
        h = ih + ty;
        break;
    }
    const double w1 = atLeastMinimum(w);
    const double h1 = atLeastMinimum(h);
    const double r = iw / ih;
    // A start size without a usable ratio (a zero side) cannot keep one: resize freely.
    if (!isAspectRatioLocked || !std::isfinite(r) || !(r > 0.0))
        return {w1, h1};

    double W;
    double H;
    // The axis that moved further leads and the other follows from the ratio; on a tie the height
    // leads. From 100 × 50 at the bottom right, (30, 10) gives 130 × 65.
    if (std::abs(tx) > std::abs(ty)) {
        W = w1;
        H = w1 / r;
    } else {
        W = h1 * r;
        H = h1;
    }
    // Reached when the height led on a narrow element: 50 × 100 shrunk to height 20 would be 10
    // wide, so it becomes 20 × 40.
    if (W < minimumSide)
        H = minimumSide / r;
    // The opposite case, a wide element led by its width: 100 × 50 shrunk to width 20 would be 10
    // high, so it becomes 40 × 20.
    if (H < minimumSide)
        return {minimumSide * r, minimumSide};
    return {W < minimumSide ? minimumSide : W, H};
}

void SelectionOverlay::paint(QPainter& painter, const QSizeF& size) {
    painter.save();
    QPen pen(QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.6f), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(-outlineOffset, -outlineOffset, size.width() + 2 * outlineOffset,
                            size.height() + 2 * outlineOffset));
    painter.restore();
}

QSizeF SelectionOverlay::beginOrContinue(const QSizeF& currentSize) {
    // A size of 0 × 0 means that no drag is running, so later calls in the same drag return the
    // first size unchanged.
    if (initialSize_.width() == 0.0 && initialSize_.height() == 0.0)
        initialSize_ = currentSize;
    return initialSize_;
}

} // namespace tavrello
