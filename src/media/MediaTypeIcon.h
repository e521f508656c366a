#pragma once

#include "document/MediaAsset.h"

#include <QColor>
#include <QIcon>

namespace tavrello {

// A row's kind icon: video a film strip in blue, audio a waveform in green, image a photo in
// orange, camera recording a camera in purple.
QIcon mediaTypeIcon(MediaAsset::MediaType type, int side);
// The same kind symbol in another colour.
QIcon mediaTypeIcon(MediaAsset::MediaType type, const QColor& color, int side);
QColor mediaTypeColor(MediaAsset::MediaType type);

} // namespace tavrello
