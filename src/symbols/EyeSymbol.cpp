/*
 * Strokes an eye from two mirrored curves, a pupil and an optional slash, saving the painter's
 * state first and restoring it at the end.
 */
#include "symbols/EyeSymbol.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrello {

void drawEyeSymbol(QPainter& painter, const EyeSymbol& eye, bool slashed) {
    const QPointF c = eye.centre;
    const double r = eye.radius;
    QPainterPath outline;
    outline.moveTo(c + QPointF(-r, 0));
    // A quadratic curve rises only halfway to its control point, so a radius of 8 gives an outline
    // 16 wide but 8 high.
    outline.quadTo(c + QPointF(0, -r), c + QPointF(r, 0));
    outline.quadTo(c + QPointF(0, r), c + QPointF(-r, 0));
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    if (eye.filledPupil)
        painter.setBrush(painter.pen().color());
    painter.drawEllipse(c, 0.3 * r, 0.3 * r);
    if (slashed) {
        const double s = 0.8 * r;
        painter.drawLine(c + QPointF(-s, eye.slashRises ? s : -s), c + QPointF(s, eye.slashRises ? -s : s));
    }
    painter.restore();
}

} // namespace tavrello
