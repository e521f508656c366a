/*
 * Supplies the shared steps of symbol drawing: a pixmap with a painter scaled to the grid, a line
 * pen, and path and film strip helpers. gridSymbolPixmap runs the paint function before it
 * returns, so that function may capture locals by reference. lineSymbolPen leaves its pen and
 * brush set, and drawFilmStrip draws with whatever is set.
 */
#include "symbols/SymbolDrawing.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrello {

QPixmap gridSymbolPixmap(int side, const std::function<void(QPainter&)>& paint, double grid, qreal ratio) {
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A side of 16 at ratio 2 gives 32 x 32 pixels, so one unit of a 24 grid is 32 / 24, about
    // 1.33 pixels.
    painter.scale(side * ratio / grid, side * ratio / grid);
    paint(painter);
    painter.end();
    // Set only after painting: a painter opened on a pixmap with a ratio of 2 would scale by 2
    // itself, on top of the scale above.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QPen lineSymbolPen(QPainter& painter, const QColor& color, double width) {
    const QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    return pen;
}

QPainterPath linePath(std::initializer_list<QPointF> points) {
    QPainterPath path;
    for (const QPointF& point : points) {
        // Compares addresses, not values, so a later point equal to the first still gets a line
        // and can close the shape.
        if (&point == points.begin())
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    return path;
}

void drawFilmStrip(QPainter& painter, const QRectF& frame, bool crossbar) {
    constexpr double column = 4.0;
    const double innerLeft = frame.left() + column;
    const double innerRight = frame.right() - column;
    painter.drawRoundedRect(frame, 2, 2);
    painter.drawLine(QPointF(innerLeft, frame.top()), QPointF(innerLeft, frame.bottom()));
    painter.drawLine(QPointF(innerRight, frame.top()), QPointF(innerRight, frame.bottom()));
    if (crossbar)
        painter.drawLine(QPointF(innerLeft, frame.center().y()), QPointF(innerRight, frame.center().y()));
    for (double y : {frame.top() + column, frame.center().y(), frame.bottom() - column}) {
        painter.drawLine(QPointF(frame.left(), y), QPointF(innerLeft, y));
        painter.drawLine(QPointF(innerRight, y), QPointF(frame.right(), y));
    }
}

} // namespace tavrello
