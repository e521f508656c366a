#include "recording/CaptureInput.h"

#include "document/AvPointers.h"

#include <mutex>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace tavrello {

QList<QPair<QString, QString>> CaptureInput::pulseOptions() {
    // Sound in packets of 20 ms (48 kHz stereo, 16 bits): the server's default hands over
    // seconds at once, which arrive late and are lost to the stop.
    return {{QStringLiteral("fragment_size"), QStringLiteral("3840")}};
}

CaptureInput CaptureInput::x11Screen(const QString& display, int framesPerSecond, bool drawCursor) {
    return {QStringLiteral("x11grab"),
            display,
            {{QStringLiteral("framerate"), QString::number(std::max(framesPerSecond, 1))},
             {QStringLiteral("draw_mouse"), drawCursor ? QStringLiteral("1") : QStringLiteral("0")}}};
}

CaptureInput CaptureInput::v4l2Camera(const QString& device) {
    return {QStringLiteral("v4l2"), device, {}};
}

CaptureInput CaptureInput::pulseSource(const QString& source) {
    return {QStringLiteral("pulse"), source, pulseOptions()};
}

CaptureInput CaptureInput::lavfi(const QString& graph, bool audio) {
    return {QStringLiteral("lavfi"),
            graph + (audio ? QStringLiteral(",arealtime") : QStringLiteral(",realtime")),
            {}};
}

bool isAllowedCaptureFormat(const QString& format) {
    return format == QLatin1String("x11grab") || format == QLatin1String("v4l2") ||
           format == QLatin1String("pulse") || format == QLatin1String("lavfi");
}

AppError ffmpegError(int code, const QString& what) {
    return {QStringLiteral("FFmpeg"), code, what + QStringLiteral(": ") + ffmpegErrorText(code)};
}

CaptureOpenResult openCaptureInput(const CaptureInput& input, int (*interrupt)(void*), void* opaque) {
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });

    CaptureOpenResult result;
    if (!isAllowedCaptureFormat(input.format)) {
        result.error = AppError{QStringLiteral("FFmpeg"), AVERROR(EINVAL),
                                QStringLiteral("\"%1\" is not a capture input").arg(input.format)};
        return result;
    }
    // A generated source must not read files or the network ("movie"/"amovie" filters).
    if (input.format == QLatin1String("lavfi") && input.url.contains(QLatin1String("movie"))) {
        result.error = AppError{QStringLiteral("FFmpeg"), AVERROR(EINVAL),
                                QStringLiteral("A test source may not read media files")};
        return result;
    }
    const QByteArray formatName = input.format.toLatin1();
    const AVInputFormat* format = av_find_input_format(formatName.constData());
    if (!format) {
        result.error = AppError{QStringLiteral("FFmpeg"), AVERROR_DEMUXER_NOT_FOUND,
                                QStringLiteral("This FFmpeg has no \"%1\" input").arg(input.format)};
        return result;
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        result.error = ffmpegError(AVERROR(ENOMEM), QStringLiteral("Opening the capture input"));
        return result;
    }
    if (interrupt) {
        context->interrupt_callback.callback = interrupt;
        context->interrupt_callback.opaque = opaque;
    }
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : input.options)
        av_dict_set(&options, key.toUtf8().constData(), value.toUtf8().constData(), 0);
    const QByteArray url = input.url.toUtf8();
    int status = avformat_open_input(&context, url.constData(), format, &options);
    av_dict_free(&options);
    // Devices describe their streams when opened; probing would read (and hold back) frames
    // for seconds at low frame rates, so it runs only when a stream is still undescribed.
    if (status >= 0) {
        bool described = context->nb_streams > 0;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVCodecParameters* p = context->streams[i]->codecpar;
            described =
                described && p->codec_id != AV_CODEC_ID_NONE &&
                (p->codec_type == AVMEDIA_TYPE_VIDEO ? p->width > 0 && p->height > 0
                                                     : p->sample_rate > 0 && p->ch_layout.nb_channels > 0);
        }
        if (!described)
            status = avformat_find_stream_info(context, nullptr);
    }
    if (status < 0) {
        avformat_close_input(&context);
        result.error =
            ffmpegError(status, QStringLiteral("Cannot open %1 \"%2\"").arg(input.format, input.url));
        return result;
    }
    result.context = context;
    return result;
}

} // namespace tavrello
