#include "VideoFrameReader.h"

#include "document/AvPointers.h"
#include "document/RegularFile.h"

#include <QTransform>
#include <cmath>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace tavrello {

namespace {

// Requests are compared with frame start times in microseconds: fine enough that a time
// computed as index / rate always lands on that frame, also for 30000/1001 clips.
constexpr AVRational microseconds{1, 1000000};

// A forward request further than this from the current position seeks when the file has no
// index to say where the key frames are.
constexpr double longJumpSeconds = 2.0;

} // namespace

struct VideoFrameReader::State {
    AvInputPtr format;
    AvCodecContextPtr decoder;
    AVStream* stream = nullptr;
    AvPacketPtr packet;
    AvFramePtr scratch;
    AvFramePtr current; // last frame starting at or before the last request
    AvFramePtr pending; // the frame after it, once decoded
    bool haveCurrent = false;
    bool havePending = false;
    bool demuxerDone = false;
    bool decoderDone = false;
    // True while decoding continues from the file's start (after opening or a seek to 0):
    // then a request before the first frame needs no seek.
    bool atStart = true;
    int64_t startPts = 0;
    int64_t lastPts = AV_NOPTS_VALUE;
    SwsContextPtr sws;
    QImage currentImage;
    bool currentImageValid = false;
    QString path;
    QString error;
    double duration = 0.0;
    double frameRate = 0.0;
    int rotation = 0;
    int seeks = 0;
    long long decoded = 0;

    void release() {
        sws.reset();
        scratch.reset();
        current.reset();
        pending.reset();
        packet.reset();
        decoder.reset();
        format.reset();
        stream = nullptr;
        haveCurrent = havePending = demuxerDone = decoderDone = false;
        atStart = true;
        currentImage = QImage();
        currentImageValid = false;
        duration = frameRate = 0.0;
        rotation = 0;
        seeks = 0;
        decoded = 0;
        lastPts = AV_NOPTS_VALUE;
    }

    // Start of a frame relative to the stream's start, in stream time base units.
    int64_t relativePts(const AVFrame* f) const { return f->best_effort_timestamp - startPts; }

    // Negative, zero or positive as the frame starts before, at or after the target.
    int compareToTarget(const AVFrame* f, int64_t targetMicroseconds) const {
        return av_compare_ts(relativePts(f), stream->time_base, targetMicroseconds, microseconds);
    }

    // Decodes the next frame into scratch. False at the end of the stream or on a hard error.
    bool decodeNext() {
        while (true) {
            int ret = avcodec_receive_frame(decoder.get(), scratch.get());
            if (ret == 0) {
                // Frames without any timestamp continue from the previous one.
                if (scratch->best_effort_timestamp == AV_NOPTS_VALUE) {
                    int64_t step = scratch->pkt_duration > 0 ? scratch->pkt_duration : 1;
                    scratch->best_effort_timestamp = lastPts == AV_NOPTS_VALUE ? startPts : lastPts + step;
                }
                lastPts = scratch->best_effort_timestamp;
                ++decoded;
                return true;
            }
            if (ret == AVERROR_EOF) {
                decoderDone = true;
                return false;
            }
            if (ret != AVERROR(EAGAIN)) {
                error = QStringLiteral("Cannot decode video: %1").arg(ffmpegErrorText(ret));
                decoderDone = true;
                return false;
            }
            if (demuxerDone) {
                decoderDone = true;
                return false;
            }
            ret = av_read_frame(format.get(), packet.get());
            if (ret < 0) {
                demuxerDone = true;
                avcodec_send_packet(decoder.get(), nullptr); // drain what the decoder holds
                continue;
            }
            if (packet->stream_index == stream->index) {
                // A damaged packet is skipped; the decoder resynchronises on later ones.
                avcodec_send_packet(decoder.get(), packet.get());
            }
            av_packet_unref(packet.get());
        }
    }

    void seekTo(int64_t targetMicroseconds) {
        const int64_t target = startPts + av_rescale_q(targetMicroseconds, microseconds, stream->time_base);
        ++seeks;
        av_seek_frame(format.get(), stream->index, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(decoder.get());
        av_frame_unref(current.get());
        av_frame_unref(pending.get());
        haveCurrent = havePending = false;
        demuxerDone = decoderDone = false;
        currentImageValid = false;
        lastPts = AV_NOPTS_VALUE;
        atStart = targetMicroseconds <= 0;
    }

    // Whether reaching the target by decoding forward would pass a key frame that a seek
    // could jump to directly.
    bool forwardJumpWorthSeeking(int64_t targetMicroseconds) const {
        // The furthest frame decoded so far (the one after the current frame, when known).
        int64_t position = 0;
        if (havePending)
            position = pending->best_effort_timestamp;
        else if (haveCurrent)
            position = current->best_effort_timestamp;
        else if (atStart)
            position = startPts;
        else
            return true; // nothing decoded since a seek elsewhere: go straight to the target
        const int64_t target = startPts + av_rescale_q(targetMicroseconds, microseconds, stream->time_base);
        if (target <= position)
            return false;
        const int index = av_index_search_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
        if (index >= 0) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, index);
            return entry && entry->timestamp > position;
        }
        const double gap = av_q2d(stream->time_base) * double(target - position);
        return gap > longJumpSeconds;
    }

    QImage convert(AVFrame* f) {
        const auto* desc = av_pix_fmt_desc_get(AVPixelFormat(f->format));
        const bool hasAlpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
        // The cached context is reused when it fits, else freed and replaced.
        sws.reset(sws_getCachedContext(sws.release(), f->width, f->height, AVPixelFormat(f->format), f->width,
                                       f->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!sws)
            return {};
        // Untagged video follows the usual convention: HD and larger is BT.709.
        int colorspace = f->colorspace;
        if (colorspace == AVCOL_SPC_UNSPECIFIED || colorspace == AVCOL_SPC_RESERVED)
            colorspace = f->height >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        const int* coefficients = sws_getCoefficients(colorspace);
        const int srcFullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(sws.get(), coefficients, srcFullRange, sws_getCoefficients(SWS_CS_DEFAULT),
                                 1, 0, 1 << 16, 1 << 16);
        QImage image(f->width, f->height,
                     hasAlpha ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return {};
        uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
        if (hasAlpha)
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
        if (rotation != 0)
            image = image.transformed(QTransform().rotate(rotation));
        return image;
    }
};

VideoFrameReader::VideoFrameReader() : d(std::make_unique<State>()) {}

VideoFrameReader::~VideoFrameReader() = default;

bool VideoFrameReader::open(const QString& path, int decoderThreads) {
    close();
    d->path = path;
    if (const QString problem = regularFileProblem(path); !problem.isEmpty()) {
        d->error = problem;
        return false;
    }
    int ret = openLocalInput(d->format, path);
    if (ret < 0) {
        d->error = QStringLiteral("Cannot open %1: %2").arg(path, ffmpegErrorText(ret));
        return false;
    }
    if ((ret = avformat_find_stream_info(d->format.get(), nullptr)) < 0) {
        d->error = QStringLiteral("Cannot read %1: %2").arg(path, ffmpegErrorText(ret));
        d->release();
        return false;
    }
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(d->format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        d->error = QStringLiteral("No video stream in %1").arg(path);
        d->release();
        return false;
    }
    d->stream = d->format->streams[index];
    d->decoder.reset(avcodec_alloc_context3(codec));
    if (!d->decoder || avcodec_parameters_to_context(d->decoder.get(), d->stream->codecpar) < 0) {
        d->error = QStringLiteral("Cannot set up the decoder for %1").arg(path);
        d->release();
        return false;
    }
    d->decoder->thread_count = decoderThreads;
    if ((ret = avcodec_open2(d->decoder.get(), codec, nullptr)) < 0) {
        d->error = QStringLiteral("Cannot open the decoder for %1: %2").arg(path, ffmpegErrorText(ret));
        d->release();
        return false;
    }
    d->packet.reset(av_packet_alloc());
    d->scratch.reset(av_frame_alloc());
    d->current.reset(av_frame_alloc());
    d->pending.reset(av_frame_alloc());
    if (!d->packet || !d->scratch || !d->current || !d->pending) {
        d->error = QStringLiteral("Out of memory while opening %1").arg(path);
        d->release();
        return false;
    }

    d->startPts = d->stream->start_time != AV_NOPTS_VALUE ? d->stream->start_time : 0;
    if (d->stream->duration != AV_NOPTS_VALUE && d->stream->duration > 0)
        d->duration = double(d->stream->duration) * av_q2d(d->stream->time_base);
    else if (d->format->duration != AV_NOPTS_VALUE && d->format->duration > 0)
        d->duration = double(d->format->duration) / AV_TIME_BASE;
    AVRational rate = d->stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = d->stream->r_frame_rate;
    d->frameRate = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 0.0;

    // The display matrix turns counter-clockwise; frames are turned back upright.
    if (const uint8_t* matrix = av_stream_get_side_data(d->stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        if (std::isfinite(angle)) {
            int clockwise = int(std::lround(-angle)) % 360;
            if (clockwise < 0)
                clockwise += 360;
            d->rotation = clockwise;
        }
    }
    d->error.clear();
    return true;
}

void VideoFrameReader::close() {
    d->release();
    d->error.clear();
    d->path.clear();
}

bool VideoFrameReader::isOpen() const {
    return d->decoder != nullptr;
}

QString VideoFrameReader::errorString() const {
    return d->error;
}

QString VideoFrameReader::path() const {
    return d->path;
}

double VideoFrameReader::duration() const {
    return d->duration;
}

double VideoFrameReader::frameRate() const {
    return d->frameRate;
}

QSize VideoFrameReader::frameSize() const {
    if (!d->stream)
        return {};
    const QSize size(d->stream->codecpar->width, d->stream->codecpar->height);
    return (d->rotation == 90 || d->rotation == 270) ? size.transposed() : size;
}

int VideoFrameReader::rotation() const {
    return d->rotation;
}

int VideoFrameReader::seekCount() const {
    return d->seeks;
}

long long VideoFrameReader::decodedFrameCount() const {
    return d->decoded;
}

std::optional<std::int64_t> VideoFrameReader::requestKey(double seconds) {
    if (std::isnan(seconds) || !std::isfinite(seconds))
        return std::nullopt;
    if (seconds < 0)
        seconds = 0;
    if (seconds > 9e12) // beyond any clip; keeps the microsecond count in range
        return std::nullopt;
    return std::llround(seconds * 1e6) + 1;
}

std::optional<QImage> VideoFrameReader::frameAt(double seconds) {
    if (std::optional<FrameSpan> span = frameSpanAt(seconds))
        return std::move(span->image);
    return std::nullopt;
}

std::optional<VideoFrameReader::FrameSpan> VideoFrameReader::frameSpanAt(double seconds) {
    const std::optional<std::int64_t> key = requestKey(seconds);
    if (!isOpen() || !key)
        return std::nullopt;
    if (d->duration > 0 && std::max(seconds, 0.0) >= d->duration)
        return std::nullopt;
    const int64_t target = *key;

    const bool backward = (d->haveCurrent && d->compareToTarget(d->current.get(), target) > 0) ||
                          (!d->haveCurrent && d->havePending && !d->atStart &&
                           d->compareToTarget(d->pending.get(), target) > 0);
    if (backward || d->forwardJumpWorthSeeking(target))
        d->seekTo(target);

    bool afterSeekRetry = false;
    while (true) {
        if (d->havePending) {
            if (d->compareToTarget(d->pending.get(), target) <= 0) {
                std::swap(d->current, d->pending);
                av_frame_unref(d->pending.get());
                d->haveCurrent = true;
                d->havePending = false;
                d->currentImageValid = false;
                continue;
            }
            break;
        }
        if (d->decoderDone || !d->decodeNext())
            break;
        av_frame_unref(d->pending.get());
        av_frame_move_ref(d->pending.get(), d->scratch.get());
        d->havePending = true;
        // A seek that landed past the target (no key frame before it) starts over from the
        // beginning once, so that the answer is still the frame at the target.
        if (!d->haveCurrent && !d->atStart && !afterSeekRetry &&
            d->compareToTarget(d->pending.get(), target) > 0) {
            afterSeekRetry = true;
            d->seekTo(0);
        }
    }

    // The first microsecond key at or after a frame's start.
    const auto startKey = [this](const AVFrame* f) {
        return av_rescale_q_rnd(d->relativePts(f), d->stream->time_base, microseconds, AV_ROUND_UP);
    };
    if (d->haveCurrent) {
        if (!d->currentImageValid) {
            d->currentImage = d->convert(d->current.get());
            d->currentImageValid = !d->currentImage.isNull();
        }
        if (!d->currentImageValid)
            return std::nullopt;
        return FrameSpan{d->currentImage, startKey(d->current.get()),
                         d->havePending ? startKey(d->pending.get())
                                        : std::numeric_limits<std::int64_t>::max()};
    }
    if (d->havePending) { // a time before the first frame shows the first frame
        QImage first = d->convert(d->pending.get());
        if (first.isNull())
            return std::nullopt;
        return FrameSpan{first, 0, 0};
    }
    return std::nullopt;
}

} // namespace tavrello
