/*
 * Paints a media symbol on a 24 x 24 grid and wraps the pixmap in an icon. mediaSymbolIcon hands
 * paintMediaSymbol to gridSymbolPixmap, which scales the painter first, so the coordinates stay
 * the same for every side. Each case starts with a round-capped line pen and no fill; the two
 * filled symbols swap these for a brush without a pen.
 */
#include "symbols/MediaSymbols.h"

#include "symbols/SymbolDrawing.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrello {

namespace {

// Drawn on a 24 x 24 grid.
void paintMediaSymbol(QPainter& p, MediaSymbol symbol, const QColor& color) {
    lineSymbolPen(p, color, 1.8);
    switch (symbol) {
    case MediaSymbol::film:
        drawFilmStrip(p, QRectF(4, 3, 16, 18), false);
        break;
    case MediaSymbol::magnifyingGlass:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case MediaSymbol::xmarkCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        break;
    case MediaSymbol::xmarkCircleFill:
    case MediaSymbol::checkmarkCircleFill: {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPathStroker stroker;
        stroker.setWidth(2.4);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        QPainterPath mark;
        if (symbol == MediaSymbol::xmarkCircleFill) {
            mark.moveTo(8.5, 8.5);
            mark.lineTo(15.5, 15.5);
            mark.moveTo(15.5, 8.5);
            mark.lineTo(8.5, 15.5);
        } else {
            mark.moveTo(7.5, 12.5);
            mark.lineTo(10.5, 15.5);
            mark.lineTo(16.5, 8.5);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The stroker turns the mark's lines into an area 2.4 wide, since bare lines have no area
        // to subtract. Cutting that area out of the disc lets the background show through the
        // mark, so one colour is enough on a light or a dark surface.
        p.drawPath(disc.subtracted(stroker.createStroke(mark)));
        break;
    }
    case MediaSymbol::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case MediaSymbol::plusSquareOnSquare:
        p.drawRoundedRect(QRectF(3, 3, 13, 13), 2, 2);
        p.drawRoundedRect(QRectF(8, 8, 13, 13), 2, 2);
        p.drawLine(QPointF(14.5, 11.5), QPointF(14.5, 17.5));
        p.drawLine(QPointF(11.5, 14.5), QPointF(17.5, 14.5));
        break;
    }
}

} // namespace

QIcon mediaSymbolIcon(MediaSymbol symbol, const QColor& color, int side) {
    return QIcon(gridSymbolPixmap(side, [&](QPainter& p) { paintMediaSymbol(p, symbol, color); }));
}

} // namespace tavrello
