#pragma once

#include "document/CanvasElement.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

namespace tavrello::canvasmath {

inline constexpr double zoomInFactor = 1.25;
inline constexpr double zoomOutFactor = 0.8;
inline constexpr double maxZoom = 5.0;
inline constexpr double minZoom = 0.1;

double zoomedIn(double zoom);
double zoomedOut(double zoom);

// A number truncated toward zero as a plain decimal integer; "0" for values that are not
// finite, and the nearest 64-bit bound for values beyond it.
QString wholeNumberText(double value);
// The same truncation as an integer (0 when not finite, clamped to the int range).
int wholeNumber(double value);

// "16:9", "4:3", "1:1", "21:9", "3:2" within 0.01, else the reduced whole-number ratio;
// "–" when a side is not a positive whole number.
QString aspectRatioLabel(double width, double height);

// Rounds a coordinate to the grid (halves away from zero); unchanged when the grid size is
// not a positive finite number.
double snapToGrid(double coordinate, double gridSize);

// The rectangle of a drawing drag; square (the smaller side) when constrained, with the
// origin kept at the smaller coordinates.
QRectF drawnRect(const QPointF& start, const QPointF& end, bool square);

// Where a sheet of the given size goes inside `area` (screen coordinates) so that the design
// stays in view: `design` are the rectangles of the design's elements on screen, `canvas` the
// canvas shown. The candidates lie against the area's right edge, its left edge or in its
// middle, each at its top, middle or bottom; the one that hides the least of the elements
// wins, then the one that hides the least of the canvas, then the first (right before left
// before middle, top before middle before bottom: the inspector's side first). A sheet larger
// than the area is centred on it.
QPoint sheetPlacement(const QSize& sheet, const QRect& area, const QList<QRect>& design, const QRect& canvas);

// "Position: x, y, Size: w by h[, Rotation: r degrees][, Opacity: o%][, Text: t]"; of a text
// longer than spokenTextLength characters its start, and "…": the value is made again at each
// key typed into the text, and no one listens to a megabyte read out.
constexpr qsizetype spokenTextLength = 1000;
QString elementAccessibilityValue(const CanvasElement& element);

} // namespace tavrello::canvasmath
