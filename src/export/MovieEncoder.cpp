/*
 * Turns drawn images into a QuickTime movie, H.264 or ProRes, through FFmpeg. FrameConverter fills
 * an AVFrame from a QImage in the encoder's pixel format; MovieEncoder hands out such frames from
 * a buffer pool, sends them to the codec and moves the finished packets into the file. The order
 * is open, then encode for each frame with rising indexes, then finish. The encoder's state
 * remembers whether the file is still unfinished, so destroying an encoder before finish has
 * succeeded removes the file.
 */
#include "MovieEncoder.h"

#include "FrameMemory.h"
#include "UsableCores.h"
#include "document/ExportFormat.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace tavrello {

const char* proResEncoderName(ProResEncoder encoder) {
    return encoder == ProResEncoder::aw ? "prores_aw" : "prores_ks";
}

// Profiles 4 and up are the ones open gives an alpha channel; they go to prores_ks, the rest to
// prores_aw.
ProResEncoder defaultProResEncoder(int proResProfile) {
    return proResProfile >= 4 ? ProResEncoder::ks : ProResEncoder::aw;
}

// Finds the exact fraction behind a rate: first a whole number, then an NTSC rate, then the
// nearest fraction. A rate out of range gives 0/1, which open refuses by its zero numerator.
AVRational movieFrameRate(double fps) {
    if (!std::isfinite(fps) || fps <= 0.0 || fps > 1.0e6)
        return AVRational{0, 1};
    // A single-precision rate widened to double is within a few parts in 10^7 of the
    // intended value; compare with that tolerance.
    constexpr double tolerance = 1.0e-6;
    // 29.97 rounds to 30 but is 0.03 away, far beyond the tolerance of 0.00003, so it goes on to
    // the NTSC test. Rates below 0.5 round to 0 and are not taken here.
    const double whole = std::round(fps);
    if (whole >= 1.0 && std::abs(fps - whole) <= whole * tolerance)
        return AVRational{int(whole), 1};
    // 29.97 stands for 30000/1001 (29.97003…): the usual spellings of the NTSC rates are
    // about one part in a million off, so they are matched more loosely.
    const double ntsc = std::round(fps * 1.001);
    // 23.976 × 1.001 = 23.999976, within 0.00024 of 24, so it becomes 24000/1001.
    if (ntsc >= 1.0 && std::abs(fps * 1.001 - ntsc) <= ntsc * 1.0e-5)
        return AVRational{int(ntsc) * 1000, 1001};
    // What is left gets the closest fraction with terms up to a million: 12.5 becomes 25/2.
    return av_d2q(fps, 1000000);
}

// Returns the text to show for a size that cannot be encoded, and an empty string for one that
// can.
QString movieSizeProblem(int width, int height) {
    if (width < 2 || height < 2)
        return QStringLiteral(
                   "The movie size %1 × %2 is too small; width and height must be at least 2 pixels.")
            .arg(width)
            .arg(height);
    if (width > maxExportSide || height > maxExportSide)
        return QStringLiteral(
                   "The movie size %1 × %2 is too large; width and height must be at most %3 pixels.")
            .arg(width)
            .arg(height)
            .arg(maxExportSide);
    // H.264 frames here are 4:2:0, with one colour sample for each 2 × 2 pixels, so an odd side
    // would cut a sample in half. ProRes movies are held to the same rule.
    if (width % 2 != 0 || height % 2 != 0)
        return QStringLiteral(
                   "The movie size %1 × %2 cannot be encoded; width and height must be even numbers.")
            .arg(width)
            .arg(height);
    return {};
}

// ---------------------------------------------------------------------------------------
// FrameConverter

namespace {
void keepImageData(void*, uint8_t*) {} // the QImage owns the pixels
} // namespace

struct FrameConverter::State {
    SwsContextPtr sws;
    int width = 0;
    int height = 0;
    // Set by setUp from the movie's pixel format; convert undoes the premultiplication only when
    // it is true.
    bool keepsAlpha = false;
    // A reusable shell: its plane points into the caller's image during convert and is cleared
    // afterwards.
    AvFramePtr source;
};

FrameConverter::FrameConverter() : d(std::make_unique<State>()) {}
FrameConverter::~FrameConverter() = default;

// Can be called again for another size or format: the scaler is replaced and the source frame
// kept. Failures are written through error, which must not be null; the same holds for convert.
bool FrameConverter::setUp(int width, int height, int pixelFormat, int threads, QString* error) {
    d->sws.reset(sws_alloc_context());
    if (!d->source)
        d->source.reset(av_frame_alloc());
    if (!d->sws || !d->source) {
        *error = QStringLiteral("Out of memory while preparing the colour conversion.");
        return false;
    }
    av_opt_set_int(d->sws.get(), "srcw", width, 0);
    av_opt_set_int(d->sws.get(), "srch", height, 0);
    // A QRgb is 0xAARRGGBB, which lies in memory as B, G, R, A on a little-endian machine. Both
    // sides have the same size, so only the pixel format and colours change.
    av_opt_set_int(d->sws.get(), "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(d->sws.get(), "dstw", width, 0);
    av_opt_set_int(d->sws.get(), "dsth", height, 0);
    av_opt_set_int(d->sws.get(), "dst_format", pixelFormat, 0);
    av_opt_set_int(d->sws.get(), "sws_flags", SWS_BICUBIC, 0);
    av_opt_set_int(d->sws.get(), "threads", threads, 0);
    const int status = sws_init_context(d->sws.get(), nullptr, nullptr);
    if (status < 0) {
        *error = QStringLiteral("The colour conversion cannot be prepared: %1").arg(ffmpegErrorText(status));
        return false;
    }
    // swscale converts with BT.601 unless told otherwise; the movie is tagged BT.709, so
    // the matrix must match. RGB input is full range, video output limited range.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // After the two matrices, 1 marks the source as full range and 0 the output as limited.
    // Brightness stays at 0, and 1 << 16 is a contrast and saturation of 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(d->sws.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    d->width = width;
    d->height = height;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    d->keepsAlpha = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
    return true;
}

// Takes the image by non-const reference because it may change it: for a movie with alpha, a
// premultiplied image is left holding straight colours while its format still says premultiplied.
// It must not be drawn on or converted a second time without being redrawn in full.
bool FrameConverter::convert(QImage& image, AVFrame* destination, QString* error) {
    if (!d->sws || image.width() != d->width || image.height() != d->height) {
        *error = QStringLiteral("The frame does not have the movie's size.");
        return false;
    }
    QImage converted;
    const QImage* source = &image;
    // These three formats share the 32-bit layout the scaler was set up for, so they are read
    // without a conversion.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_RGB32) {
        converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        source = &converted;
    }
    // Movies with an alpha channel store straight colour; drawn frames are premultiplied.
    // Made straight in place, line by line: the drawing thread's frame lies on memory of its
    // own (FrameMemory), which QImage::convertTo would leave for a converted copy.
    if (d->keepsAlpha && source->format() == QImage::Format_ARGB32_Premultiplied) {
        // Works on the caller's image or on the converted copy, whichever is the source. A
        // half-transparent pixel with alpha 128 and red 64 gets red back at about 128. scanLine
        // detaches an image whose pixels are shared, so the work is in place only when nobody else
        // holds them.
        QImage& straight = source == &image ? image : converted;
        const int width = straight.width();
        for (int y = 0; y < straight.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(straight.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = qUnpremultiply(line[x]);
        }
        source = &straight;
    }
    av_frame_unref(d->source.get());
    d->source->format = AV_PIX_FMT_BGRA;
    d->source->width = d->width;
    d->source->height = d->height;
    d->source->linesize[0] = int(source->bytesPerLine());
    d->source->data[0] = const_cast<uint8_t*>(source->constBits());
    // A reference to the image's memory, so that swscale takes it as it is, without a copy.
    d->source->buf[0] = av_buffer_create(d->source->data[0], int(source->sizeInBytes()), keepImageData,
                                         nullptr, AV_BUFFER_FLAG_READONLY);
    if (!d->source->buf[0]) {
        *error = QStringLiteral("Out of memory while converting a frame.");
        return false;
    }
    const int status = sws_scale_frame(d->sws.get(), destination, d->source.get());
    // Cleared on success and failure alike, so no pointer into the image outlives the call and the
    // caller may redraw or free it.
    av_frame_unref(d->source.get());
    if (status < 0) {
        *error = QStringLiteral("A frame could not be converted: %1").arg(ffmpegErrorText(status));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// MovieEncoder

struct MovieEncoder::State {
    AvOutputPtr format;
    AvCodecContextPtr codec;
    // Belongs to the format context, so it is set to null wherever that context is freed.
    AVStream* stream = nullptr;
    // One packet is used again for every piece of encoder output.
    AvPacketPtr packet;
    AvBufferPoolPtr pool;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    long long frameBytes = 0;
    AVRational rate{0, 1};
    int width = 0;
    int height = 0;
    QString path;
    QString error;
    bool fileOpen = false;
    // The file exists because of this encoder and is not a finished movie yet.
    bool ownsFile = false;
    // Set by a successful finish and also by abandon: it means there is nothing left to write or
    // remove, not that a movie exists.
    bool finished = false;
    // True when creating the file or writing its header failed, which tells these apart from
    // unsuitable settings and from errors in later frames.
    bool failedToStart = false;
    int64_t written = 0;
    // Atomic because the pool allocates on whichever thread asks for a frame.
    std::atomic<int> poolBuffers{0};
    MovieEncoder::CloseFunction closeFile;

    // The pool calls this only when it has no returned buffer to hand out, so the count shows how
    // many were in use at once. The opaque pointer is the State, which must outlive the pool.
    static AVBufferRef* newPoolBuffer(void* opaque, size_t size) {
        AVBufferRef* buffer = FrameMemory::buffer(size);
        if (buffer)
            ++static_cast<State*>(opaque)->poolBuffers;
        return buffer;
    }

    void close() {
        format.reset();
        stream = nullptr;
        codec.reset();
        packet.reset();
        pool.reset();
    }

    // Returns false so that a caller can record the text and leave in one statement.
    bool fail(const QString& text) {
        error = text;
        return false;
    }

    // Moves every packet the encoder has ready into the file.
    bool drain() {
        for (;;) {
            int status = avcodec_receive_packet(codec.get(), packet.get());
            // Neither is an error: EAGAIN means the encoder wants more frames first, and EOF that
            // it has been flushed and is empty.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return true;
            if (status < 0)
                return fail(QStringLiteral("A frame could not be encoded: %1").arg(ffmpegErrorText(status)));
            // The codec counts in frames, but the muxer may pick a finer unit when it writes the
            // header. At 30 fps with a stream unit of 1/15360 s, time 2 becomes 1024. Without this
            // the movie would play at the wrong speed.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, ready for the next round.
            status = av_interleaved_write_frame(format.get(), packet.get());
            if (status < 0)
                return fail(
                    QStringLiteral("The movie could not be written: %1").arg(ffmpegErrorText(status)));
        }
    }
};

MovieEncoder::MovieEncoder() : d(std::make_unique<State>()) {}

MovieEncoder::~MovieEncoder() {
    if (!d->finished)
        abandon();
}

// Checks the settings and prepares codec, stream and frame pool before it opens the output, so a
// failure up to that point creates no file. Once the file exists, a failure leaves it marked as
// owned and abandon removes it.
bool MovieEncoder::open(const QString& path, const MovieEncoderSettings& settings) {
    d->close();
    d->path = path;
    d->error.clear();
    d->failedToStart = false;
    d->ownsFile = false;
    d->finished = false;
    d->written = 0;
    d->poolBuffers = 0;
    if (const QString problem = movieSizeProblem(settings.width, settings.height); !problem.isEmpty())
        return d->fail(problem);
    d->rate = movieFrameRate(settings.frameRate);
    if (d->rate.num <= 0)
        return d->fail(QStringLiteral("The frame rate %1 cannot be encoded.").arg(settings.frameRate));
    d->width = settings.width;
    d->height = settings.height;

    const bool h264 = settings.codec == MovieEncoderSettings::Codec::h264;
    // Out-of-range profiles are pulled to the nearest end, so 7 is encoded as 5.
    const int profile = std::clamp(settings.proResProfile, 0, 5);
    const char* encoderName =
        h264 ? "libx264" : proResEncoderName(settings.proResEncoder.value_or(defaultProResEncoder(profile)));
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder)
        return d->fail(
            QStringLiteral("The %1 encoder is not available.").arg(QString::fromLatin1(encoderName)));

    // Always QuickTime: the "mov" muxer, whatever the file's extension.
    int status = avFill(d->format, avformat_alloc_output_context2, nullptr, "mov", nullptr);
    if (status < 0 || !d->format)
        return d->fail(QStringLiteral("The movie file cannot be prepared: %1").arg(ffmpegErrorText(status)));
    d->stream = avformat_new_stream(d->format.get(), nullptr);
    d->codec.reset(avcodec_alloc_context3(encoder));
    d->packet.reset(av_packet_alloc());
    if (!d->stream || !d->codec || !d->packet)
        return d->fail(QStringLiteral("Out of memory while preparing the movie."));

    AVCodecContext* c = d->codec.get();
    c->width = settings.width;
    c->height = settings.height;
    c->framerate = d->rate;
    // One tick per frame, the inverse of the rate, lets encode use the frame index as the
    // timestamp.
    c->time_base = av_inv_q(d->rate);
    c->sample_aspect_ratio = AVRational{1, 1};
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    // Limited range, which has to agree with the output range FrameConverter converts to.
    c->color_range = AVCOL_RANGE_MPEG;
    c->thread_count = settings.encoderThreads;
    if (h264) {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->bit_rate = settings.bitRate;
        // Baseline allows neither B-frames nor CABAC: CAVLC entropy coding follows.
        av_opt_set(c->priv_data, "profile", "baseline", 0);
    } else {
        // 10-bit 4:4:4 with alpha from profile 4 up, 10-bit 4:2:2 without alpha below. The caller
        // reads the choice back through pixelFormat to set up its converter.
        c->pix_fmt = profile >= 4 ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV422P10LE;
        c->profile = profile; // prores_aw reads the context's profile
        av_opt_set_int(c->priv_data, "profile", profile, AV_OPT_SEARCH_CHILDREN); // prores_ks its own option
        // Apple's vendor code, which some players check before trusting the colour tags.
        av_opt_set(c->priv_data, "vendor", "apl0", 0);
        // Every frame thread of the ProRes encoders keeps a frame and its packet in hand:
        // about 2.5 × the frame's bytes a thread (4K 4444: 1.7 GB with one thread a core),
        // so large frames get fewer threads.
        if (settings.encoderThreads <= 0) {
            // A 3840 × 2160 frame with alpha takes 8 bytes a pixel, 66,355,200 bytes, so a thread
            // is reckoned at 165,888,000. The budget divided by that is held between one thread
            // and the usable cores; the max keeps a zero or negative size out of the division.
            const long long perThread =
                5LL * av_image_get_buffer_size(c->pix_fmt, settings.width, settings.height, 64) / 2;
            const long long cores = usableCores();
            c->thread_count = int(
                std::clamp(MovieEncoderSettings::proResMemoryBudget / std::max(1LL, perThread), 1LL, cores));
        }
    }
    // Such a muxer stores the codec's headers once for the whole file, so the encoder must be told
    // before it is opened to hand them over separately from the packets.
    if (d->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    status = avcodec_open2(c, encoder, nullptr);
    if (status < 0)
        return d->fail(QStringLiteral("The %1 encoder cannot be opened: %2")
                           .arg(QString::fromLatin1(encoderName), ffmpegErrorText(status)));
    // Has to follow avcodec_open2, which fills in the codec headers that are copied here.
    status = avcodec_parameters_from_context(d->stream->codecpar, c);
    if (status < 0)
        return d->fail(
            QStringLiteral("The movie's stream cannot be set up: %1").arg(ffmpegErrorText(status)));
    // Only a wish: the muxer may replace it when the header is written, which is why drain
    // rescales.
    d->stream->time_base = c->time_base;
    d->stream->avg_frame_rate = d->rate;
    d->stream->r_frame_rate = d->rate;
    d->pixelFormat = c->pix_fmt;

    // The alignment of 64 must be the one newFrame lays its planes out with, or they would not fit
    // the pooled buffer.
    const int frameBytes = av_image_get_buffer_size(d->pixelFormat, d->width, d->height, 64);
    d->frameBytes = frameBytes;
    // Frames come back to the pool once encoded: the steady state allocates none.
    d->pool.reset(av_buffer_pool_init2(size_t(frameBytes) + 64, d.get(), State::newPoolBuffer, nullptr));
    if (frameBytes <= 0 || !d->pool)
        return d->fail(QStringLiteral("Out of memory while preparing the movie's frames."));

    status = openLocalOutput(&d->format->pb, path);
    d->failedToStart = status < 0;
    if (status < 0)
        return d->fail(QStringLiteral("The movie file cannot be created: %1").arg(ffmpegErrorText(status)));
    d->fileOpen = true;
    // From here on the file is this encoder's to remove, even if the header below cannot be
    // written.
    d->ownsFile = true;
    status = avformat_write_header(d->format.get(), nullptr);
    d->failedToStart = status < 0;
    if (status < 0)
        return d->fail(QStringLiteral("The movie file cannot be written: %1").arg(ffmpegErrorText(status)));
    return true;
}

int MovieEncoder::pixelFormat() const {
    return d->pixelFormat;
}

long long MovieEncoder::frameBytes() const {
    return d->frameBytes;
}

// An empty frame in the movie's format, or null before open has made the pool or when memory runs
// out. A reused buffer still holds old pixels, so the whole picture has to be filled in.
AvFramePtr MovieEncoder::newFrame() const {
    if (!d->pool)
        return nullptr;
    AvFramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->buf[0] = av_buffer_pool_get(d->pool.get());
    if (!frame->buf[0])
        return nullptr;
    frame->format = d->pixelFormat;
    frame->width = d->width;
    frame->height = d->height;
    // Points all planes into the one pooled buffer; nothing is copied.
    av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, d->pixelFormat, d->width,
                         d->height, 64);
    // ProRes reads the colour description from each frame, x264 from the context.
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->sample_aspect_ratio = AVRational{1, 1};
    return frame;
}

// Once the movie is known to be open, the frame is used up whether encoding succeeds or not: the
// caller keeps an empty shell. The index counts in frame durations, so 90 at 30 fps is shown at 3
// s, and it must rise from call to call.
bool MovieEncoder::encode(AVFrame* frame, int64_t index) {
    if (!d->fileOpen || d->finished)
        return d->fail(QStringLiteral("The movie is not open for writing."));
    frame->pts = index;
    // The encoder has room for this frame because the previous call drained every packet that was
    // ready.
    const int status = avcodec_send_frame(d->codec.get(), frame);
    // The encoder holds its own reference for as long as it needs the pixels; dropping this one
    // lets the buffer return to the pool.
    av_frame_unref(frame);
    if (status < 0)
        return d->fail(
            QStringLiteral("Frame %1 could not be encoded: %2").arg(index).arg(ffmpegErrorText(status)));
    if (!d->drain())
        return false;
    // Counts frames the encoder accepted. Some may still be inside it and reach the file only in
    // finish.
    ++d->written;
    return true;
}

bool MovieEncoder::finish() {
    if (!d->fileOpen || d->finished)
        return d->fail(QStringLiteral("The movie is not open for writing."));
    // A null frame tells the encoder that no more will come, so that drain gets the packets it was
    // holding back. They must be in the file before the trailer, which completes the movie's
    // index.
    int status = avcodec_send_frame(d->codec.get(), nullptr);
    if (status < 0)
        return d->fail(QStringLiteral("The encoder could not be flushed: %1").arg(ffmpegErrorText(status)));
    if (!d->drain())
        return false;
    status = av_write_trailer(d->format.get());
    if (status < 0)
        return d->fail(QStringLiteral("The movie could not be completed: %1").arg(ffmpegErrorText(status)));
    // The result matters because buffered data may reach the disk only now, and a full disk can
    // show up here first.
    status = closeOutputFile(d->format.get(), d->closeFile);
    // Cleared before the status is looked at: the file counts as closed even when closing reports
    // an error.
    d->fileOpen = false;
    if (status < 0)
        return d->fail(QStringLiteral("The movie could not be written: %1").arg(ffmpegErrorText(status)));
    d->finished = true;
    // Gives up the claim on the file only after every step has succeeded, so the destructor still
    // removes it after an earlier failure.
    d->ownsFile = false;
    return true;
}

// Drops an unfinished movie. Calling it twice, or after a successful finish, removes nothing,
// since ownsFile is false by then.
void MovieEncoder::abandon() {
    // The muxer goes, and its file is closed with it before it is removed.
    d->format.reset();
    d->stream = nullptr;
    d->fileOpen = false;
    // Also after a failed close: the file is closed then, but still an unfinished movie.
    if (d->ownsFile && !d->path.isEmpty())
        QFile::remove(d->path);
    d->ownsFile = false;
    // Keeps the destructor from doing this again and makes encode and finish refuse until the next
    // open.
    d->finished = true;
}

// Used by finish in closing the file, and kept when the encoder is opened again.
void MovieEncoder::setCloseFunction(CloseFunction close) {
    d->closeFile = std::move(close);
}

QString MovieEncoder::error() const {
    return d->error;
}

bool MovieEncoder::failedToStart() const {
    return d->failedToStart;
}

// The codec context's thread count, or 0 while there is no codec.
int MovieEncoder::threadCount() const {
    return d->codec ? d->codec->thread_count : 0;
}

// Starts again from 0 at each open, and stops growing once returned buffers cover the demand.
int MovieEncoder::frameBuffersAllocated() const {
    return d->poolBuffers.load();
}

int64_t MovieEncoder::framesWritten() const {
    return d->written;
}

AVRational MovieEncoder::frameRate() const {
    return d->rate;
}

} // namespace tavrello
