#include "symbols/RoundedCorner.h"

namespace tavrello {

namespace {

// A quarter circle about (cx, cy) from startDeg to startDeg + 90, angles measured from
// the positive x axis towards positive y (y grows downwards), so clockwise on screen.
// QPainterPath measures angles counter-clockwise on screen, hence the negated sweep.
void quarterArc(QPainterPath& path, double cx, double cy, double r, double startDeg) {
    path.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), -startDeg, -90.0);
}

} // namespace

QPainterPath RoundedCorner::path(const QRectF& rect) const {
    const double minX = rect.left();
    const double minY = rect.top();
    const double maxX = rect.right();
    const double maxY = rect.bottom();
    const double r = radius;
    QPainterPath p;
    if (corners.contains(RectCorner::topLeft()))
        p.moveTo(minX + r, minY);
    else
        p.moveTo(minX, minY);

    if (corners.contains(RectCorner::topRight())) {
        p.lineTo(maxX - r, minY);
        quarterArc(p, maxX - r, minY + r, r, -90.0);
    } else {
        p.lineTo(maxX, minY);
    }
    if (corners.contains(RectCorner::bottomRight())) {
        p.lineTo(maxX, maxY - r);
        quarterArc(p, maxX - r, maxY - r, r, 0.0);
    } else {
        p.lineTo(maxX, maxY);
    }
    if (corners.contains(RectCorner::bottomLeft())) {
        p.lineTo(minX + r, maxY);
        quarterArc(p, minX + r, maxY - r, r, 90.0);
    } else {
        p.lineTo(minX, maxY);
    }
    if (corners.contains(RectCorner::topLeft())) {
        p.lineTo(minX, minY + r);
        quarterArc(p, minX + r, minY + r, r, 180.0);
    } else {
        p.lineTo(minX, minY);
    }
    return p;
}

} // namespace tavrello
