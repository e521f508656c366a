/*
 * Draws the toolbar symbols and the logo as shapes on a 24 x 24 grid. toolbarSymbolIcon collects
 * one or two pixmaps from toolbarSymbolPixmap, which passes paintSymbol to gridSymbolPixmap; the
 * painter is therefore already scaled when a case runs. A case may change the pen and brush
 * without putting them back, because each pixmap gets a new painter. Arrows share arrowHead, which
 * turns two points into a head of fixed length.
 */
#include "symbols/ToolbarSymbols.h"

#include "symbols/PlaceholderSymbols.h"
#include "symbols/SymbolDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace tavrello {

namespace {

// Adds an open head at the tip as a new subpath, pointing away from `from`; only the direction of
// that point matters, not its distance. The barbs start one length behind the tip and 0.8 lengths
// to each side: tip (4, 12), from (20, 12) and length 6 give barbs at (10, 7.2) and (10, 16.8).
void arrowHead(QPainterPath& path, QPointF tip, QPointF from, double length) {
    const QPointF d = tip - from;
    const double n = std::hypot(d.x(), d.y());
    // Equal points have no direction, and dividing by the zero length would put NaN into the path.
    if (n <= 0)
        return;
    const QPointF u(d.x() / n, d.y() / n);
    const QPointF side(-u.y(), u.x());
    path.moveTo(tip - u * length + side * length * 0.8);
    path.lineTo(tip);
    path.lineTo(tip - u * length - side * length * 0.8);
}

// A shaft from `from` to `tip` ending in an open arrowhead of the length.
QPainterPath arrowPath(QPointF from, QPointF tip, double head) {
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(tip);
    arrowHead(path, tip, from, head);
    return path;
}

// Drawn on a 24 x 24 grid.
void paintSymbol(QPainter& p, ToolbarSymbol symbol, const QColor& color) {
    // Kept as a modifiable copy because the gear changes its width and cap.
    QPen pen = lineSymbolPen(p, color, 1.8);
    switch (symbol) {
    case ToolbarSymbol::selectAndMove:
    case ToolbarSymbol::arrowsDiagonalOutward: {
        QPainterPath path;
        path.moveTo(5, 5);
        path.lineTo(19, 19);
        // Each head takes the opposite end as its `from`, so the two point outwards along the same
        // diagonal.
        arrowHead(path, QPointF(5, 5), QPointF(19, 19), 5);
        arrowHead(path, QPointF(19, 19), QPointF(5, 5), 5);
        p.drawPath(path);
        break;
    }
    case ToolbarSymbol::textCursor:
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawLine(QPointF(8, 4), QPointF(16, 4));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        break;
    case ToolbarSymbol::rectangle:
        p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
        break;
    case ToolbarSymbol::circle:
        p.drawEllipse(QRectF(4, 4, 16, 16));
        break;
    case ToolbarSymbol::arrowLeft:
        p.drawPath(arrowPath(QPointF(20, 12), QPointF(4, 12), 6));
        break;
    case ToolbarSymbol::photoOnRectangle:
        // The frame is the whole grid, so the symbol is drawn at scale 1, but with the
        // placeholder's own pen width of 1.6 instead of 1.8.
        paintPlaceholderSymbol(p, PlaceholderSymbol::photoOnRectangle, QRectF(0, 0, 24, 24), color);
        break;
    case ToolbarSymbol::camera: {
        p.setBrush(color);
        QPainterPath body;
        body.addRoundedRect(QRectF(2, 7, 20, 13), 2.5, 2.5);
        body.addRect(QRectF(8, 4.5, 8, 3));
        QPainterPath lens;
        lens.addEllipse(QPointF(12, 13.5), 4, 4);
        p.setPen(Qt::NoPen);
        // The lens hole has radius 4 and the dot drawn into it 2.2, which leaves a clear ring 1.8
        // wide between body and dot.
        p.drawPath(body.subtracted(lens));
        p.drawEllipse(QPointF(12, 13.5), 2.2, 2.2);
        break;
    }
    case ToolbarSymbol::shareUp:
        p.drawPath(linePath({QPointF(8, 10), QPointF(5, 10), QPointF(5, 21), QPointF(19, 21), QPointF(19, 10),
                             QPointF(16, 10)}));
        // The shaft at x = 12 rises through the gap the box leaves open between x = 8 and x = 16.
        p.drawPath(arrowPath(QPointF(12, 15), QPointF(12, 2.5), 4));
        break;
    case ToolbarSymbol::gear: {
        QPainterPath teeth;
        for (int i = 0; i < 8; ++i) {
            // Eight teeth stand 45 degrees apart, each running outwards from radius 6.5 to 10. For
            // i = 1 that is from about (16.6, 16.6) to (19.1, 19.1).
            const double a = i * M_PI / 4;
            teeth.moveTo(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a));
            teeth.lineTo(12 + 10 * std::cos(a), 12 + 10 * std::sin(a));
        }
        pen.setWidthF(3.0);
        // Flat caps end the teeth at radius 10 exactly; round ones would add half the pen's width,
        // 1.5, and blunt them.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawPath(teeth);
        // Back to the usual width for the two rings; the outer one covers the inner ends of the
        // teeth.
        pen.setWidthF(1.8);
        p.setPen(pen);
        p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
        p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        break;
    }
    case ToolbarSymbol::documentDown:
        // The page with its corner folded down, and an arrow down into it.
        p.drawPath(linePath({QPointF(14, 3), QPointF(5, 3), QPointF(5, 21), QPointF(19, 21), QPointF(19, 8),
                             QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
        p.drawPath(arrowPath(QPointF(12, 10), QPointF(12, 18), 3));
        break;
    case ToolbarSymbol::play:
        p.setBrush(color);
        // The line pen is still set, so the filled triangle grows by half its width, 0.9, on every
        // side and gets round corners.
        p.drawPolygon(QPolygonF({QPointF(7, 4.5), QPointF(19, 12), QPointF(7, 19.5)}));
        break;
    case ToolbarSymbol::pause:
        p.setBrush(color);
        // With the pen's 0.9 on each side the bars come out 5.3 wide and the gap between them
        // shrinks from 4 to 2.2.
        p.drawRect(QRectF(6.5, 5, 3.5, 14));
        p.drawRect(QRectF(14, 5, 3.5, 14));
        break;
    case ToolbarSymbol::backwardToStart:
        p.setBrush(color);
        p.drawRect(QRectF(5, 5, 2, 14));
        p.drawPolygon(QPolygonF({QPointF(19, 5), QPointF(9, 12), QPointF(19, 19)}));
        break;
    case ToolbarSymbol::sidebarRight:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 3, 3);
        p.drawLine(QPointF(14.5, 5), QPointF(14.5, 19));
        p.drawLine(QPointF(16.8, 8.5), QPointF(18.6, 8.5));
        p.drawLine(QPointF(16.8, 11.5), QPointF(18.6, 11.5));
        break;
    case ToolbarSymbol::timelineSelection:
        p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
        p.drawRoundedRect(QRectF(7, 7.5, 10, 9), 2, 2);
        p.drawLine(QPointF(7, 5), QPointF(7, 19));
        p.drawLine(QPointF(17, 5), QPointF(17, 19));
        break;
    case ToolbarSymbol::arrowsAllWays: {
        QPainterPath path;
        const QPointF centre(12, 12);
        for (const QPointF tip : {QPointF(12, 2.5), QPointF(12, 21.5), QPointF(2.5, 12), QPointF(21.5, 12)})
            path.addPath(arrowPath(centre, tip, 3.5));
        p.drawPath(path);
        break;
    }
    case ToolbarSymbol::arrowClockwise: {
        // An arc from the top round the right side, nearly closed, ending in an arrow at the top.
        QPainterPath path;
        const QRectF circle(4, 4, 16, 16);
        // Without arcMoveTo, arcTo would first draw a line from the path's origin to the start of
        // the arc.
        path.arcMoveTo(circle, 70);
        // Qt counts angles counter-clockwise from three o'clock, so the negative sweep runs
        // clockwise from 70 to -230 degrees. That is the same place as 130 degrees, leaving a gap
        // of 60 degrees at the top.
        path.arcTo(circle, 70, -300);
        const QPointF end = path.currentPosition();
        const double a = (70.0 - 300.0) * M_PI / 180.0;
        // The direction of travel at the end of a clockwise arc.
        const QPointF travel(std::sin(a), std::cos(a));
        // The head needs a point behind the tip to get its direction. Here the arc ends near (6.9,
        // 5.9) and travel is about (0.77, -0.64), so the arrow points right and up, into the gap.
        arrowHead(path, end, end - travel * 4.0, 4);
        p.drawPath(path);
        break;
    }
    case ToolbarSymbol::paintPalette: {
        QPainterPath palette;
        palette.addEllipse(QRectF(2.5, 4, 19, 16));
        QPainterPath thumb;
        thumb.addEllipse(QPointF(15.5, 15.5), 2.6, 2.6);
        p.drawPath(palette.subtracted(thumb));
        // The spots are filled without an outline, so their radius stays 1.7 instead of growing by
        // half the pen.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const QPointF spot : {QPointF(7.5, 11), QPointF(10.5, 7.8), QPointF(15, 8.3)})
            p.drawEllipse(spot, 1.7, 1.7);
        break;
    }
    case ToolbarSymbol::sliderBelowRectangle:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 10), 2, 2);
        p.drawLine(QPointF(3, 19), QPointF(21, 19));
        p.setBrush(color);
        p.drawEllipse(QPointF(9, 19), 2.5, 2.5);
        break;
    case ToolbarSymbol::textSize:
        // A large A on the left, a small one on the right.
        p.drawPolyline(QPolygonF({QPointF(2.5, 20), QPointF(8.5, 4), QPointF(14.5, 20)}));
        p.drawLine(QPointF(4.8, 14), QPointF(12.2, 14));
        p.drawPolyline(QPolygonF({QPointF(14.5, 20), QPointF(18, 11), QPointF(21.5, 20)}));
        p.drawLine(QPointF(15.8, 16.5), QPointF(20.2, 16.5));
        break;
    case ToolbarSymbol::handTap: {
        // The raised index finger, the knuckles of the three others, the palm and the thumb
        // folded across it, as one outline.
        QPainterPath hand;
        hand.moveTo(8.5, 15);
        hand.lineTo(8.5, 9.5);
        // Each fingertip is a half circle from the left edge of its box over the top to the right
        // edge. Where the outline is not yet at the arc's start, arcTo adds a short joining line,
        // as from (11.5, 14) to (11.5, 13.8) for the next finger.
        hand.arcTo(QRectF(8.5, 8, 3, 3), 180, -180);
        hand.lineTo(11.5, 14);
        hand.arcTo(QRectF(11.5, 12.5, 2.6, 2.6), 180, -180);
        hand.lineTo(14.1, 14.5);
        hand.arcTo(QRectF(14.1, 13.2, 2.6, 2.6), 180, -180);
        hand.lineTo(16.7, 15);
        hand.arcTo(QRectF(16.7, 14, 2.6, 2.6), 180, -180);
        hand.lineTo(19.3, 18);
        hand.cubicTo(QPointF(19.3, 20.5), QPointF(18, 22), QPointF(15.5, 22));
        hand.lineTo(12, 22);
        hand.cubicTo(QPointF(10.5, 22), QPointF(9.6, 21.2), QPointF(8.8, 20));
        hand.lineTo(5.6, 16.6);
        hand.cubicTo(QPointF(4.8, 15.6), QPointF(6, 14.2), QPointF(7.2, 15));
        hand.lineTo(8.5, 16.2);
        p.drawPath(hand);
        // The touch: two ripples round the fingertip.
        QPainterPath ripples;
        // Both ripples share the centre (10, 9) with radii 4 and 6.5, and their spans, 35 to 145
        // and 40 to 140 degrees, are symmetric about straight up. The second arcMoveTo keeps them
        // from being joined by a line.
        ripples.arcMoveTo(QRectF(6, 5, 8, 8), 35);
        ripples.arcTo(QRectF(6, 5, 8, 8), 35, 110);
        ripples.arcMoveTo(QRectF(3.5, 2.5, 13, 13), 40);
        ripples.arcTo(QRectF(3.5, 2.5, 13, 13), 40, 100);
        p.drawPath(ripples);
        break;
    }
    }
}

} // namespace

std::optional<ToolbarSymbol> toolbarSymbolNamed(const QString& name) {
    static const std::pair<const char*, ToolbarSymbol> names[] = {
        {"arrow.up.and.down.and.arrow.left.and.right", ToolbarSymbol::arrowsAllWays},
        {"arrow.up.left.and.arrow.down.right", ToolbarSymbol::arrowsDiagonalOutward},
        {"arrow.clockwise", ToolbarSymbol::arrowClockwise},
        {"paintpalette", ToolbarSymbol::paintPalette},
        {"slider.horizontal.below.rectangle", ToolbarSymbol::sliderBelowRectangle},
        {"textformat.size", ToolbarSymbol::textSize},
        {"sidebar.right", ToolbarSymbol::sidebarRight},
        {"timeline.selection", ToolbarSymbol::timelineSelection},
        {"hand.tap", ToolbarSymbol::handTap},
    };
    // Matches the whole name, case included, so an empty or differently spelled name gets no
    // symbol.
    for (const auto& [text, symbol] : names)
        if (name == QLatin1String(text))
            return symbol;
    return std::nullopt;
}

QPixmap toolbarSymbolPixmap(ToolbarSymbol symbol, const QColor& color, int side) {
    return gridSymbolPixmap(side, [&](QPainter& painter) { paintSymbol(painter, symbol, color); });
}

QIcon toolbarSymbolIcon(ToolbarSymbol symbol, const QColor& color, int side, const QColor& checkedColor) {
    QIcon icon;
    icon.addPixmap(toolbarSymbolPixmap(symbol, color, side), QIcon::Normal, QIcon::Off);
    // A default-constructed QColor is invalid, so without a checked colour only the Off pixmap is
    // added and QIcon falls back to it for the checked state.
    if (checkedColor.isValid())
        icon.addPixmap(toolbarSymbolPixmap(symbol, checkedColor, side), QIcon::Normal, QIcon::On);
    return icon;
}

QPixmap tavrelloLogoPixmap(int side) {
    return gridSymbolPixmap(side, [](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 122, 255));
        painter.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
        // The round caps add 1.6 at each end, so the bar of the T spans x from 5.4 to 18.6, inside
        // the square's 1 to 23.
        painter.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(7, 7), QPointF(17, 7));
        painter.drawLine(QPointF(12, 7), QPointF(12, 18));
    });
}

} // namespace tavrello
