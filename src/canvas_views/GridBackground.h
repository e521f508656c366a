#pragma once

#include "animation/Color.h"

#include <QPainter>
#include <QSizeF>
#include <vector>

namespace tavrello {

// The backdrop of the design canvas: background fill, a square grid with heavier major
// lines and a faint cross through the centre. Draws relative to the top-left corner of
// the area it is given. Engine-side (QtGui only) so that any view or renderer can use it.
struct GridBackground {
    bool showGrid = true;
    double gridSize = 20.0;
    Color gridColor = Color::rgba(0.7, 0.7, 0.7, 0.3);
    Color canvasBackgroundColor = Color::rgba(0.95, 0.95, 0.95, 1.0);
    bool isPreviewMode = false;
    int majorGridEvery = 5;

    // Offsets of the grid lines along an edge of the given length: 0, g, 2g, ... up to
    // and including the whole part of length / g. Empty when the spacing is not a
    // positive finite number or the count would not be finite, so that a bad grid size
    // draws no grid instead of looping for ever.
    static std::vector<double> linePositions(double length, double gridSize);
    // The subset of those lines drawn as major lines (index a multiple of every).
    static std::vector<double> majorLinePositions(double length, double gridSize, int every);

    void paint(QPainter& painter, const QSizeF& area) const;
};

} // namespace tavrello
