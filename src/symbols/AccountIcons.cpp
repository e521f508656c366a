/*
 * Draws the account screens' symbols and the application's mark as pixmaps, with vector shapes in
 * the colours given. symbolIcon wraps symbolPixmap, which hands the painting function to
 * gridSymbolPixmap together with the 24-unit grid its coordinates refer to. The filled person and
 * the warning sign get their inner details by erasing, so the background shows through them.
 */
#include "symbols/AccountIcons.h"

#include "symbols/EyeSymbol.h"
#include "symbols/SymbolDrawing.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrello::account {

namespace {

// Drawn on a 24 x 24 grid.
void paintAccountSymbol(QPainter& p, Symbol symbol, const QColor& color) {
    lineSymbolPen(p, color, 1.8);
    switch (symbol) {
    case Symbol::person:
    case Symbol::personFilled: {
        QPainterPath shoulders;
        shoulders.moveTo(5.5, 19);
        // Both control points lie at y 15, so the curve peaks halfway at x 12, y 16 (19 x 0.25 +
        // 15 x 0.75), 3 units below the head, which ends at 9.5 + 3.5 = 13.
        shoulders.cubicTo(7, 15, 17, 15, 18.5, 19);
        if (symbol == Symbol::personFilled) {
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 12), 10.5, 10.5);
            p.setPen(QPen(Qt::transparent));
            // Clear makes the pixels it covers transparent, so head and shoulders are cut out of
            // the disc. The black used with it only marks the shape and is never seen.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(12, 9.5), 3.5, 3.5);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(shoulders);
        } else {
            p.drawEllipse(QPointF(12, 12), 10, 10);
            p.drawEllipse(QPointF(12, 9.5), 3.5, 3.5);
            p.drawPath(shoulders);
        }
        break;
    }
    case Symbol::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Symbol::eye:
    case Symbol::eyeSlash:
        drawEyeSymbol(p, EyeSymbol{QPointF(12, 12), 10, false, true}, symbol == Symbol::eyeSlash);
        break;
    case Symbol::envelope:
        p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(12, 13), QPointF(21, 6)}));
        break;
    case Symbol::warning: {
        QPainterPath triangle = linePath({QPointF(12, 2.5), QPointF(22, 20.5), QPointF(2, 20.5)});
        triangle.closeSubpath();
        p.setBrush(color);
        p.drawPath(triangle);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 8.5), QPointF(12, 13.5));
        // With the round cap a point becomes a dot 2.2 wide. It starts at 17 - 1.1 = 15.9 and the
        // stroke above ends at 13.5 + 1.1 = 14.6, which leaves a gap between them.
        p.drawPoint(QPointF(12, 17));
        break;
    }
    case Symbol::templates:
        for (const QPointF corner : {QPointF(3, 3), QPointF(13, 3), QPointF(3, 13), QPointF(13, 13)})
            p.drawRoundedRect(QRectF(corner, QSizeF(8, 8)), 1.5, 1.5);
        break;
    case Symbol::walkthrough:
        p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2.5, 2.5);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(10, 8.5), QPointF(15.5, 12), QPointF(10, 15.5)}));
        break;
    case Symbol::record:
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 5, 5);
        break;
    case Symbol::share:
        // The tray stays open between x 8 and 16 so that the arrow's shaft at 12 can pass.
        p.drawPolyline(QPolygonF({QPointF(8, 10), QPointF(5, 10), QPointF(5, 21), QPointF(19, 21),
                                  QPointF(19, 10), QPointF(16, 10)}));
        p.drawLine(QPointF(12, 2.5), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(8, 6.5), QPointF(12, 2.5), QPointF(16, 6.5)}));
        break;
    }
}

} // namespace

QPixmap symbolPixmap(Symbol symbol, const QColor& color, int side, qreal ratio) {
    return gridSymbolPixmap(
        side, [&](QPainter& p) { paintAccountSymbol(p, symbol, color); }, 24.0, ratio);
}

QIcon symbolIcon(Symbol symbol, const QColor& color, int side) {
    return QIcon(symbolPixmap(symbol, color, side));
}

QPixmap logoPixmap(const QColor& accent, const QColor& onAccent, int side, qreal ratio) {
    // Drawn in logical pixels: the grid is the side itself.
    const auto paint = [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        // The measures scale with side: at 100 the corners have radius 22, the stroke is 12 wide,
        // the bar runs from 28 to 72 at height 30 and the stem goes down to 74.
        p.drawRoundedRect(QRectF(0, 0, side, side), side * 0.22, side * 0.22);
        p.setPen(QPen(onAccent, side * 0.12, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(side * 0.28, side * 0.3), QPointF(side * 0.72, side * 0.3));
        p.drawLine(QPointF(side * 0.5, side * 0.3), QPointF(side * 0.5, side * 0.74));
    };
    return gridSymbolPixmap(side, paint, side, ratio);
}

} // namespace tavrello::account
