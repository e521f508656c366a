/*
 * Draws small audio symbols as icons and supplies a set of fixed system colours. audioSymbolIcon
 * is the entry: it sends play, pause and back-to-start to the toolbar's drawings and paints the
 * others through drawSymbol on a 16-unit grid. Shapes that occur in several symbols, the speaker
 * and the headphones, are local functions with a fill switch.
 */
#include "symbols/AudioSymbols.h"

#include "symbols/EyeSymbol.h"
#include "symbols/SymbolDrawing.h"
#include "symbols/ToolbarSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrello {

namespace {

// Drawn on a 16 x 16 grid.
void drawSymbol(QPainter& p, AudioSymbol symbol, const QColor& color) {
    lineSymbolPen(p, color, 1.4);
    const auto speaker = [&](bool fill) {
        QPainterPath path = linePath({QPointF(2, 6), QPointF(4.5, 6), QPointF(8, 3), QPointF(8, 13),
                                      QPointF(4.5, 10), QPointF(2, 10)});
        path.closeSubpath();
        p.setBrush(fill ? QBrush(color) : Qt::NoBrush);
        p.drawPath(path);
        p.setBrush(Qt::NoBrush);
    };
    const auto headphones = [&](bool fill) {
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock, so 0 and
        // 180 * 16 give the upper half: the headband.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 0, 180 * 16);
        p.setBrush(fill ? QBrush(color) : Qt::NoBrush);
        p.drawRoundedRect(QRectF(2, 8, 3, 5), 1, 1);
        p.drawRoundedRect(QRectF(11, 8, 3, 5), 1, 1);
    };
    switch (symbol) {
    case AudioSymbol::waveform: {
        // Seven bars stand at x 2 to 14 in steps of 2, each centred on y 8; the third, of height
        // 12, reaches from 2 to 14.
        const double heights[] = {4, 8, 12, 6, 10, 5, 3};
        for (int i = 0; i < 7; ++i)
            p.drawLine(QPointF(2 + i * 2, 8 - heights[i] / 2), QPointF(2 + i * 2, 8 + heights[i] / 2));
        break;
    }
    case AudioSymbol::eye:
    case AudioSymbol::eyeSlash:
        drawEyeSymbol(p, EyeSymbol{QPointF(8, 8), 6.5, true, false}, symbol == AudioSymbol::eyeSlash);
        break;
    case AudioSymbol::speakerWave:
        speaker(true);
        // Starting at -60 degrees and spanning 120, both arcs are symmetric about the horizontal
        // and open towards the speaker. They share the middle height 8 and reach right to x 12 and
        // 15.
        p.drawArc(QRectF(6, 5, 6, 6), -60 * 16, 120 * 16);
        p.drawArc(QRectF(5, 2.5, 10, 11), -60 * 16, 120 * 16);
        break;
    case AudioSymbol::speakerSlash:
        speaker(true);
        p.drawLine(QPointF(10, 6), QPointF(14, 10));
        p.drawLine(QPointF(14, 6), QPointF(10, 10));
        break;
    case AudioSymbol::trash:
        p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
        p.drawLine(QPointF(6, 4), QPointF(6.5, 2));
        p.drawLine(QPointF(6.5, 2), QPointF(9.5, 2));
        p.drawLine(QPointF(9.5, 2), QPointF(10, 4));
        p.drawRoundedRect(QRectF(4, 4, 8, 10), 1, 1);
        p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 11.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 11.5));
        break;
    case AudioSymbol::pin:
    case AudioSymbol::pinFill:
        p.setBrush(symbol == AudioSymbol::pinFill ? QBrush(color) : Qt::NoBrush);
        p.drawEllipse(QPointF(8, 5), 3, 3);
        p.drawLine(QPointF(8, 8), QPointF(8, 14.5));
        break;
    case AudioSymbol::key:
        p.drawEllipse(QPointF(5, 8), 3, 3);
        p.drawLine(QPointF(8, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(12, 8), QPointF(12, 11));
        p.drawLine(QPointF(14.5, 8), QPointF(14.5, 11));
        break;
    // Listed without drawing because audioSymbolIcon returns these before drawSymbol is called.
    case AudioSymbol::play:
    case AudioSymbol::pause:
    case AudioSymbol::backwardToStart:
        break; // drawn by the toolbar symbols
    case AudioSymbol::headphones:
        headphones(false);
        break;
    case AudioSymbol::headphonesFill:
        headphones(true);
        break;
    case AudioSymbol::speakerCircle:
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.save();
        // Shrinks the speaker, which spans x 2 to 8 and y 3 to 13, into the circle: 3 + 0.6 x 2 =
        // 4.2 to 7.8 across and 4.8 to 10.8 down. save and restore confine this to the one shape.
        p.translate(3, 3);
        p.scale(0.6, 0.6);
        speaker(false);
        p.restore();
        break;
    case AudioSymbol::speakerSlashCircleFill:
        p.setBrush(color);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        // The slash is white whatever colour was asked for, as it has to show on the disc filled
        // with that colour.
        p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        break;
    case AudioSymbol::listBullet:
        for (int i = 0; i < 3; ++i) {
            p.drawPoint(QPointF(3, 4 + i * 4));
            p.drawLine(QPointF(6, 4 + i * 4), QPointF(14, 4 + i * 4));
        }
        break;
    case AudioSymbol::sliders:
    case AudioSymbol::slidersBelowRectangle:
        if (symbol == AudioSymbol::slidersBelowRectangle)
            p.drawRect(QRectF(2, 1.5, 12, 5));
        for (int i = 0; i < 2; ++i) {
            // Two tracks at y 5 and 11, or at 10 and 14 when the rectangle, which ends at 6.5,
            // takes the upper part. Their knobs sit at x 5 and 11.
            const double y = symbol == AudioSymbol::sliders ? 5 + i * 6 : 10 + i * 4;
            p.drawLine(QPointF(2, y), QPointF(14, y));
            p.setBrush(color);
            p.drawEllipse(QPointF(i == 0 ? 5 : 11, y), 1.6, 1.6);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case AudioSymbol::chevronUp:
        p.drawPolyline(QPolygonF({QPointF(3, 10), QPointF(8, 5), QPointF(13, 10)}));
        break;
    case AudioSymbol::chevronDown:
        p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(8, 11), QPointF(13, 6)}));
        break;
    case AudioSymbol::warningTriangle:
        p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.5), QPointF(1, 14.5)}));
        p.drawLine(QPointF(8, 6), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12.5));
        break;
    }
}

} // namespace

QIcon audioSymbolIcon(AudioSymbol symbol, const QColor& color, int side) {
    switch (symbol) {
    case AudioSymbol::play:
        return toolbarSymbolIcon(ToolbarSymbol::play, color, side);
    case AudioSymbol::pause:
        return toolbarSymbolIcon(ToolbarSymbol::pause, color, side);
    case AudioSymbol::backwardToStart:
        return toolbarSymbolIcon(ToolbarSymbol::backwardToStart, color, side);
    default:
        break;
    }
    return QIcon(gridSymbolPixmap(
        side, [&](QPainter& p) { drawSymbol(p, symbol, color); }, 16.0));
}

// Fixed values that do not change with a light or dark appearance; the same holds for the colours
// below.
QColor systemBlue() {
    return QColor(0, 122, 255);
}
QColor systemRed() {
    return QColor(255, 59, 48);
}
QColor systemOrange() {
    return QColor(255, 149, 0);
}
QColor systemYellow() {
    return QColor(255, 204, 0);
}
QColor systemGray() {
    return QColor(142, 142, 147);
}

} // namespace tavrello
