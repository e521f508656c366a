#pragma once

#include <QColor>
#include <QIcon>

namespace tavrello {

// Line symbols of the media browser that the toolbar and audio symbol sets do not have,
// drawn in one colour (the platform has no symbol font).
enum class MediaSymbol {
    film, // a film strip
    magnifyingGlass,
    xmarkCircle,     // a circle with a cross
    xmarkCircleFill, // a filled circle with a cross cut out
    checkmarkCircleFill,
    plus,
    plusSquareOnSquare, // two overlapping squares, a plus in the front one
};

QIcon mediaSymbolIcon(MediaSymbol symbol, const QColor& color, int side = 16);

} // namespace tavrello
