#pragma once

#include <QColor>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <initializer_list>

class QPainter;
class QPainterPath;

namespace tavrello {

// What every symbol set (toolbar, audio, account, media, placeholders) draws with, so that a
// symbol is made one way wherever it is shown.

// A symbol drawn by paint on a grid x grid square, scaled into a side x side logical-pixel
// pixmap at ratio times the resolution: transparent, antialiased.
QPixmap gridSymbolPixmap(int side, const std::function<void(QPainter&)>& paint, double grid = 24.0,
                         qreal ratio = 2.0);

// Sets the painter to stroke lines of the width in color, round-capped and round-joined, and to
// fill nothing; returns the pen, for a symbol that strokes some lines otherwise.
QPen lineSymbolPen(QPainter& painter, const QColor& color, double width);

// An open path from the first point through the others.
QPainterPath linePath(std::initializer_list<QPointF> points);

// A film strip in the painter's pen: the rounded frame, a column of sprocket holes four units
// wide down each side (three holes: near the top, in the middle, near the bottom) and, with
// crossbar, a bar across the picture between the columns.
void drawFilmStrip(QPainter& painter, const QRectF& frame, bool crossbar);

} // namespace tavrello
