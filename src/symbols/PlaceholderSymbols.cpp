/*
 * Fits a 24 x 24 drawing into the middle of a frame of any shape and strokes one of three picture
 * symbols there. The painter's transform, pen and brush are saved before the fitting and restored
 * after the drawing, so callers can go on with their own.
 */
#include "symbols/PlaceholderSymbols.h"

#include "symbols/SymbolDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tavrello {

void paintPlaceholderSymbol(QPainter& painter, PlaceholderSymbol symbol, const QRectF& frame,
                            const QColor& color) {
    // Drawn on a 24 x 24 grid fitted into the frame.
    constexpr double grid = 24.0;
    const double side = std::min(frame.width(), frame.height());
    // Written as a negation so that a NaN side is turned away along with zero and negative ones.
    if (!(side > 0))
        return;
    painter.save();
    // Centres the square on the longer axis: a 48 x 24 frame at the origin has side 24, so the
    // grid starts at (12, 0) with scale 1.
    painter.translate(frame.center().x() - side / 2, frame.center().y() - side / 2);
    painter.scale(side / grid, side / grid);
    lineSymbolPen(painter, color, 1.6);
    auto photo = [&](const QRectF& r) {
        painter.drawRoundedRect(r, 2, 2);
        const QPainterPath hills =
            linePath({QPointF(r.left() + 1.5, r.bottom() - 1.5),
                      QPointF(r.left() + r.width() * 0.38, r.top() + r.height() * 0.5),
                      QPointF(r.left() + r.width() * 0.6, r.top() + r.height() * 0.72),
                      QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.58),
                      QPointF(r.right() - 1.5, r.bottom() - 1.5)});
        painter.drawPath(hills);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.3), 1.5, 1.5);
        painter.setBrush(Qt::NoBrush);
    };
    switch (symbol) {
    case PlaceholderSymbol::photo:
        photo(QRectF(2, 5, 20, 14));
        break;
    case PlaceholderSymbol::photoOnRectangle:
        // The inner save keeps the tilt about the grid's centre to the rear frame; the photo in
        // front is drawn upright.
        painter.save();
        painter.translate(12, 12);
        painter.rotate(-10);
        painter.drawRoundedRect(QRectF(-9, -8, 18, 13), 2, 2);
        painter.restore();
        photo(QRectF(4, 8, 18, 13));
        break;
    case PlaceholderSymbol::film:
        drawFilmStrip(painter, QRectF(3, 2, 18, 20), true);
        break;
    }
    painter.restore();
}

} // namespace tavrello
