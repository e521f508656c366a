#pragma once

#include <QPointF>

class QPainter;

namespace tavrello {

// The eye of the show/hide switches (a layer's visibility, a hidden password), drawn with the
// painter's pen: an almond outline, the pupil and, when slashed, a stroke across. Each view
// draws it on its own grid; the proportions are the same everywhere.
struct EyeSymbol {
    QPointF centre;
    double radius = 8; // half the outline's width
    bool filledPupil = false;
    // The slash rises to the right (bottom left to top right) or falls (top left to bottom right).
    bool slashRises = true;
};

void drawEyeSymbol(QPainter& painter, const EyeSymbol& eye, bool slashed);

} // namespace tavrello
