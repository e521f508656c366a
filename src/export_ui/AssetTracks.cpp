/*
 * Opens a media file and counts the video streams in its container, leaving out attached pictures
 * such as cover art, which FFmpeg also lists as video streams.
 */
#include "AssetTracks.h"

#include "document/AvPointers.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace tavrello {

std::optional<int> loadVideoTrackCount(const QString& path) {
    AvInputPtr context;
    if (openLocalMedia(context, path) < 0)
        return std::nullopt;
    int videos = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(context->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            ++videos;
    return videos;
}

} // namespace tavrello
