/*
 * Gives each kind of media its colour and its symbol: the short icon overload looks the colour up
 * and passes it on to the other, which draws the symbol from one of three symbol sets.
 */
#include "media/MediaTypeIcon.h"

#include "symbols/AudioSymbols.h"
#include "symbols/MediaSymbols.h"
#include "symbols/ToolbarSymbols.h"

namespace tavrello {

QColor mediaTypeColor(MediaAsset::MediaType type) {
    switch (type) {
    case MediaAsset::MediaType::video:
        return systemBlue();
    case MediaAsset::MediaType::audio:
        return QColor(52, 199, 89);
    case MediaAsset::MediaType::image:
        return systemOrange();
    case MediaAsset::MediaType::cameraRecording:
        return QColor(175, 82, 222);
    }
    // Reached when the value is none of the kinds above, since each case returns; such a value
    // gets a neutral grey.
    return systemGray();
}

QIcon mediaTypeIcon(MediaAsset::MediaType type, int side) {
    return mediaTypeIcon(type, mediaTypeColor(type), side);
}

QIcon mediaTypeIcon(MediaAsset::MediaType type, const QColor& color, int side) {
    switch (type) {
    case MediaAsset::MediaType::video:
        return mediaSymbolIcon(MediaSymbol::film, color, side);
    case MediaAsset::MediaType::audio:
        return audioSymbolIcon(AudioSymbol::waveform, color, side);
    case MediaAsset::MediaType::image:
        return toolbarSymbolIcon(ToolbarSymbol::photoOnRectangle, color, side);
    case MediaAsset::MediaType::cameraRecording:
        return toolbarSymbolIcon(ToolbarSymbol::camera, color, side);
    }
    // A value outside the cases gets a null icon.
    return {};
}

} // namespace tavrello
