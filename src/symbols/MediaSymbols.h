#pragma once

#include "document/MediaAsset.h"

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

// A row's kind icon: video a film strip in blue, audio a waveform in green, image a photo in
// orange, camera recording a camera in purple.
QIcon mediaTypeIcon(MediaAsset::MediaType type, int side);
// The same kind symbol in another colour.
QIcon mediaTypeIcon(MediaAsset::MediaType type, const QColor& color, int side);
QColor mediaTypeColor(MediaAsset::MediaType type);

} // namespace tavrello
