#include "AvPointers.h"

#include "RegularFile.h"

#include <QFile>
#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tavrello {

void AvFree::operator()(AVAudioFifo* fifo) const {
    av_audio_fifo_free(fifo);
}

void AvFree::operator()(AVBufferPool* pool) const {
    av_buffer_pool_uninit(&pool);
}

void AvFree::operator()(AVCodecContext* codec) const {
    avcodec_free_context(&codec);
}

void AvFree::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

void AvFree::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}

void AvFree::operator()(SwrContext* resampler) const {
    swr_free(&resampler);
}

void AvFree::operator()(SwsContext* scaler) const {
    sws_freeContext(scaler);
}

void AvCloseInput::operator()(AVFormatContext* format) const {
    avformat_close_input(&format);
}

void AvFreeOutput::operator()(AVFormatContext* format) const {
    // The file is ours to close unless the caller brought its own I/O or the format has no file.
    if (format->pb && !(format->flags & AVFMT_FLAG_CUSTOM_IO) &&
        !(format->oformat && (format->oformat->flags & AVFMT_NOFILE)))
        avio_closep(&format->pb);
    avformat_free_context(format);
}

void AvFreeSamples::operator()(uint8_t** planes) const {
    av_freep(&planes[0]);
    av_freep(&planes);
}

void AvUninitChannelLayout::operator()(AVChannelLayout* layout) const {
    av_channel_layout_uninit(layout);
}

void decodedChannelLayout(AVChannelLayout* layout, const AVCodecContext* decoder) {
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder->ch_layout.nb_channels <= 0)
        av_channel_layout_default(layout, std::max(1, decoder->ch_layout.nb_channels));
    else
        av_channel_layout_copy(layout, &decoder->ch_layout);
}

QString ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

namespace {

// Options that keep FFmpeg to the file protocol, whatever the path spells.
struct LocalOnlyOptions {
    AVDictionary* options = nullptr;
    LocalOnlyOptions() { av_dict_set(&options, "protocol_whitelist", "file", 0); }
    ~LocalOnlyOptions() { av_dict_free(&options); }
    LocalOnlyOptions(const LocalOnlyOptions&) = delete;
    LocalOnlyOptions& operator=(const LocalOnlyOptions&) = delete;
};

// "file:" in front, so that a path such as "concat:a|b" names a file and never a protocol.
QByteArray localFileUrl(const QString& path) {
    return QByteArrayLiteral("file:") + QFile::encodeName(path);
}

} // namespace

int openLocalInput(AvInputPtr& format, const QString& path) {
    format.reset();
    if (!isRegularFile(path))
        return QFile::exists(path) ? AVERROR(EINVAL) : AVERROR(ENOENT);
    LocalOnlyOptions local;
    return avFill(format, avformat_open_input, localFileUrl(path).constData(), nullptr, &local.options);
}

int openLocalMedia(AvInputPtr& format, const QString& path) {
    int status = openLocalInput(format, path);
    if (status >= 0)
        status = avformat_find_stream_info(format.get(), nullptr);
    if (status < 0)
        format.reset();
    return status;
}

int openLocalOutput(AVIOContext** io, const QString& path) {
    LocalOnlyOptions local;
    return avio_open2(io, localFileUrl(path).constData(), AVIO_FLAG_WRITE, nullptr, &local.options);
}

int closeOutputFile(AVFormatContext* format, const std::function<int(AVIOContext**)>& close) {
    const int ioError = format->pb ? format->pb->error : 0;
    const int status = close ? close(&format->pb) : avio_closep(&format->pb);
    return ioError < 0 ? ioError : (status < 0 ? status : 0);
}

} // namespace tavrello
