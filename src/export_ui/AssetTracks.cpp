#include "AssetTracks.h"

#include "document/RegularFile.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace tavrello {

std::optional<int> loadVideoTrackCount(const QString& path) {
    if (!isRegularFile(path))
        return std::nullopt;
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    // Asset paths come from project files: nothing but local files is ever opened.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray name = QFile::encodeName(path);
    const int opened = avformat_open_input(&context, name.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt;
    std::optional<int> count;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        int videos = 0;
        for (unsigned i = 0; i < context->nb_streams; ++i)
            if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(context->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
                ++videos;
        count = videos;
    }
    avformat_close_input(&context);
    return count;
}

} // namespace tavrello
