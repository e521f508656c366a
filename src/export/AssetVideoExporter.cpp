/*
 * Exports a movie file as a new movie or a numbered image sequence, or copies the project file,
 * all on the calling thread; run chooses by the format. For a movie, Transcode holds the FFmpeg
 * objects: packets go from the demuxer through a decoder, the scaler or resampler, an encoder and
 * the muxer into a hidden temporary, which is renamed over the destination at the end. cancel sets
 * a flag that the loops look at between steps. Progress is stored in an atomic, which a timer on
 * the UI thread reads for the caller's handler.
 */
#include "AssetVideoExporter.h"

#include "CanvasMovieWriter.h"
#include "ExportLeftovers.h"
#include "FrameExporter.h"
#include "MovieEncoder.h"
#include "SequenceSwap.h"
#include "VideoFrameReader.h"
#include "document/AtomicWrite.h"
#include "document/AvPointers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tavrello {

namespace {

// The sample rate of the exported sound. The resampler brings other rates to it, and audioSamples,
// audioLimit and the sound's timestamps count in its samples, 48000 to the second.
constexpr int audioRate = 48000;

// Shortest text that reads back as the same number, whole values with ".0" (10.0, 29.97).
QString shortestNumber(double value) {
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    // to_chars writes 10.0 as "10", which gets ".0" added. Texts with an exponent, such as
    // "1e+30", and "inf" or "nan" stay as they are.
    if (ec == std::errc() && !text.contains('.') && !text.contains('e') && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

void console(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    // Output to a pipe or file is buffered in blocks, so without this the lines of a long export
    // would show up late.
    std::fflush(stdout);
}

AppError ffmpegError(const QString& what, int status) {
    return AppError{QStringLiteral("FFmpeg"), status,
                    QStringLiteral("%1: %2").arg(what, ffmpegErrorText(status))};
}

// The progress of the running job, read on the UI thread every 0.1 s while it runs. The
// timer lives on the UI thread; the job's end takes it down there on the loop's next turn
// (a tick may never come again), and the application frees it at the latest.
struct ProgressPoll : std::enable_shared_from_this<ProgressPoll> {
    // From 0 to 1, written on the job's thread and read on the UI thread, hence atomic.
    std::atomic<float> value{0.0f};
    // Cleared when the job ends; a start or a tick that comes later sees it and does nothing.
    std::atomic<bool> running{true};
    QPointer<QTimer> timer; // touched on the UI thread only

    // Without a handler or an application no timer is made, and the values set are simply not
    // read. Otherwise a queued call makes the timer, because a QTimer has to be started in the
    // thread it belongs to. That call shares ownership of the poll, so a job that ends first does
    // not leave it with a dangling pointer.
    static std::shared_ptr<ProgressPoll> start(const AssetVideoExporter::ProgressHandler& handler) {
        auto poll = std::make_shared<ProgressPoll>();
        QCoreApplication* app = QCoreApplication::instance();
        if (!handler || !app)
            return poll;
        QMetaObject::invokeMethod(
            app,
            [app, poll, handler] {
                // A short job can be over before the UI thread gets here.
                if (!poll->running)
                    return;
                auto* timer = new QTimer(app);
                timer->setInterval(100);
                // The connection owns a share of the poll and goes away with the timer. The poll's
                // own link to the timer is a QPointer, so the two do not keep each other alive.
                QObject::connect(timer, &QTimer::timeout, timer, [poll, handler] {
                    if (poll->running)
                        handler(poll->value.load());
                });
                poll->timer = timer;
                timer->start();
            },
            Qt::QueuedConnection);
        return poll;
    }

    // Called on the job's thread when it ends, whichever way.
    void stop() {
        // Cleared before the deletion is queued, so ticks in between stay silent. The handler is
        // therefore not certain to see the final 1.0.
        running = false;
        // The calls of start and stop are queued in that order, so the deletion finds the timer if
        // one was made; deleting a null pointer does nothing.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [self = shared_from_this()] { delete self->timer.data(); }, Qt::QueuedConnection);
    }
};

// Polls a job's progress from its start until it leaves the scope, whichever way.
class ScopedProgressPoll {
public:
    explicit ScopedProgressPoll(const AssetVideoExporter::ProgressHandler& handler)
        : poll_(ProgressPoll::start(handler)) {}
    ~ScopedProgressPoll() { poll_->stop(); }
    // A copy would stop the poll when it went away, while the job was still running.
    ScopedProgressPoll(const ScopedProgressPoll&) = delete;
    ScopedProgressPoll& operator=(const ScopedProgressPoll&) = delete;
    ProgressPoll* operator->() const { return poll_.get(); }

private:
    std::shared_ptr<ProgressPoll> poll_;
};

// Decoding, converting, encoding and muxing of one job.
// Members are released in reverse order: the output (closing its file) before the input.
struct Transcode {
    AvInputPtr input;
    AvOutputPtr output;
    AvCodecContextPtr videoDecoder;
    AvCodecContextPtr videoEncoder;
    AvCodecContextPtr audioDecoder;
    AvCodecContextPtr audioEncoder;
    SwsContextPtr scaler;
    SwrContextPtr resampler;
    AvAudioFifoPtr fifo;
    // Both streams belong to output and are freed with it.
    AVStream* videoOut = nullptr;
    AVStream* audioOut = nullptr;
    AvPacketPtr packet;
    AvPacketPtr outPacket;
    AvFramePtr frame;
    AvFramePtr converted;
    AvFramePtr audioFrame;
    // Stream numbers in the input; -1 stands for no such stream.
    int videoIn = -1;
    int audioIn = -1;
    // Samples already handed to the audio encoder. As its time base is one sample, this is also
    // the timestamp of the next frame.
    int64_t audioSamples = 0;
    // In samples; the largest value means no limit.
    int64_t audioLimit = INT64_MAX;
    // The source time of the first picture, taken off the later ones so that the output starts at
    // zero.
    int64_t firstVideoPts = AV_NOPTS_VALUE;
    // The output time of the picture last accepted, in the video encoder's time base.
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    // In seconds; infinity means no limit.
    double videoLimit = INFINITY;
    // Set by the first picture at or past the limit.
    bool videoDone = false;

    // Moves the packets the encoder has ready into the file. EAGAIN says that it wants more input
    // and EOF that it is flushed; both are normal ends and count as 0.
    int write(AVCodecContext* encoder, AVStream* stream) {
        for (;;) {
            int status = avcodec_receive_packet(encoder, outPacket.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return 0;
            if (status < 0)
                return status;
            // The muxer may choose its own time base when the header is written, so the times are
            // converted: 4800 at 1/48000 becomes 100 at 1/1000.
            av_packet_rescale_ts(outPacket.get(), encoder->time_base, stream->time_base);
            outPacket->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank for the next round. It may
            // hold packets back to put sound and pictures into the file in order of time.
            if ((status = av_interleaved_write_frame(output.get(), outPacket.get())) < 0)
                return status;
        }
    }

    // A null frame flushes the encoder, which then gives out the pictures it was holding back and
    // accepts no more.
    int encodeVideo(AVFrame* decoded) {
        if (!decoded)
            return avcodec_send_frame(videoEncoder.get(), nullptr) < 0 ? AVERROR_BUG
                                                                       : write(videoEncoder.get(), videoOut);
        int64_t pts = decoded->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = lastVideoPts == AV_NOPTS_VALUE ? 0 : lastVideoPts + 1;
        if (firstVideoPts == AV_NOPTS_VALUE)
            firstVideoPts = pts;
        pts -= firstVideoPts;
        // Timestamps have to rise, so a picture at or before its predecessor goes one tick after
        // it: following 40, another 40 becomes 41.
        if (pts <= lastVideoPts && lastVideoPts != AV_NOPTS_VALUE)
            pts = lastVideoPts + 1;
        // The frame limit: the range from zero of the limit's length.
        if (pts * av_q2d(videoEncoder->time_base) >= videoLimit - 1e-9) {
            // Pictures are cut by time, not by count: for 30 frames at 30 fps the limit is 1 s,
            // and the picture at 1 s ends the video. The 1e-9 keeps a product rounded just below
            // the limit from letting one more in.
            videoDone = true;
            return 0;
        }
        lastVideoPts = pts;
        // The encoder may still refer to the buffers of the picture sent before. This gives
        // converted buffers of its own before the scaler writes into them.
        int status = av_frame_make_writable(converted.get());
        if (status < 0)
            return status;
        status = sws_scale_frame(scaler.get(), converted.get(), decoded);
        if (status < 0)
            return status;
        converted->pts = pts;
        if ((status = avcodec_send_frame(videoEncoder.get(), converted.get())) < 0)
            return status;
        return write(videoEncoder.get(), videoOut);
    }

    // Cuts the queued sound into frames of the encoder's size, or 1024 samples if it names none.
    // With a size of 1024 and 2500 samples queued, two frames go out and 452 samples wait for the
    // next call; with final set they go out as a shorter last frame.
    int flushAudioFifo(bool final) {
        const int frameSize = audioEncoder->frame_size > 0 ? audioEncoder->frame_size : 1024;
        while (av_audio_fifo_size(fifo.get()) >= frameSize || (final && av_audio_fifo_size(fifo.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo.get()));
            // Given new buffers for each frame, since the encoder may keep a reference to those of
            // the frame sent before.
            av_frame_unref(audioFrame.get());
            audioFrame->nb_samples = count;
            audioFrame->format = audioEncoder->sample_fmt;
            audioFrame->sample_rate = audioRate;
            av_channel_layout_copy(&audioFrame->ch_layout, &audioEncoder->ch_layout);
            int status = av_frame_get_buffer(audioFrame.get(), 0);
            if (status < 0)
                return status;
            av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(audioFrame->data), count);
            // The count before this frame is its start: with frames of 1024 samples, the third
            // starts at 2048.
            audioFrame->pts = audioSamples;
            audioSamples += count;
            if ((status = avcodec_send_frame(audioEncoder.get(), audioFrame.get())) < 0)
                return status;
            // Packets are taken out after each frame, so the encoder has room for the next and
            // does not answer EAGAIN.
            if ((status = write(audioEncoder.get(), audioOut)) < 0)
                return status;
        }
        return 0;
    }

    // Converts decoded sound to 48000 Hz stereo and queues it, then sends on the whole frames. A
    // null frame draws out what the resampler still holds and empties the queue; the encoder
    // itself is flushed afterwards by run.
    int encodeAudio(AVFrame* decoded) {
        // An upper bound that sizes the buffer; the number of samples really converted is in got.
        const int room = swr_get_out_samples(resampler.get(), decoded ? decoded->nb_samples : 0);
        if (room > 0) {
            AvSamplesPtr samples;
            int status =
                avFill(samples, av_samples_alloc_array_and_samples, nullptr, 2, room, AV_SAMPLE_FMT_FLTP, 0);
            if (status < 0)
                return status;
            uint8_t** planes = samples.get();
            const int got =
                swr_convert(resampler.get(), planes, room,
                            decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                            decoded ? decoded->nb_samples : 0);
            // Sound past the frame limit is cut.
            const int64_t queued = audioSamples + av_audio_fifo_size(fifo.get());
            // Samples sent and samples queued both count as used: with a limit of 48000 and 47800
            // used, a block of 1024 is cut to 200. A failed conversion has a negative count, which
            // keeps nothing here and is returned below.
            const int keep = int(std::clamp<int64_t>(audioLimit - queued, 0, std::max(got, 0)));
            if (keep > 0)
                av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes), keep);
            if (got < 0)
                return got;
        }
        return flushAudioFifo(!decoded);
    }

    // A packet may give no frame, one or several, so this reads until the decoder wants more input
    // or is flushed.
    int drainDecoder(AVCodecContext* decoder, bool video) {
        for (;;) {
            int status = avcodec_receive_frame(decoder, frame.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return 0;
            if (status < 0)
                return status;
            // Past the limit pictures are decoded but dropped, since the reading loop may go on
            // until the sound reaches its own limit.
            status = video ? (videoDone ? 0 : encodeVideo(frame.get())) : encodeAudio(frame.get());
            av_frame_unref(frame.get());
            if (status < 0)
                return status;
        }
    }
};

int openDecoder(AVFormatContext* input, int stream, AvCodecContextPtr& decoder) {
    const AVCodec* codec = avcodec_find_decoder(input->streams[stream]->codecpar->codec_id);
    if (!codec)
        return AVERROR_DECODER_NOT_FOUND;
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder)
        return AVERROR(ENOMEM);
    int status = avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar);
    if (status >= 0) {
        // Tells the decoder the unit of the packets' times, which it needs when it has to shift
        // them, for instance after skipping samples at the start.
        decoder->pkt_timebase = input->streams[stream]->time_base;
        // 0 lets FFmpeg choose the number of threads.
        decoder->thread_count = 0;
        status = avcodec_open2(decoder.get(), codec, nullptr);
    }
    return status;
}

} // namespace

AssetVideoExporter::AssetVideoExporter(QString assetPath) : assetPath_(std::move(assetPath)) {}

// Does not wait: the loops of the movie and image exports notice the flag before their next packet
// or frame and clean up on their own thread.
void AssetVideoExporter::cancel() {
    cancelled_ = true;
}

// The codes start at 1 while the enumeration starts at 0: exportFailed is 1 and invalidAsset is 2.
AppError AssetVideoExporter::appError(const ExportError& error) {
    return AppError{QStringLiteral("VideoExporter"), int(error.kind()) + 1, error.message()};
}

// Runs the whole job before it returns, so a caller on the UI thread would hold up the progress
// ticks as well.
ExportResult<QUrl> AssetVideoExporter::exportAsync(const ExportConfiguration& configuration,
                                                   const ProgressHandler& progress) {
    std::optional<AppError> loadError;
    const Result result = run(configuration, progress, &loadError);
    // Comes first because it names the movie and the reason, while result.error says only that the
    // asset is invalid.
    if (loadError)
        return *loadError;
    if (result.error)
        return appError(*result.error);
    // run gives a URL whenever it gives no error, so there is a value to take.
    return *result.url;
}

// Also works on the calling thread until the job is over; only the completion is passed to the UI
// thread. The detailed load error is not passed on, so the completion sees the general one in the
// result.
void AssetVideoExporter::exportWith(const ExportConfiguration& configuration, const ProgressHandler& progress,
                                    const CompletionHandler& completion) {
    std::optional<AppError> loadError;
    const Result result = run(configuration, progress, &loadError);
    if (!completion)
        return;
    // The queued call takes copies of completion and result, as it may run after this function has
    // returned. Without an application there is no queue, and the completion is called right here.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [completion, result] { completion(result); }, Qt::QueuedConnection);
    else
        completion(result);
}

// loadError must not be null; it is filled only when the movie cannot be opened, along with the
// general invalidAsset error. Encoders, scaler and resampler are all ready before an output file
// is made, so a source that cannot be converted leaves nothing at the destination.
AssetVideoExporter::Result AssetVideoExporter::run(const ExportConfiguration& configuration,
                                                   const ProgressHandler& progress,
                                                   std::optional<AppError>* loadError) {
    const auto failure = [](ExportError error) { return Result{std::nullopt, std::move(error)}; };
    if (configuration.format.kind() == ExportFormat::Case::imageSequence)
        return runImageSequence(configuration, configuration.format.imageFormat().value_or(ImageFormat::png),
                                progress, loadError);
    if (configuration.format.kind() == ExportFormat::Case::projectFile)
        return copyProjectFile(configuration);
    // Any other format is written as a movie; the ProRes profile, not the format, decides which
    // kind.
    Transcode t;
    int status = openLocalMedia(t.input, assetPath_);
    if (status < 0) {
        *loadError = ffmpegError(
            QStringLiteral("The movie “%1” cannot be opened").arg(QFileInfo(assetPath_).fileName()), status);
        return failure(ExportError::invalidAsset());
    }
    // One video stream is picked even if the file has several; a negative number means there is
    // none.
    t.videoIn = av_find_best_stream(t.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (t.videoIn < 0 || openDecoder(t.input.get(), t.videoIn, t.videoDecoder) < 0)
        return failure(ExportError::invalidAsset());

    // The frame limit.
    if (configuration.numberOfFrames && *configuration.numberOfFrames >= 1) {
        // The limit is kept as time because the source may run at another rate than the one asked
        // for: 60 frames at 30 fps are 2 s, or 96000 samples of sound, however many pictures the
        // source has in that span.
        const double seconds = double(*configuration.numberOfFrames) / double(configuration.frameRate);
        t.videoLimit = seconds;
        t.audioLimit = std::llround(seconds * audioRate);
        console(QStringLiteral("Limiting export to %1 frames (%2 seconds) at %3 fps")
                    .arg(*configuration.numberOfFrames)
                    .arg(shortestNumber(seconds), shortestNumber(double(configuration.frameRate))));
    }

    // Decides container and encoder together: ProRes goes into MOV, H.264 into MP4.
    const bool proRes = configuration.proResProfile.has_value();
    // Asks the canvas movie writer for the encoder's profile number, so that both exports
    // translate a profile alike. Without a profile the number is not used.
    CanvasMovieWriter::Configuration profileOnly;
    profileOnly.proResProfile = configuration.proResProfile;
    const int proResProfile = CanvasMovieWriter::encoderSettings(profileOnly).proResProfile;
    const AVOutputFormat* container = av_guess_format(proRes ? "mov" : "mp4", nullptr, nullptr);
    const AVCodec* videoCodec = avcodec_find_encoder_by_name(
        proRes ? proResEncoderName(defaultProResEncoder(proResProfile)) : "libx264");
    if (!container || !videoCodec ||
        avFill(t.output, avformat_alloc_output_context2, container, nullptr, nullptr) < 0)
        return failure(ExportError::exportSessionSetupFailed());

    // From here on, leaving the function in whatever way stops the poll through its destructor.
    ScopedProgressPoll poll(progress);

    // Audio handling, described on the console.
    int audioStreams = 0, videoStreams = 0;
    for (unsigned i = 0; i < t.input->nb_streams; ++i) {
        audioStreams += t.input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        videoStreams += t.input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    console(QStringLiteral("=== VIDEOEXPORTER AUDIO CONFIGURATION ==="));
    console(QStringLiteral("Include audio setting: %1").arg(configuration.includeAudio ? "true" : "false"));
    console(QStringLiteral("Original asset has %1 video tracks").arg(videoStreams));
    console(QStringLiteral("Original asset has %1 audio tracks").arg(audioStreams));
    if (configuration.includeAudio) {
        console(QStringLiteral("INCLUDING AUDIO in export"));
        if (audioStreams > 0) {
            console(QStringLiteral("Audio tracks available for export: %1").arg(audioStreams));
            int n = 0;
            for (unsigned i = 0; i < t.input->nb_streams; ++i)
                if (t.input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                    // Says only that FFmpeg has a decoder for the codec; no decoder is opened for
                    // this list.
                    const bool playable =
                        avcodec_find_decoder(t.input->streams[i]->codecpar->codec_id) != nullptr;
                    console(QStringLiteral("  Audio track %1: enabled=true, playable=%2")
                                .arg(n++)
                                .arg(playable ? "true" : "false"));
                }
            // Naming the video stream makes FFmpeg prefer sound that belongs with it. This one
            // stream is exported, however many are listed above.
            t.audioIn = av_find_best_stream(t.input.get(), AVMEDIA_TYPE_AUDIO, -1, t.videoIn, nullptr, 0);
            if (t.audioIn >= 0 && openDecoder(t.input.get(), t.audioIn, t.audioDecoder) < 0)
                t.audioIn = -1;
        } else {
            console(
                QStringLiteral("WARNING: No audio tracks found in asset, even though includeAudio is true"));
        }
    } else {
        console(QStringLiteral("EXCLUDING AUDIO from export"));
        console(QStringLiteral("Created audio-free export session"));
    }
    console(QStringLiteral("=== END VIDEOEXPORTER AUDIO CONFIGURATION ==="));

    // Video: the source's size (made even for 4:2:0 and 4:2:2), its timing and colours.
    const AVStream* videoIn = t.input->streams[t.videoIn];
    AVCodecContext* dec = t.videoDecoder.get();
    // Clearing the lowest bit makes a side even: 1921 becomes 1920. A side of 1 becomes 0 and is
    // refused by the next check.
    const int width = dec->width & ~1, height = dec->height & ~1;
    if (width < 2 || height < 2)
        return failure(ExportError::invalidAsset());
    t.videoOut = avformat_new_stream(t.output.get(), nullptr);
    t.videoEncoder.reset(avcodec_alloc_context3(videoCodec));
    if (!t.videoOut || !t.videoEncoder)
        return failure(ExportError::exportSessionSetupFailed());
    AVCodecContext* enc = t.videoEncoder.get();
    enc->width = width;
    enc->height = height;
    // Keeping the source's ticks lets unevenly spaced pictures keep their times.
    enc->time_base = videoIn->time_base;
    // The nominal rate for encoder and container; the timestamps carry the real timing.
    enc->framerate = videoIn->avg_frame_rate.num > 0
                         ? videoIn->avg_frame_rate
                         : av_guess_frame_rate(t.input.get(), const_cast<AVStream*>(videoIn), nullptr);
    enc->sample_aspect_ratio = dec->sample_aspect_ratio;
    // The source's colour tags are passed on, and BT.709 is written where it has none.
    enc->color_primaries =
        dec->color_primaries != AVCOL_PRI_UNSPECIFIED ? dec->color_primaries : AVCOL_PRI_BT709;
    enc->color_trc = dec->color_trc != AVCOL_TRC_UNSPECIFIED ? dec->color_trc : AVCOL_TRC_BT709;
    enc->colorspace = dec->colorspace != AVCOL_SPC_UNSPECIFIED ? dec->colorspace : AVCOL_SPC_BT709;
    // Limited range, which must agree with the target range of 0 given to the scaler below.
    enc->color_range = AVCOL_RANGE_MPEG;
    enc->thread_count = 0;
    if (proRes) {
        // Profile numbers from 4 up are the 4444 ones, with full colour resolution and an alpha
        // plane; those below are 4:2:2.
        enc->pix_fmt = proResProfile >= 4 ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV422P10LE;
        enc->profile = proResProfile;                                // prores_aw
        // An encoder without such an option answers with an error code, which is not looked at, so
        // the profile can be set in both ways whichever encoder is in use.
        av_opt_set_int(enc->priv_data, "profile", proResProfile, 0); // prores_ks
        av_opt_set(enc->priv_data, "vendor", "apl0", 0);
    } else {
        // The highest-quality MPEG-4 preset: H.264 High at a visually lossless quality.
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        av_opt_set(enc->priv_data, "profile", "high", 0);
        av_opt_set(enc->priv_data, "crf", "18", 0);
    }
    // MP4 and MOV keep the codec's headers once in the file and not in the stream, and the encoder
    // has to know that before it is opened.
    if (t.output->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The encoder's settings must be complete before it is opened, and its parameters are copied
    // to the stream afterwards, because opening creates the codec headers they include.
    if (avcodec_open2(enc, videoCodec, nullptr) < 0 ||
        avcodec_parameters_from_context(t.videoOut->codecpar, enc) < 0)
        return failure(ExportError::exportSessionSetupFailed());
    // Only a proposal: the muxer may change it when it writes the header, which is why write
    // converts the times.
    t.videoOut->time_base = enc->time_base;
    t.videoOut->avg_frame_rate = enc->framerate;
    // A recorded clip's display rotation goes with it.
    size_t matrixSize = 0;
    // The pictures themselves are not turned, so without this matrix a clip filmed upright would
    // play on its side.
    if (const uint8_t* matrix = av_stream_get_side_data(videoIn, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize)) {
        if (uint8_t* copy = av_stream_new_side_data(t.videoOut, AV_PKT_DATA_DISPLAYMATRIX, matrixSize))
            std::memcpy(copy, matrix, matrixSize);
    }
    // Mostly a change of pixel format: the sizes differ by at most one pixel a side, when the
    // source's is odd.
    t.scaler.reset(sws_getContext(dec->width, dec->height, dec->pix_fmt, width, height, enc->pix_fmt,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr));
    t.converted.reset(av_frame_alloc());
    t.frame.reset(av_frame_alloc());
    t.packet.reset(av_packet_alloc());
    t.outPacket.reset(av_packet_alloc());
    if (!t.scaler || !t.converted || !t.frame || !t.packet || !t.outPacket)
        return failure(ExportError::exportSessionSetupFailed());
    {
        // The same matrix is given for source and target, so the conversion does not shift between
        // colour matrices.
        const int* coefficients =
            sws_getCoefficients(enc->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
        // The YUVJ formats mean full range by their name alone, even when the range field does not
        // say so.
        const int sourceFull = dec->color_range == AVCOL_RANGE_JPEG || dec->pix_fmt == AV_PIX_FMT_YUVJ420P ||
                               dec->pix_fmt == AV_PIX_FMT_YUVJ422P || dec->pix_fmt == AV_PIX_FMT_YUVJ444P;
        // Full-range sources are squeezed into limited range. Brightness is 0, and 1 << 16 is 1.0
        // in the scaler's fixed-point numbers, so contrast and saturation stay as they are.
        sws_setColorspaceDetails(t.scaler.get(), coefficients, sourceFull, coefficients, 0, 0, 1 << 16,
                                 1 << 16);
    }
    // av_frame_get_buffer works out the planes from format, width and height, so these come first.
    t.converted->format = enc->pix_fmt;
    t.converted->width = width;
    t.converted->height = height;
    if (av_frame_get_buffer(t.converted.get(), 0) < 0)
        return failure(ExportError::exportSessionSetupFailed());

    if (t.audioIn >= 0) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        // Made only when sound is exported, so a silent movie has no empty audio track.
        t.audioOut = aac ? avformat_new_stream(t.output.get(), nullptr) : nullptr;
        t.audioEncoder.reset(aac ? avcodec_alloc_context3(aac) : nullptr);
        if (!t.audioOut || !t.audioEncoder)
            return failure(ExportError::exportSessionSetupFailed());
        t.audioEncoder->sample_rate = audioRate;
        // Floats with one plane for each channel, as FFmpeg's AAC encoder takes them. The
        // resampler's output and the queue must use the same format.
        t.audioEncoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        t.audioEncoder->bit_rate = 256000;
        t.audioEncoder->time_base = AVRational{1, audioRate};
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&t.audioEncoder->ch_layout, &stereo);
        if (t.output->oformat->flags & AVFMT_GLOBALHEADER)
            t.audioEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVChannelLayout input{};
        const AvChannelLayoutGuard inputGuard(&input);
        // Some files state only a number of channels. The resampler needs a layout, so the usual
        // one for that number is taken, with at least one channel.
        if (t.audioDecoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&input, std::max(1, t.audioDecoder->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&input, &t.audioDecoder->ch_layout);
        const int swrStatus =
            avFill(t.resampler, swr_alloc_set_opts2, &stereo, AV_SAMPLE_FMT_FLTP, audioRate, &input,
                   t.audioDecoder->sample_fmt, t.audioDecoder->sample_rate, 0, nullptr);
        // Evens out the resampler's blocks and the encoder's frames, which differ in size. 4096
        // samples is only the starting size; the queue grows when more is written.
        t.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 4096));
        t.audioFrame.reset(av_frame_alloc());
        if (swrStatus < 0 || swr_init(t.resampler.get()) < 0 || !t.fifo || !t.audioFrame ||
            avcodec_open2(t.audioEncoder.get(), aac, nullptr) < 0 ||
            avcodec_parameters_from_context(t.audioOut->codecpar, t.audioEncoder.get()) < 0)
            return failure(ExportError::exportSessionSetupFailed());
        t.audioOut->time_base = t.audioEncoder->time_base;
    }

    // Written beside the destination and renamed over it at the end.
    const QString destination = configuration.outputURL.toLocalFile();
    // toLocalFile gives an empty text for a URL that is not a local file.
    if (destination.isEmpty())
        return failure(ExportError::exportFailed(AppError{
            QStringLiteral("VideoExporter"), 3, QStringLiteral("The export has no destination file.")}));
    const QFileInfo destinationInfo(destination);
    // Locked while this export runs, so that another export to the same destination removes
    // it only once this one has died; removed with this object unless renamed into place.
    for (const QString& leftover : removeStaleTemporaries(destination))
        console(QStringLiteral("Removed the working file of an interrupted export: %1").arg(leftover));
    const HiddenTemporary working(destination);
    if (!working.isValid())
        return failure(ExportError::exportFailed(*working.error()));
    const QString partial = working.path();
    status = openLocalOutput(&t.output->pb, partial);
    if (status < 0)
        return failure(
            ExportError::exportFailed(ffmpegError(QStringLiteral("The movie cannot be created"), status)));
    // For failures while the file is open. Transcode is declared before the temporary and would be
    // destroyed after it, so the output has to be closed here by hand.
    const auto abandon = [&](ExportError error) {
        t.output.reset(); // closes the file before it is removed
        QFile::remove(partial);
        return failure(std::move(error));
    };
    const auto writeFailed = [&](int code) {
        return abandon(
            ExportError::exportFailed(ffmpegError(QStringLiteral("The movie cannot be written"), code)));
    };
    // Settles the streams' time bases, so it has to come before the first packet.
    if ((status = avformat_write_header(t.output.get(), nullptr)) < 0)
        return writeFailed(status);

    // The shorter of limit and source length in seconds; the source counts in microseconds, so
    // 2500000 is 2.5 s. If neither is known it stays infinite, and progress remains at 0 until the
    // end.
    const double total =
        std::min(t.videoLimit, t.input->duration > 0 ? double(t.input->duration) / AV_TIME_BASE : INFINITY);
    // Stops early only when pictures and sound have both reached the limit. Without a limit
    // videoDone stays false, and the end of the file ends the loop.
    while (!(t.videoDone &&
             (t.audioIn < 0 || t.audioSamples + av_audio_fifo_size(t.fifo.get()) >= t.audioLimit))) {
        if (isCancelled())
            return abandon(ExportError::cancelled());
        status = av_read_frame(t.input.get(), t.packet.get());
        if (status == AVERROR_EOF)
            break;
        if (status < 0)
            return writeFailed(status);
        const bool video = t.packet->stream_index == t.videoIn;
        // Packets of other streams, such as subtitles or further audio tracks, are dropped.
        if (video || t.packet->stream_index == t.audioIn) {
            AVCodecContext* decoder = video ? t.videoDecoder.get() : t.audioDecoder.get();
            status = avcodec_send_packet(decoder, t.packet.get());
            // A damaged packet does not end the export: the decoder is drained as usual, and the
            // result of that replaces the error.
            if (status >= 0 || status == AVERROR_INVALIDDATA)
                status = t.drainDecoder(decoder, video);
        }
        av_packet_unref(t.packet.get());
        if (status < 0)
            return writeFailed(status);
        // Progress follows the pictures alone and is held at 1 for a movie that runs longer than
        // its stated length.
        if (t.lastVideoPts != AV_NOPTS_VALUE && std::isfinite(total) && total > 0)
            poll->value = float(std::min(1.0, t.lastVideoPts * av_q2d(enc->time_base) / total));
    }
    // Flush the decoders, then the encoders.
    for (AVCodecContext* decoder : {t.videoDecoder.get(), t.audioDecoder.get()}) {
        if (!decoder)
            continue;
        // A null packet marks the end, and the decoder gives out the frames it kept back for
        // reordering. These still have to be encoded, so the encoders are flushed later.
        avcodec_send_packet(decoder, nullptr);
        if ((status = t.drainDecoder(decoder, decoder == t.videoDecoder.get())) < 0)
            return writeFailed(status);
    }
    if ((status = t.encodeVideo(nullptr)) < 0)
        return writeFailed(status);
    if (t.audioEncoder) {
        // The order matters: the remaining sound goes into the encoder first, then the null frame
        // ends its input, and then its last packets are written.
        if ((status = t.encodeAudio(nullptr)) < 0 || avcodec_send_frame(t.audioEncoder.get(), nullptr) < 0 ||
            (status = t.write(t.audioEncoder.get(), t.audioOut)) < 0)
            return writeFailed(status);
    }
    // The last point at which cancelling has an effect; after it the movie is completed and put in
    // place.
    if (isCancelled())
        return abandon(ExportError::cancelled());
    // For MP4 and MOV this writes the index, without which the file cannot be played.
    if ((status = av_write_trailer(t.output.get())) < 0)
        return writeFailed(status);
    // Closed here and not left to the destructor, because writing the last buffered bytes can fail
    // and a destructor could not report it.
    if ((status = closeOutputFile(t.output.get())) < 0)
        return writeFailed(status);
    poll->value = 1.0f;
    if (!QFileInfo::exists(partial))
        return failure(ExportError::fileCreationFailed());
    // Asked before the rename, after which the destination would exist in any case.
    const bool replacing = destinationInfo.exists();
    // POSIX rename replaces an existing file in one step, so a reader finds the old movie or the
    // new one. QFile::rename would refuse when the destination exists.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) !=
        0) {
        // Kept at once, since the calls that follow may change errno.
        const int error = errno;
        QFile::remove(partial);
        return failure(ExportError::exportFailed(
            AppError{QStringLiteral("POSIX"), error, QString::fromLocal8Bit(std::strerror(error))}));
    }
    if (replacing)
        console(QStringLiteral("Removed existing file at: %1").arg(destination));
    return Result{QUrl::fromLocalFile(destination), std::nullopt};
}

} // namespace tavrello

namespace tavrello {

// Takes pictures at even steps of the asked rate, where the movie export keeps the source's
// timing, and stretches them to the asked size even if the proportions differ.
AssetVideoExporter::Result AssetVideoExporter::runImageSequence(const ExportConfiguration& configuration,
                                                                ImageFormat format,
                                                                const ProgressHandler& progress,
                                                                std::optional<AppError>* loadError) {
    const auto failure = [](ExportError error) { return Result{std::nullopt, std::move(error)}; };
    if (configuration.width <= 0 || configuration.height <= 0 || configuration.width > maxExportSide ||
        configuration.height > maxExportSide || FrameExporter::validateFrameRate(configuration.frameRate))
        return failure(ExportError::invalidExportSettings());
    VideoFrameReader reader;
    if (!reader.open(assetPath_)) {
        *loadError = AppError{QStringLiteral("VideoExporter"), int(ExportError::Kind::invalidAsset) + 1,
                              QStringLiteral("The movie “%1” cannot be opened: %2")
                                  .arg(QFileInfo(assetPath_).fileName(), reader.errorString())};
        return failure(ExportError::invalidAsset());
    }
    // One image per frame step that starts inside the movie; a movie of unknown length
    // gives its first frame only.
    const double rate = double(configuration.frameRate);
    // A movie of 2 s at 30 fps gives 60 images and one of 2.01 s gives 61, as 60.3 is rounded up.
    // The 1e-6 keeps a product a hair above 60 from adding an image.
    long long count = std::max(1LL, (long long)std::ceil(reader.duration() * rate - 1e-6));
    if (configuration.numberOfFrames && *configuration.numberOfFrames >= 1)
        count = std::min<long long>(count, *configuration.numberOfFrames);

    // The folder itself is made here; a missing parent is the job's failure, not ours to make.
    const QString folder = configuration.outputURL.toLocalFile();
    // Remembered so that a clean-up takes away the folder only if this job made it.
    const bool folderExisted = !folder.isEmpty() && QFileInfo(folder).isDir();
    if (folder.isEmpty() || !(folderExisted || QDir().mkdir(folder)))
        return failure(ExportError::fileCreationFailed());

    ScopedProgressPoll poll(progress);
    const QString base = configuration.baseFilename.value_or(QStringLiteral("frame"));
    const QSize size(int(configuration.width), int(configuration.height));
    // Quality is passed for JPEG alone, as 0.9 when none is given.
    const std::optional<double> quality =
        format == ImageFormat::jpeg ? std::optional<double>(configuration.imageQuality.value_or(0.9))
                                    : std::nullopt;
    // The frames are written beside an earlier sequence and swapped in for it at the end: a
    // failed or cancelled sequence leaves the folder as it was.
    SequenceSwap swap(folder, base, format);
    // The swap is abandoned first because rmdir removes only an empty folder. For the same reason
    // a folder that holds anything else stays.
    const auto removeWritten = [&] {
        swap.abandon();
        if (!folderExisted)
            QDir().rmdir(folder);
    };
    if (std::optional<AppError> error = swap.begin()) {
        removeWritten();
        return failure(ExportError::exportFailed(*error));
    }
    for (long long i = 0; i < count; ++i) {
        if (isCancelled()) {
            removeWritten();
            return failure(ExportError::cancelled());
        }
        // The time comes from the number, not from adding steps, so rounding does not build up:
        // image 45 at 30 fps is taken at 1.5 s.
        std::optional<QImage> frame = reader.frameAt(double(i) / rate);
        if (!frame) {
            removeWritten();
            return failure(ExportError::exportFailed(
                AppError{QStringLiteral("VideoExporter"), int(ExportError::Kind::exportFailed) + 1,
                         QStringLiteral("Frame %1 of the movie cannot be read.").arg(i)}));
        }
        // JPEG has no transparency: frames go onto white like the canvas export's.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is encoded.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(QPoint(0, 0), size), *frame);
        }
        ExportResult<QByteArray> bytes = FrameExporter::encodeImage(image, format, quality);
        if (!bytes.ok()) {
            removeWritten();
            return failure(ExportError::exportFailed(bytes.error()));
        }
        const QString path = QDir(swap.stagingFolder()).filePath(FrameExporter::fileName(base, i, format));
        if (std::optional<AppError> error =
                writeFileAtomically(QUrl::fromLocalFile(path), bytes.value(), QStringLiteral("VideoExporter"),
                                    int(ExportError::Kind::fileCreationFailed) + 1)) {
            removeWritten();
            return failure(ExportError::exportFailed(*error));
        }
        // Counts finished images, so the last one gives exactly 1.
        poll->value = float(double(i + 1) / double(count));
    }
    // Cancelling is not looked at any more: the frames are complete, and the swap runs to its end.
    if (ExportResult<QStringList> replaced = swap.commit(); !replaced) {
        removeWritten();
        return failure(ExportError::exportFailed(replaced.error()));
    }
    return Result{configuration.outputURL, std::nullopt};
}

// Copies the saved file byte for byte, so changes not yet saved are missing from the copy. It
// reports no progress and does not look at the cancel flag.
AssetVideoExporter::Result AssetVideoExporter::copyProjectFile(const ExportConfiguration& configuration) {
    const auto failure = [](ExportError error) { return Result{std::nullopt, std::move(error)}; };
    // The kind plus one, the same numbering as in appError.
    const int code = int(ExportError::Kind::exportFailed) + 1;
    if (!projectFile_)
        return failure(ExportError::exportFailed(
            AppError{QStringLiteral("VideoExporter"), code,
                     QStringLiteral("The project has no saved file to copy. Save the project first.")}));
    QFile source(*projectFile_);
    if (!source.open(QIODevice::ReadOnly))
        return failure(ExportError::exportFailed(
            AppError{QStringLiteral("VideoExporter"), code,
                     QStringLiteral("The project file “%1” cannot be read: %2")
                         .arg(QFileInfo(*projectFile_).fileName(), source.errorString())}));
    const QByteArray bytes = source.readAll();
    if (std::optional<AppError> error =
            writeFileAtomically(configuration.outputURL, bytes, QStringLiteral("VideoExporter"),
                                int(ExportError::Kind::fileCreationFailed) + 1))
        return failure(ExportError::exportFailed(*error));
    return Result{configuration.outputURL, std::nullopt};
}

} // namespace tavrello
