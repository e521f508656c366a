#include "recording/CaptureSession.h"

#include "document/AvPointers.h"
#include "recording/MovieWriter.h"
#include "recording/PictureClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace tavrello {

namespace {

using Clock = std::chrono::steady_clock;

AppError sessionError(int code, const QString& message) {
    return {QStringLiteral("CaptureSession"), code, message};
}

int64_t microsOf(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

// The steady clock's reading less the wall clock's, both read now.
int64_t wallToSteadyMicros() {
    const auto wall = std::chrono::system_clock::now();
    const auto steady = Clock::now();
    return microsOf(steady) -
           std::chrono::duration_cast<std::chrono::microseconds>(wall.time_since_epoch()).count();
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
    // When the stop was asked for: the movie ends with the last picture taken before.
    std::chrono::steady_clock::time_point asked;
};
struct Close {};
using Command = std::variant<StartWriting, StopWriting, Close>;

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
    SoundLost soundLost;
    std::thread thread;

    // Capture thread only.
    AvInputPtr input;
    // Pictures handed over in place of an input (set before the thread starts).
    std::shared_ptr<PictureSource> source;
    AVRational inputTimeBase{1, 1000000};
    int sourcePixelFormat = -1;
    int videoIndex = -1;
    AvCodecContextPtr decoder;
    Format format;
    // Whether the input stamps its frames by a clock of its own: a camera's driver with the
    // time each was taken, a generated source with the moment in its own timeline it stands
    // for (when it is held up, its frames come late, then in a burst, but keep their stamps).
    // The screen input's frames are placed when they arrive: it stamps a frame when it asks the
    // X server for it, which may answer much later (while it draws) with the picture it has
    // then, just before the frame arrives.
    bool deviceClock = true;
    // Where each picture's stamp puts it on the steady clock.
    PictureClock pictureClock;
    std::optional<AppError> inputError;
    SwsContextPtr previewScale;
    Clock::time_point lastPreview{};

    // The movie being written, with the answer its first picture gives (capture thread).
    struct Writer {
        std::unique_ptr<MovieWriter> movie;
        WritingStarted started;
        std::optional<AppError> audioProblem;
        // When the movie (and its sound input) was ready: it begins with the first picture
        // captured after, not with one the input held while the movie was being set up.
        Clock::time_point ready;
    };
    std::unique_ptr<Writer> writer;
    // The result of a movie that ended on its own (its input failed), for the next stop.
    std::optional<std::pair<std::optional<AppError>, QString>> endedResult;

    void run(CaptureInput video, Opened opened);
    bool openInput(const CaptureInput& video);
    void handle(Command& command);
    void readOne(AVPacket* packet, AVFrame* frame);
    void readPicture();
    void inputStopped(const AppError& error);
    void onFrame(AVFrame* frame);
    std::optional<AppError> beginWriting(StartWriting& request, std::optional<AppError>& audioProblem);
    // end: when the take was stopped (its movie lasts until then), if it was.
    std::optional<AppError> finishWriting(std::optional<Clock::time_point> end = std::nullopt);
    void abandonWriting();
    // When the movie being written was asked to stop (a stop still waiting for its turn).
    std::optional<Clock::time_point> stopAsked();
    // When the picture source ended, if it did.
    std::optional<Clock::time_point> sourceEnd() const;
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

void CaptureSession::setSoundLost(SoundLost soundLost) {
    d->soundLost = std::move(soundLost);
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

void CaptureSession::open(std::shared_ptr<PictureSource> source, Opened opened) {
    if (!d->thread.joinable())
        d->source = std::move(source);
    open(CaptureInput{}, std::move(opened));
}

void CaptureSession::startWriting(const QString& path, std::optional<CaptureInput> audio,
                                  WritingStarted started) {
    {
        std::lock_guard lock(d->mutex);
        if (!d->thread.joinable() || d->closeAsked) {
            if (started)
                started(closedError(), std::nullopt, Clock::now());
            return;
        }
        d->commands.push_back(StartWriting{path, std::move(audio), std::move(started)});
    }
    d->wake.notify_all();
}

Clock::time_point CaptureSession::stopWriting(WritingFinished finished) {
    Clock::time_point at;
    {
        std::lock_guard lock(d->mutex);
        // Under the lock the capture thread takes to look for a stop: a picture it let in before
        // was captured before this.
        at = Clock::now();
        if (!d->thread.joinable() || d->closeAsked) {
            if (finished)
                finished(closedError(), {});
            return at;
        }
        d->commands.push_back(StopWriting{std::move(finished), at});
    }
    d->wake.notify_all();
    return at;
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
    if (source) {
        // The desktop asks nothing more by then, but its stream still has to be linked: a few
        // seconds, after which the start says that no picture came.
        inputError =
            source->waitForFirst(format.size, format.frameRate, sourcePixelFormat, std::chrono::seconds(5));
        deviceClock = true;
        inputTimeBase = {1, 1000000};
        pictureClock.reset();
        return !inputError;
    }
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
    deviceClock = video.format != QLatin1String("x11grab");
    inputTimeBase = stream->time_base;
    pictureClock.reset();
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
        if (open && source)
            readPicture();
        else if (open)
            readOne(packet.get(), frame.get());
        if (writer)
            for (const MovieWriter::SoundLoss& loss : writer->movie->takeSoundLosses())
                if (soundLost)
                    soundLost(loss);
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
            start->started(closedError(), std::nullopt, Clock::now());
        if (auto* stop = std::get_if<StopWriting>(&command); stop && stop->finished)
            stop->finished(closedError(), {});
    }
    open = false;
    writing = false;
    input.reset();
    source.reset();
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
            start->started(error, audioProblem, Clock::now());
        return;
    }
    if (auto* stop = std::get_if<StopWriting>(&command)) {
        std::optional<AppError> error;
        QString path;
        if (writer) {
            path = writer->movie->path();
            // A source that hands its pictures over itself may be owed some up to the stop
            // (this thread was held up): they go in first, so the movie lasts until the stop.
            // A source that ended before the stop ends the take where it ended (the time shown
            // stops there).
            const Clock::time_point end = std::min(stop->asked, sourceEnd().value_or(stop->asked));
            PictureSource::Picture picture;
            while (source && source->owed(picture, microsOf(end))) {
                picture.frame->best_effort_timestamp = picture.capturedMicros;
                onFrame(picture.frame.get());
            }
            error = finishWriting(end);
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
        if (!abort)
            inputStopped(ffmpegError(status, QStringLiteral("The capture input stopped")));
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

void CaptureSession::Impl::inputStopped(const AppError& error) {
    // The device went away: keep what was recorded and answer the next stop with it.
    inputError = error;
    open = false;
    if (writer) {
        const QString path = writer->movie->path();
        std::optional<AppError> finished = finishWriting(sourceEnd());
        endedResult = std::make_pair(finished, finished ? QString() : path);
    }
}

void CaptureSession::Impl::readPicture() {
    PictureSource::Picture picture;
    // Short waits, so that commands are taken up while the source is still.
    switch (source->next(picture, std::chrono::milliseconds(10))) {
    case PictureSource::Next::picture:
        picture.frame->best_effort_timestamp = picture.capturedMicros;
        onFrame(picture.frame.get());
        return;
    case PictureSource::Next::none:
        return;
    case PictureSource::Next::ended:
        if (!abort)
            inputStopped(
                source->error().value_or(sessionError(10, QStringLiteral("The screen stream ended"))));
        return;
    }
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
    // A picture's capture time: by the input's own clock where it has one, else its arrival.
    Clock::time_point captured = now;
    const int64_t stamp = frame->best_effort_timestamp;
    if (deviceClock && stamp != AV_NOPTS_VALUE) {
        const int64_t micros = av_rescale_q(stamp, inputTimeBase, {1, 1000000});
        captured = Clock::time_point(std::chrono::microseconds(
            pictureClock.capturedMicros(micros, microsOf(now), wallToSteadyMicros())));
    }
    if (!writer)
        return;
    Writer& w = *writer;
    if (w.movie->pictures() == 0 && captured < w.ready)
        return;
    // A picture taken after Stop was asked for is no part of the movie.
    if (const std::optional<Clock::time_point> stop = stopAsked(); stop && captured > *stop)
        return;
    if (w.movie->addPicture(frame, captured))
        answerStarted(w, std::nullopt);
}

std::optional<Clock::time_point> CaptureSession::Impl::sourceEnd() const {
    const std::optional<int64_t> micros = source ? source->endedMicros() : std::nullopt;
    return micros ? std::optional(Clock::time_point(std::chrono::microseconds(*micros))) : std::nullopt;
}

std::optional<Clock::time_point> CaptureSession::Impl::stopAsked() {
    std::lock_guard lock(mutex);
    for (const Command& command : commands)
        if (const auto* stop = std::get_if<StopWriting>(&command))
            return stop->asked;
    return std::nullopt;
}

void CaptureSession::Impl::answerStarted(Writer& w, const std::optional<AppError>& error) {
    if (!w.started)
        return;
    const WritingStarted started = std::move(w.started);
    w.started = nullptr;
    started(error, w.audioProblem, w.movie->start().value_or(Clock::now()));
}

std::optional<AppError> CaptureSession::Impl::beginWriting(StartWriting& request,
                                                           std::optional<AppError>& audioProblem) {
    MovieWriter::PictureFormat picture;
    picture.width = format.size.width();
    picture.height = format.size.height();
    picture.pixelFormat = decoder ? decoder->pix_fmt : sourcePixelFormat;
    picture.frameRate = format.frameRate;
    std::optional<AppError> error;
    std::unique_ptr<MovieWriter> movie =
        MovieWriter::create(request.path, picture, request.audio, error, audioProblem, &abort);
    if (!movie)
        return error;
    auto w = std::make_unique<Writer>();
    w->movie = std::move(movie);
    w->started = std::move(request.started);
    w->audioProblem = audioProblem;
    w->ready = Clock::now();
    writer = std::move(w);
    writing = true;
    return std::nullopt;
}

std::optional<AppError> CaptureSession::Impl::finishWriting(std::optional<Clock::time_point> end) {
    std::optional<AppError> error = writer->movie->finish(end);
    answerStarted(*writer, error);
    writer.reset();
    writing = false;
    return error;
}

void CaptureSession::Impl::abandonWriting() {
    answerStarted(*writer, closedError());
    writer->movie->abandon();
    writer.reset();
    writing = false;
}

} // namespace tavrello
