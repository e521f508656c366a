#include "recording/CaptureSession.h"

#include "document/AvPointers.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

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

using Clock = std::chrono::steady_clock;

AppError sessionError(int code, const QString& message) {
    return {QStringLiteral("CaptureSession"), code, message};
}

AppError closedError() {
    return sessionError(1, QStringLiteral("The capture was closed"));
}

struct StartWriting {
    QString path;
    std::optional<CaptureInput> audio;
    CaptureSession::WritingStarted started;
};
struct StopWriting {
    CaptureSession::WritingFinished finished;
};
struct Close {};
using Command = std::variant<StartWriting, StopWriting, Close>;

// The sound half of a movie: its own input, read on its own thread, resampled into the
// encoder's format and written beside the pictures.
struct AudioTrack {
    std::atomic<bool>* abort = nullptr;
    std::atomic<bool> stop{false};
    AvInputPtr input;
    int streamIndex = -1;
    AvCodecContextPtr decoder;
    AvCodecContextPtr encoder;
    AVStream* stream = nullptr;
    SwrContextPtr resample;
    AvAudioFifoPtr fifo;
    std::optional<int64_t> nextPts;
    std::thread thread;

    // Blocking reads of the sound input give up when the track or the whole capture stops.
    static int interrupted(void* opaque) {
        auto* track = static_cast<AudioTrack*>(opaque);
        return track->abort->load() || track->stop.load() ? 1 : 0;
    }
};

// Adds samples of silence to the sound waiting to be encoded.
void writeSilence(AudioTrack& a, int64_t samples) {
    AvFramePtr silence(av_frame_alloc());
    silence->format = a.encoder->sample_fmt;
    silence->sample_rate = a.encoder->sample_rate;
    av_channel_layout_copy(&silence->ch_layout, &a.encoder->ch_layout);
    silence->nb_samples = 4096;
    if (av_frame_get_buffer(silence.get(), 0) < 0)
        return;
    av_samples_set_silence(silence->data, 0, silence->nb_samples, silence->ch_layout.nb_channels,
                           AVSampleFormat(silence->format));
    while (samples > 0) {
        const int n = int(std::min<int64_t>(samples, silence->nb_samples));
        if (av_audio_fifo_write(a.fifo.get(), reinterpret_cast<void**>(silence->data), n) < n)
            return;
        samples -= n;
    }
}

} // namespace

struct CaptureSession::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Command> commands;
    std::atomic<bool> abort{false};
    std::atomic<bool> open{false};
    std::atomic<bool> writing{false};
    bool closeAsked = false; // guarded by mutex
    Preview preview;
    int previewWidth = 480;
    FrameRead frameRead;
    std::thread thread;

    // Capture thread only.
    AvInputPtr input;
    int videoIndex = -1;
    AvCodecContextPtr decoder;
    Format format;
    // Whether the input stamps its frames with the time they were taken (a camera, the
    // screen). A generated source stamps them with a nominal count that falls behind the clock
    // when it is held up, so its frames are placed when they arrive.
    bool deviceClock = true;
    std::optional<AppError> inputError;
    SwsContextPtr previewScale;
    Clock::time_point lastPreview{};

    // The movie being written (capture thread; the muxer is shared with the audio thread).
    struct Writer {
        QString path;
        AvOutputPtr output;
        AvCodecContextPtr video;
        AVStream* videoStream = nullptr;
        SwsContextPtr scale;
        AvFramePtr yuv;
        // Answered when the first picture is in the movie.
        WritingStarted started;
        std::optional<AppError> audioProblem;
        // The arrival of the first picture: time 0 of the movie, for the pictures and the sound.
        Clock::time_point start;
        std::atomic<bool> hasStart{false};
        std::optional<int64_t> firstDeviceMicros;
        int64_t frameMillis = 33;
        int64_t lastPts = -1;
        int64_t frames = 0;
        std::unique_ptr<AudioTrack> audio;
        std::mutex muxMutex;
        std::optional<AppError> muxError;
    };
    std::unique_ptr<Writer> writer;
    // The result of a movie that ended on its own (its input failed), for the next stop.
    std::optional<std::pair<std::optional<AppError>, QString>> endedResult;

    void run(CaptureInput video, Opened opened);
    bool openInput(const CaptureInput& video);
    void handle(Command& command);
    void readOne(AVPacket* packet, AVFrame* frame);
    void onFrame(AVFrame* frame);
    std::optional<AppError> beginWriting(StartWriting& request, std::optional<AppError>& audioProblem);
    std::optional<AppError> openAudio(Writer& w, const CaptureInput& input);
    std::optional<AppError> finishWriting();
    void abandonWriting();
    void writePacket(Writer& w, AVPacket* packet, AVCodecContext* encoder, AVStream* stream);
    void drain(Writer& w, AVCodecContext* encoder, AVStream* stream);
    void readAudio(Writer& w);
    // Encodes the whole frames of sound waiting. At the end (endSamples given) the rest is
    // encoded too, cut or filled with silence so that the sound ends at endSamples.
    void encodeAudio(Writer& w, std::optional<int64_t> endSamples = std::nullopt);
    static void answerStarted(Writer& w, const std::optional<AppError>& error);

    static int interrupted(void* opaque) { return static_cast<Impl*>(opaque)->abort.load() ? 1 : 0; }
};

CaptureSession::CaptureSession() : d(std::make_shared<Impl>()) {}

CaptureSession::~CaptureSession() {
    bool closing;
    {
        std::lock_guard lock(d->mutex);
        closing = d->closeAsked;
    }
    if (!d->thread.joinable())
        return;
    if (closing) {
        // What was asked before close() (a last movie to finish) still completes; the thread
        // keeps the state alive until it ends.
        d->thread.detach();
        return;
    }
    d->abort = true;
    {
        std::lock_guard lock(d->mutex);
        d->commands.push_back(Close{});
    }
    d->wake.notify_all();
    d->thread.join();
}

void CaptureSession::setPreview(Preview preview, int maxWidth) {
    d->preview = std::move(preview);
    d->previewWidth = std::max(16, maxWidth);
}

void CaptureSession::setFrameRead(FrameRead frameRead) {
    d->frameRead = std::move(frameRead);
}

void CaptureSession::open(const CaptureInput& video, Opened opened) {
    if (d->thread.joinable()) {
        if (opened)
            opened(sessionError(2, QStringLiteral("The capture is already open")), {});
        return;
    }
    std::shared_ptr<Impl> impl = d;
    d->thread = std::thread(
        [impl, video, opened = std::move(opened)]() mutable { impl->run(video, std::move(opened)); });
}

void CaptureSession::startWriting(const QString& path, std::optional<CaptureInput> audio,
                                  WritingStarted started) {
    {
        std::lock_guard lock(d->mutex);
        if (!d->thread.joinable() || d->closeAsked) {
            if (started)
                started(closedError(), std::nullopt);
            return;
        }
        d->commands.push_back(StartWriting{path, std::move(audio), std::move(started)});
    }
    d->wake.notify_all();
}

void CaptureSession::stopWriting(WritingFinished finished) {
    {
        std::lock_guard lock(d->mutex);
        if (!d->thread.joinable() || d->closeAsked) {
            if (finished)
                finished(closedError(), {});
            return;
        }
        d->commands.push_back(StopWriting{std::move(finished)});
    }
    d->wake.notify_all();
}

void CaptureSession::close() {
    {
        std::lock_guard lock(d->mutex);
        if (d->closeAsked)
            return;
        d->closeAsked = true;
        d->commands.push_back(Close{});
    }
    d->wake.notify_all();
}

bool CaptureSession::isOpen() const {
    return d->open;
}

bool CaptureSession::isWriting() const {
    return d->writing;
}

// ---- capture thread ----

bool CaptureSession::Impl::openInput(const CaptureInput& video) {
    CaptureOpenResult opened = openCaptureInput(video, &Impl::interrupted, this);
    if (opened.error) {
        inputError = opened.error;
        return false;
    }
    input.reset(opened.context);
    const AVCodec* codec = nullptr;
    videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (videoIndex < 0 || !codec) {
        inputError = sessionError(3, QStringLiteral("The input \"%1\" has no pictures").arg(video.url));
        return false;
    }
    AVStream* stream = input->streams[videoIndex];
    decoder.reset(avcodec_alloc_context3(codec));
    int status = decoder ? avcodec_parameters_to_context(decoder.get(), stream->codecpar) : AVERROR(ENOMEM);
    if (status >= 0)
        status = avcodec_open2(decoder.get(), codec, nullptr);
    if (status < 0) {
        inputError = ffmpegError(status, QStringLiteral("Cannot decode the capture input"));
        return false;
    }
    deviceClock = video.format != QLatin1String("lavfi");
    AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    format.size = QSize(stream->codecpar->width, stream->codecpar->height);
    format.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
    return true;
}

void CaptureSession::Impl::run(CaptureInput video, Opened opened) {
    const bool ok = openInput(video);
    open = ok;
    if (opened)
        opened(ok ? std::nullopt : inputError, format);

    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    bool closing = false;
    while (!closing) {
        std::deque<Command> pending;
        {
            std::unique_lock lock(mutex);
            // Without a working input there is nothing to read: wait for the next command.
            if (!open)
                wake.wait(lock, [this] { return !commands.empty(); });
            pending.swap(commands);
        }
        for (Command& command : pending) {
            if (std::holds_alternative<Close>(command))
                closing = true;
            else
                handle(command);
        }
        if (closing || abort)
            break;
        if (open)
            readOne(packet.get(), frame.get());
    }
    if (writer) {
        if (abort)
            abandonWriting();
        else
            finishWriting();
    }
    // Commands given after the close are answered so that none is left without its reply.
    std::deque<Command> rest;
    {
        std::lock_guard lock(mutex);
        rest.swap(commands);
    }
    for (Command& command : rest) {
        if (auto* start = std::get_if<StartWriting>(&command); start && start->started)
            start->started(closedError(), std::nullopt);
        if (auto* stop = std::get_if<StopWriting>(&command); stop && stop->finished)
            stop->finished(closedError(), {});
    }
    open = false;
    writing = false;
    input.reset();
}

void CaptureSession::Impl::handle(Command& command) {
    if (auto* start = std::get_if<StartWriting>(&command)) {
        std::optional<AppError> audioProblem;
        std::optional<AppError> error;
        if (writer)
            error = sessionError(4, QStringLiteral("A recording is already being written"));
        else if (!open)
            error = inputError ? *inputError : closedError();
        else
            error = beginWriting(*start, audioProblem);
        // A movie that began answers with its first picture.
        if (error && start->started)
            start->started(error, audioProblem);
        return;
    }
    if (auto* stop = std::get_if<StopWriting>(&command)) {
        std::optional<AppError> error;
        QString path;
        if (writer) {
            path = writer->path;
            error = finishWriting();
        } else if (endedResult) {
            error = endedResult->first;
            path = endedResult->second;
            endedResult.reset();
        } else {
            error = sessionError(5, QStringLiteral("No recording is being written"));
        }
        if (stop->finished)
            stop->finished(error, error ? QString() : path);
    }
}

void CaptureSession::Impl::readOne(AVPacket* packet, AVFrame* frame) {
    const int status = av_read_frame(input.get(), packet);
    if (status == AVERROR(EAGAIN)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    if (status < 0) {
        if (abort)
            return;
        // The device went away: keep what was recorded and answer the next stop with it.
        inputError = ffmpegError(status, QStringLiteral("The capture input stopped"));
        open = false;
        if (writer) {
            const QString path = writer->path;
            std::optional<AppError> error = finishWriting();
            endedResult = std::make_pair(error, error ? QString() : path);
        }
        return;
    }
    if (packet->stream_index == videoIndex && avcodec_send_packet(decoder.get(), packet) >= 0) {
        while (avcodec_receive_frame(decoder.get(), frame) >= 0) {
            onFrame(frame);
            av_frame_unref(frame);
        }
    }
    av_packet_unref(packet);
}

void CaptureSession::Impl::onFrame(AVFrame* frame) {
    if (frameRead)
        frameRead();
    const Clock::time_point now = Clock::now();
    if (preview && frame->width > 0 && frame->height > 0 &&
        now - lastPreview >= std::chrono::milliseconds(66)) {
        lastPreview = now;
        const int width = std::min(previewWidth, frame->width);
        const int height = std::max(1, int(int64_t(frame->height) * width / frame->width));
        previewScale.reset(sws_getCachedContext(previewScale.release(), frame->width, frame->height,
                                                AVPixelFormat(frame->format), width, height, AV_PIX_FMT_BGRA,
                                                SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (previewScale) {
            QImage image(width, height, QImage::Format_ARGB32);
            uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
            int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
            sws_scale(previewScale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
            preview(image);
        }
    }
    if (!writer)
        return;
    Writer& w = *writer;
    // Times in the movie are milliseconds from the arrival of its first picture; the sound
    // counts from the same moment. The following pictures are placed by the device's own clock
    // where it has one, else when they arrive.
    if (!w.hasStart.load(std::memory_order_relaxed)) {
        w.start = now;
        w.hasStart.store(true, std::memory_order_release);
    }
    const int64_t devicePts = frame->best_effort_timestamp;
    int64_t pts = std::chrono::duration_cast<std::chrono::milliseconds>(now - w.start).count();
    if (deviceClock && devicePts != AV_NOPTS_VALUE) {
        const int64_t micros = av_rescale_q(devicePts, input->streams[videoIndex]->time_base, {1, 1000000});
        if (!w.firstDeviceMicros)
            w.firstDeviceMicros = micros;
        pts = (micros - *w.firstDeviceMicros) / 1000;
    }
    if (pts <= w.lastPts)
        return;
    w.scale.reset(sws_getCachedContext(w.scale.release(), frame->width, frame->height,
                                       AVPixelFormat(frame->format), w.video->width, w.video->height,
                                       w.video->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!w.scale || av_frame_make_writable(w.yuv.get()) < 0)
        return;
    sws_scale(w.scale.get(), frame->data, frame->linesize, 0, frame->height, w.yuv->data, w.yuv->linesize);
    w.yuv->pts = pts;
    w.lastPts = pts;
    if (avcodec_send_frame(w.video.get(), w.yuv.get()) < 0)
        return;
    ++w.frames;
    answerStarted(w, std::nullopt);
    AvPacketPtr out(av_packet_alloc());
    while (avcodec_receive_packet(w.video.get(), out.get()) >= 0)
        writePacket(w, out.get(), w.video.get(), w.videoStream);
}

void CaptureSession::Impl::answerStarted(Writer& w, const std::optional<AppError>& error) {
    if (!w.started)
        return;
    const WritingStarted started = std::move(w.started);
    w.started = nullptr;
    started(error, w.audioProblem);
}

void CaptureSession::Impl::writePacket(Writer& w, AVPacket* packet, AVCodecContext* encoder,
                                       AVStream* stream) {
    // Each picture lasts one frame, the last one too (the movie ends a frame after it).
    if (encoder == w.video.get())
        packet->duration = w.frameMillis;
    av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
    packet->stream_index = stream->index;
    std::lock_guard lock(w.muxMutex);
    const int status = av_interleaved_write_frame(w.output.get(), packet);
    if (status < 0 && !w.muxError)
        w.muxError = ffmpegError(status, QStringLiteral("Writing the recording"));
}

void CaptureSession::Impl::drain(Writer& w, AVCodecContext* encoder, AVStream* stream) {
    avcodec_send_frame(encoder, nullptr);
    AvPacketPtr out(av_packet_alloc());
    while (avcodec_receive_packet(encoder, out.get()) >= 0)
        writePacket(w, out.get(), encoder, stream);
}

std::optional<AppError> CaptureSession::Impl::beginWriting(StartWriting& request,
                                                           std::optional<AppError>& audioProblem) {
    auto w = std::make_unique<Writer>();
    w->path = request.path;
    const QByteArray path = QFile::encodeName(request.path);
    AVFormatContext* output = nullptr;
    int status = avformat_alloc_output_context2(&output, nullptr, "mov", path.constData());
    if (status < 0 || !output)
        return ffmpegError(status, QStringLiteral("Cannot create the recording"));
    w->output.reset(output);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264)
        return sessionError(6, QStringLiteral("This FFmpeg has no H.264 encoder"));
    w->video.reset(avcodec_alloc_context3(h264));
    AVCodecContext* video = w->video.get();
    // 4:2:0 needs even sides; an odd screen loses its last row or column.
    video->width = std::max(2, format.size.width() & ~1);
    video->height = std::max(2, format.size.height() & ~1);
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = {1, 1000};
    const int fps = std::clamp(int(std::lround(format.frameRate)), 1, 240);
    video->framerate = {fps, 1};
    w->frameMillis = std::max<int64_t>(1, std::lround(1000.0 / fps));
    video->gop_size = fps * 2;
    video->max_b_frames = 0;
    if (w->output->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // Live capture has to keep up with the device.
    av_dict_set(&options, "preset", "veryfast", 0);
    status = avcodec_open2(video, h264, &options);
    av_dict_free(&options);
    if (status < 0)
        return ffmpegError(status, QStringLiteral("Cannot open the H.264 encoder"));
    w->videoStream = avformat_new_stream(w->output.get(), nullptr);
    if (!w->videoStream)
        return ffmpegError(AVERROR(ENOMEM), QStringLiteral("Cannot create the recording"));
    avcodec_parameters_from_context(w->videoStream->codecpar, video);
    w->videoStream->time_base = video->time_base;
    w->yuv.reset(av_frame_alloc());
    w->yuv->format = video->pix_fmt;
    w->yuv->width = video->width;
    w->yuv->height = video->height;
    if (av_frame_get_buffer(w->yuv.get(), 0) < 0)
        return ffmpegError(AVERROR(ENOMEM), QStringLiteral("Cannot create the recording"));

    if (request.audio) {
        audioProblem = openAudio(*w, *request.audio);
        if (audioProblem)
            w->audio.reset();
    }

    status = openLocalOutput(&w->output->pb, request.path);
    if (status < 0)
        return ffmpegError(status, QStringLiteral("Cannot create the recording"));
    status = avformat_write_header(w->output.get(), nullptr);
    if (status < 0) {
        w->output.reset();
        QFile::remove(request.path);
        return ffmpegError(status, QStringLiteral("Cannot start the recording"));
    }
    w->started = std::move(request.started);
    w->audioProblem = audioProblem;
    writer = std::move(w);
    writing = true;
    if (writer->audio) {
        Writer* target = writer.get();
        writer->audio->thread = std::thread([this, target] { readAudio(*target); });
    }
    return std::nullopt;
}

std::optional<AppError> CaptureSession::Impl::openAudio(Writer& w, const CaptureInput& input) {
    auto track = std::make_unique<AudioTrack>();
    track->abort = &abort;
    CaptureOpenResult opened = openCaptureInput(input, &AudioTrack::interrupted, track.get());
    if (opened.error)
        return opened.error;
    track->input.reset(opened.context);
    const AVCodec* codec = nullptr;
    track->streamIndex = av_find_best_stream(track->input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (track->streamIndex < 0 || !codec)
        return sessionError(7, QStringLiteral("The input \"%1\" has no sound").arg(input.url));
    track->decoder.reset(avcodec_alloc_context3(codec));
    int status = avcodec_parameters_to_context(track->decoder.get(),
                                               track->input->streams[track->streamIndex]->codecpar);
    if (status >= 0)
        status = avcodec_open2(track->decoder.get(), codec, nullptr);
    if (status < 0)
        return ffmpegError(status, QStringLiteral("Cannot decode the sound input"));

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        return sessionError(8, QStringLiteral("This FFmpeg has no AAC encoder"));
    track->encoder.reset(avcodec_alloc_context3(aac));
    AVCodecContext* encoder = track->encoder.get();
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = track->decoder->sample_rate > 0 ? track->decoder->sample_rate : 48000;
    const int channels = std::clamp(track->decoder->ch_layout.nb_channels, 1, 2);
    av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->bit_rate = 128000;
    encoder->time_base = {1, encoder->sample_rate};
    if (w.output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    status = avcodec_open2(encoder, aac, nullptr);
    if (status < 0)
        return ffmpegError(status, QStringLiteral("Cannot open the AAC encoder"));
    SwrContext* resample = nullptr;
    status = swr_alloc_set_opts2(&resample, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                 &track->decoder->ch_layout, track->decoder->sample_fmt,
                                 track->decoder->sample_rate, 0, nullptr);
    track->resample.reset(resample);
    if (status >= 0)
        status = swr_init(resample);
    if (status < 0)
        return ffmpegError(status, QStringLiteral("Cannot convert the sound input"));
    track->fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, channels, encoder->sample_rate));
    track->stream = avformat_new_stream(w.output.get(), nullptr);
    if (!track->fifo || !track->stream)
        return ffmpegError(AVERROR(ENOMEM), QStringLiteral("Cannot add sound to the recording"));
    avcodec_parameters_from_context(track->stream->codecpar, encoder);
    track->stream->time_base = encoder->time_base;
    w.audio = std::move(track);
    return std::nullopt;
}

void CaptureSession::Impl::readAudio(Writer& w) {
    AudioTrack& a = *w.audio;
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    AvFramePtr converted(av_frame_alloc());
    while (!a.stop && !abort) {
        const int status = av_read_frame(a.input.get(), packet.get());
        if (status == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (status < 0)
            break; // the sound input ended; the pictures go on
        if (packet->stream_index == a.streamIndex &&
            avcodec_send_packet(a.decoder.get(), packet.get()) >= 0) {
            while (avcodec_receive_frame(a.decoder.get(), frame.get()) >= 0) {
                // Sound heard before the first picture is no part of the movie.
                if (!w.hasStart.load(std::memory_order_acquire)) {
                    av_frame_unref(frame.get());
                    continue;
                }
                // Sound is placed where it was heard relative to the first picture: it ends when
                // it arrived. A part heard before the first picture is cut and a late start is
                // preceded by silence; later, an input whose count of samples runs ahead of the
                // clock or falls behind it (it delivers in bursts, or its clock drifts) is brought
                // back in step the same way, so that sound and picture never drift apart.
                const auto since =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - w.start);
                const int64_t rate = a.encoder->sample_rate;
                const int64_t heard = av_rescale(frame->nb_samples, rate, std::max(1, frame->sample_rate));
                const int64_t expected = av_rescale(since.count(), rate, 1000000) - heard;
                const int64_t next = a.nextPts ? *a.nextPts + av_audio_fifo_size(a.fifo.get()) : 0;
                // Sound arrives after it was heard, never before: one that comes earlier than its
                // place shows that the place was too late, and moves it (from the first sound on,
                // the least delayed arrival sets the place). One that comes later is only waited
                // for, unless it falls a whole 40 ms behind (a gap, or a slow clock).
                const int64_t early = a.nextPts ? rate * 2 / 1000 : 0;
                const int64_t late = a.nextPts ? rate * 40 / 1000 : 0;
                int64_t skip = 0;
                if (expected - next > late)
                    writeSilence(a, expected - next);
                else if (next - expected > early)
                    skip = next - expected;
                a.nextPts = a.nextPts.value_or(0);
                const int capacity = swr_get_out_samples(a.resample.get(), frame->nb_samples);
                av_frame_unref(converted.get());
                converted->format = a.encoder->sample_fmt;
                converted->sample_rate = a.encoder->sample_rate;
                av_channel_layout_copy(&converted->ch_layout, &a.encoder->ch_layout);
                converted->nb_samples = std::max(capacity, 1);
                if (av_frame_get_buffer(converted.get(), 0) >= 0) {
                    const int n =
                        swr_convert(a.resample.get(), converted->data, converted->nb_samples,
                                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                    // The samples already covered are left out (the sound is planar).
                    if (n > skip) {
                        void* planes[AV_NUM_DATA_POINTERS] = {};
                        const int bytes = av_get_bytes_per_sample(AVSampleFormat(converted->format));
                        for (int c = 0; c < converted->ch_layout.nb_channels && c < AV_NUM_DATA_POINTERS; ++c)
                            planes[c] = converted->data[c] + skip * bytes;
                        av_audio_fifo_write(a.fifo.get(), planes, int(n - skip));
                    }
                }
                av_frame_unref(frame.get());
                // Once the movie is stopping, what came is kept for the end, which cuts it at
                // the last picture (an input that hands over seconds at once delivers past it).
                if (!a.stop)
                    encodeAudio(w);
            }
        }
        av_packet_unref(packet.get());
    }
}

void CaptureSession::Impl::encodeAudio(Writer& w, std::optional<int64_t> endSamples) {
    AudioTrack& a = *w.audio;
    const bool flush = endSamples.has_value();
    if (flush) {
        // No sound came at all: the movie's sound is silence.
        if (!a.nextPts)
            a.nextPts = 0;
        const int64_t have = *a.nextPts + av_audio_fifo_size(a.fifo.get());
        if (have < *endSamples)
            writeSilence(a, *endSamples - have);
    }
    if (!a.nextPts)
        return;
    const int frameSize = a.encoder->frame_size > 0 ? a.encoder->frame_size : 1024;
    AvPacketPtr out(av_packet_alloc());
    for (;;) {
        int n = std::min(frameSize, av_audio_fifo_size(a.fifo.get()));
        if (flush)
            n = int(std::clamp<int64_t>(*endSamples - *a.nextPts, 0, n));
        else if (n < frameSize)
            break;
        if (n <= 0)
            break;
        AvFramePtr frame(av_frame_alloc());
        frame->format = a.encoder->sample_fmt;
        frame->sample_rate = a.encoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &a.encoder->ch_layout);
        frame->nb_samples = n;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return;
        av_audio_fifo_read(a.fifo.get(), reinterpret_cast<void**>(frame->data), n);
        frame->pts = *a.nextPts;
        *a.nextPts += n;
        if (avcodec_send_frame(a.encoder.get(), frame.get()) < 0)
            return;
        while (avcodec_receive_packet(a.encoder.get(), out.get()) >= 0)
            writePacket(w, out.get(), a.encoder.get(), a.stream);
    }
}

std::optional<AppError> CaptureSession::Impl::finishWriting() {
    Writer& w = *writer;
    if (w.audio) {
        w.audio->stop = true;
        if (w.audio->thread.joinable())
            w.audio->thread.join();
        // The sound ends with the last picture.
        if (w.frames > 0) {
            encodeAudio(w, av_rescale(w.lastPts + w.frameMillis, w.audio->encoder->sample_rate, 1000));
            drain(w, w.audio->encoder.get(), w.audio->stream);
        }
    }
    drain(w, w.video.get(), w.videoStream);
    std::optional<AppError> error = w.muxError;
    int status = av_write_trailer(w.output.get());
    if (status < 0 && !error)
        error = ffmpegError(status, QStringLiteral("Finishing the recording"));
    if (w.frames == 0)
        error = sessionError(9, QStringLiteral("No picture was captured before the recording stopped"));
    answerStarted(w, error);
    status = avio_closep(&w.output->pb);
    if (status < 0 && !error)
        error = ffmpegError(status, QStringLiteral("Closing the recording"));
    const QString path = w.path;
    writer.reset();
    writing = false;
    // A movie that could not be finished is no movie: nothing half-written is left behind.
    if (error)
        QFile::remove(path);
    return error;
}

void CaptureSession::Impl::abandonWriting() {
    answerStarted(*writer, closedError());
    if (writer->audio) {
        writer->audio->stop = true;
        if (writer->audio->thread.joinable())
            writer->audio->thread.join();
    }
    const QString path = writer->path;
    writer.reset();
    writing = false;
    QFile::remove(path);
}

} // namespace tavrello
