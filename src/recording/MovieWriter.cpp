#include "recording/MovieWriter.h"

#include "document/AvPointers.h"
#include "recording/SoundSourceWatch.h"
#include "recording/TakeFiles.h"

#include <QFile>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>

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

AppError writerError(int code, const QString& message) {
    return {QStringLiteral("CaptureSession"), code, message};
}

// A sound server's input, with the name the server gives its stream.
CaptureInput namedSoundInput(CaptureInput input, const QString& stream) {
    if (input.format == QLatin1String("pulse"))
        input.options.append({QStringLiteral("stream_name"), stream});
    return input;
}

// A break in the sound input this long (no samples for it) is a real interruption, filled
// with silence; anything shorter is late delivery, made up for by the rate correction.
constexpr double interruptionSeconds = 0.1;
// A delivery that comes an interruption later than the input's usual delay starts a break only
// if the sound after it keeps that delay, coming in no faster than it is heard, for this long,
// and for at least the input's own rhythm (the longest wait between its deliveries lately): a
// reader that was held up, or an input that hands its sound over in bursts (a loaded sound
// server, Bluetooth, USB, a large PipeWire quantum), brings the time's samples all at once,
// and then the delay falls back. Until that is known, nothing from the break on is encoded, so
// that the silence can go where the input stopped rather than after the sound that came once
// it was back.
constexpr double breakCheckSeconds = 0.15;
constexpr double breakCheckLongestSeconds = 1.0;
// The longest rhythm of deliveries waited for (an input that says nothing for longer stopped).
constexpr double longestRhythmSeconds = 3.0;
// Sound on either side of a silence put in is faded over this long, so the joins do not click
// more than the break itself; this much sound is kept back from the encoder for it.
constexpr double joinFadeSeconds = 0.004;
// The rate correction is decided anew after every half second of sound that came in four
// deliveries at least (or a second of it, from an input that delivers in bursts), from the
// least delayed arrival among them (arrivals are only ever late, never early, so the least
// delayed one shows the input's clock best; one late delivery alone says nothing), and reaches
// at most 4 % either way. Over the take's first seconds it is decided
// every fifth of a second, so that the input's clock is known before its drift can be heard.
constexpr double correctionWindowSeconds = 0.5;
constexpr double firstWindowSeconds = 0.2;
constexpr double firstWindowsSeconds = 2.0;
constexpr int minWindowArrivals = 4;
constexpr double maxCorrection = 0.04;
// Sound kept from before the first picture, to start the movie's sound exactly at its time 0.
constexpr double preRollSeconds = 1.0;
// How long a picture may wait to be encoded: a picture that comes while the encoder is further
// behind is left out.
constexpr auto maxQueuedWait = std::chrono::milliseconds(500);
// How long the end waits for the sound of the last picture to arrive.
constexpr auto endWait = std::chrono::milliseconds(300);

} // namespace

// The sound half of a movie. Placement: "stream" positions count the samples produced from
// the input since its first sound (after resampling, at the encoder's rate); the stream
// position heard at a steady-clock time t is (t - anchor) × rate, kept true by the rate
// correction. The movie's sample 0 is the stream position of the first picture's time.
struct SoundTrack {
    std::atomic<bool> stop{false};
    const std::atomic<bool>* abort = nullptr;
    AvInputPtr input;
    int streamIndex = -1;
    AvCodecContextPtr decoder;
    AvCodecContextPtr encoder;
    AVStream* stream = nullptr;
    SwrContextPtr resample;
    AvAudioFifoPtr fifo;
    std::thread thread;
    // The sound server's microphone being read, watched for going away (a "pulse" input).
    std::unique_ptr<SoundSourceWatch> watch;
    // What the sound server calls the take's stream: its own, so that the watch finds it.
    QString streamName =
        QStringLiteral("Tavrello take %1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
    bool gaveSound = false; // the input read now gave sound since it was opened
    bool replaced = false;  // it was opened in place of one that went away, and gave no sound yet

    // Sound thread, then finish() once it has ended.
    int rate = 48000;
    std::optional<MovieWriter::Clock::time_point> anchor;
    int64_t produced = 0; // stream position after the last sample produced
    bool aligned = false; // the fifo's first sample is the next movie sample to encode
    int64_t cut = 0;      // samples still to leave out before the movie's start
    int64_t encoded = 0;  // movie position of the next sample to encode
    int64_t windowStart = 0;
    std::optional<int64_t> windowLag;
    int windowArrivals = 0;
    // From the delivery that ended the last window on (or this window's first, after a fresh
    // start): the time over which this window's sound came.
    std::optional<MovieWriter::Clock::time_point> windowFirstArrival;
    MovieWriter::Clock::time_point windowOwnFirstArrival; // this window's first delivery
    MovieWriter::Clock::time_point windowLastArrival;
    int64_t alignedAt = 0;              // stream position where the movie's sound began
    std::optional<int64_t> previousLag; // the last window's, when the correction ran through it
    int estimates = 0;                  // of the input's clock, so far
    double drift = 0;                   // samples a second the input's clock falls behind, as estimated
    double correction = 0;              // samples a second the resampler adds now
    int64_t usualLag = 0;               // the least lag of the last window: the input's usual delay
    MovieWriter::Clock::time_point usualArrival; // when the delivery that showed it came
    MovieWriter::Clock::time_point windowLeastArrival;
    double correctionSpan = 1.0; // seconds the correction set last runs for
    std::optional<MovieWriter::Clock::time_point> lastArrival;
    double windowLongestGap = 0; // the longest wait between deliveries in this window
    double lastWindowLongestGap = 0;
    // A delivery that came an interruption late, while it is not yet known whether the input
    // stopped there or only its reader was held up.
    struct Break {
        int64_t at = 0;       // movie position where the sound that came late begins
        int64_t usual = 0;    // the usual lag before it
        int64_t lag = 0;      // the least lag since
        int64_t produced = 0; // stream position at the end of that delivery
        MovieWriter::Clock::time_point arrived;
        int64_t allowance = 0; // the growth of the delay a drifting clock may explain
        double gap = 0;        // the wait before that delivery
    };
    std::optional<Break> pendingBreak;
    AvFramePtr converted{av_frame_alloc()};

    // Shared with finish(): how far the movie's sound has come (movie samples).
    std::mutex reachedMutex;
    std::condition_variable reachedChanged;
    int64_t reached = 0;
    bool breakPending = false;
    bool ended = false;
    double rhythm = 0; // the input's rhythm, seconds (see rhythmSeconds)

    // The longest wait between deliveries over the last window and this one, as far as they
    // were deliveries of sound that was late rather than after a stop.
    double rhythmSeconds() const {
        return std::min(std::max(windowLongestGap, lastWindowLongestGap), longestRhythmSeconds);
    }

    static int interrupted(void* opaque) {
        auto* track = static_cast<SoundTrack*>(opaque);
        return track->stop.load() || (track->abort && track->abort->load()) ? 1 : 0;
    }
};

struct MovieWriter::Impl {
    QString path;
    // Held while the take is written and finished (and then, by holdTake, until it is moved into
    // its place): the next start of the application leaves a take a running process holds alone.
    std::unique_ptr<TakeLock> lock;
    AvOutputPtr output;
    AvCodecContextPtr video;
    AVStream* videoStream = nullptr;
    SwsContextPtr scale;
    AvFramePtr yuv;
    // Whether yuv holds a picture given to the encoder (the last one).
    bool encoded = false;
    int64_t frameMillis = 33;
    std::unique_ptr<SoundTrack> sound;
    // Sound inputs that went away, until the capture thread takes them.
    std::mutex lossMutex;
    std::vector<SoundLoss> losses;
    std::atomic<bool> lost{false};
    std::mutex muxMutex;
    std::optional<AppError> muxError;

    // Capture thread.
    std::optional<Clock::time_point> start;
    std::atomic<bool> hasStart{false};
    int64_t lastPts = -1;
    std::atomic<int64_t> pictures{0};
    // The time in the movie of the last picture taken: sound is encoded no further until the
    // end, which may cut it there.
    std::atomic<int64_t> lastPictureMillis{0};

    // The pictures waiting to be encoded, with their times in the movie.
    struct Queued {
        AvFramePtr frame;
        int64_t pts = 0; // milliseconds
        Clock::time_point since;
    };
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<Queued> queue;
    bool closing = false;
    std::thread encoder;

    void encodePictures();
    void encodePicture(AVFrame* frame, int64_t pts);
    void repeatLastPicture(int64_t pts);
    // Gives the picture in yuv to the encoder at pts and writes what it hands back; false when
    // the encoder refused it.
    bool encodeYuv(int64_t pts);
    void writePacket(AVPacket* packet, AVCodecContext* codec, AVStream* stream);
    void drain(AVCodecContext* codec, AVStream* stream);
    std::optional<AppError> openSound(const CaptureInput& input, const std::atomic<bool>* abort);
    void readSound();
    bool replaceSoundInput(SoundTrack& a);
    int64_t followReplacedInput(SoundTrack& a, int64_t lag);
    void placeSound(SoundTrack& a, const AVFrame* samples, Clock::time_point arrived);
    void appendSound(SoundTrack& a, uint8_t** planes, int n);
    void align(SoundTrack& a);
    void correctRate(SoundTrack& a);
    int64_t settleBreak(SoundTrack& a, Clock::time_point now, bool ending);
    void encodeSound(SoundTrack& a, std::optional<int64_t> end = std::nullopt);
    void stopSound();
};

MovieWriter::MovieWriter(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

MovieWriter::~MovieWriter() {
    if (d->encoder.joinable() || (d->sound && d->sound->thread.joinable()))
        abandon();
}

std::unique_ptr<MovieWriter> MovieWriter::create(const QString& path, const PictureFormat& format,
                                                 const std::optional<CaptureInput>& sound,
                                                 std::optional<AppError>& error,
                                                 std::optional<AppError>& soundProblem,
                                                 const std::atomic<bool>* abort) {
    auto w = std::make_unique<Impl>();
    w->path = path;
    // The lock the take's file was made with, when this process made it (claimTakeFile).
    w->lock = std::make_unique<TakeLock>(takeOverHold(path));
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    int status = avformat_alloc_output_context2(&output, nullptr, "mov", name.constData());
    if (status < 0 || !output) {
        error = ffmpegError(status, QStringLiteral("Cannot create the recording"));
        return nullptr;
    }
    w->output.reset(output);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264) {
        error = writerError(6, QStringLiteral("This FFmpeg has no H.264 encoder"));
        return nullptr;
    }
    w->video.reset(avcodec_alloc_context3(h264));
    AVCodecContext* video = w->video.get();
    // 4:2:0 needs even sides; an odd screen loses its last row or column.
    video->width = std::max(2, format.width & ~1);
    video->height = std::max(2, format.height & ~1);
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
    // Live capture has to keep up with the device. Each picture leaves the encoder as soon as
    // it is encoded (no look-ahead, no delay of threads working on several pictures): what the
    // encoder holds back is counted in pictures, and when pictures come seldom (a still or busy
    // desktop gives a few a second) that would be seconds that no fragment on the disk holds
    // when the process is cut short.
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    status = avcodec_open2(video, h264, &options);
    av_dict_free(&options);
    if (status < 0) {
        error = ffmpegError(status, QStringLiteral("Cannot open the H.264 encoder"));
        return nullptr;
    }
    w->videoStream = avformat_new_stream(w->output.get(), nullptr);
    w->yuv.reset(av_frame_alloc());
    if (!w->videoStream || !w->yuv) {
        error = ffmpegError(AVERROR(ENOMEM), QStringLiteral("Cannot create the recording"));
        return nullptr;
    }
    avcodec_parameters_from_context(w->videoStream->codecpar, video);
    w->videoStream->time_base = video->time_base;
    w->yuv->format = video->pix_fmt;
    w->yuv->width = video->width;
    w->yuv->height = video->height;
    if (av_frame_get_buffer(w->yuv.get(), 0) < 0) {
        error = ffmpegError(AVERROR(ENOMEM), QStringLiteral("Cannot create the recording"));
        return nullptr;
    }
    // The scaler is ready before the first picture, so that its capture keeps its rhythm.
    if (format.pixelFormat >= 0 && format.width > 0 && format.height > 0)
        w->scale.reset(sws_getContext(format.width, format.height, AVPixelFormat(format.pixelFormat),
                                      video->width, video->height, video->pix_fmt, SWS_BILINEAR, nullptr,
                                      nullptr, nullptr));

    if (sound) {
        soundProblem = w->openSound(*sound, abort);
        if (soundProblem)
            w->sound.reset();
    }

    status = openLocalOutput(&w->output->pb, path);
    if (status < 0) {
        error = ffmpegError(status, QStringLiteral("Cannot create the recording"));
        return nullptr;
    }
    if (!w->lock->held())
        w->lock = std::make_unique<TakeLock>(path);
    // A packet goes into the file only once the other track has one after it: at each fragment's
    // end the muxer then knows where every track's next sample begins. Left to write a track
    // ahead of the other (by default after 10 s, as when the sound runs ahead of pictures that
    // come seldom and leave the encoder late), it ends a track by its last packet's own length
    // and moves the next fragment's first picture to that end.
    w->output->max_interleave_delta = 0;
    AVDictionary* muxing = nullptr;
    setTakeWritingOptions(&muxing);
    status = avformat_write_header(w->output.get(), &muxing);
    av_dict_free(&muxing);
    if (status < 0) {
        w->output.reset();
        QFile::remove(path);
        error = ffmpegError(status, QStringLiteral("Cannot start the recording"));
        return nullptr;
    }
    Impl* impl = w.get();
    w->encoder = std::thread([impl] { impl->encodePictures(); });
    if (w->sound)
        w->sound->thread = std::thread([impl] { impl->readSound(); });
    return std::unique_ptr<MovieWriter>(new MovieWriter(std::move(w)));
}

const QString& MovieWriter::path() const {
    return d->path;
}

std::optional<MovieWriter::Clock::time_point> MovieWriter::start() const {
    return d->start;
}

int64_t MovieWriter::pictures() const {
    return d->pictures;
}

// ---- pictures ----

bool MovieWriter::addPicture(const AVFrame* frame, Clock::time_point captured) {
    Impl& w = *d;
    const int64_t pts =
        w.start ? std::chrono::duration_cast<std::chrono::milliseconds>(captured - *w.start).count() : 0;
    // A burst of pictures from a capture that fell behind shows one moment: the first is kept.
    if (w.start && pts - w.lastPts < (w.frameMillis + 1) / 2)
        return false;
    AvFramePtr copy(av_frame_clone(frame));
    if (!copy)
        return false;
    {
        std::lock_guard lock(w.queueMutex);
        // The queue is bounded by time, not by count: however seldom pictures come, the
        // pictures a crash could take with it are at most this much of the take.
        const Clock::time_point now = Clock::now();
        if (w.closing || (!w.queue.empty() && now - w.queue.front().since >= maxQueuedWait))
            return false;
        w.queue.push_back({std::move(copy), pts, now});
    }
    w.queueChanged.notify_one();
    if (!w.start) {
        w.start = captured;
        w.hasStart.store(true, std::memory_order_release);
    }
    w.lastPts = pts;
    w.lastPictureMillis.store(pts, std::memory_order_relaxed);
    ++w.pictures;
    return true;
}

void MovieWriter::Impl::encodePictures() {
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(queueMutex);
            queueChanged.wait(lock, [this] { return closing || !queue.empty(); });
            if (queue.empty())
                return;
            next = std::move(queue.front());
            queue.pop_front();
        }
        encodePicture(next.frame.get(), next.pts);
    }
}

void MovieWriter::Impl::encodePicture(AVFrame* frame, int64_t pts) {
    scale.reset(sws_getCachedContext(scale.release(), frame->width, frame->height,
                                     AVPixelFormat(frame->format), video->width, video->height,
                                     video->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale || av_frame_make_writable(yuv.get()) < 0)
        return;
    sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, yuv->data, yuv->linesize);
    encoded = encodeYuv(pts) || encoded;
}

void MovieWriter::Impl::repeatLastPicture(int64_t pts) {
    if (encoded && av_frame_make_writable(yuv.get()) >= 0)
        encodeYuv(pts);
}

bool MovieWriter::Impl::encodeYuv(int64_t pts) {
    yuv->pts = pts;
    if (avcodec_send_frame(video.get(), yuv.get()) < 0)
        return false;
    AvPacketPtr out(av_packet_alloc());
    while (avcodec_receive_packet(video.get(), out.get()) >= 0)
        writePacket(out.get(), video.get(), videoStream);
    return true;
}

void MovieWriter::Impl::writePacket(AVPacket* packet, AVCodecContext* codec, AVStream* stream) {
    // Each picture lasts one frame, the last one too (the movie ends a frame after it).
    if (codec == video.get())
        packet->duration = frameMillis;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    std::lock_guard lock(muxMutex);
    const int status = av_interleaved_write_frame(output.get(), packet);
    if (status < 0 && !muxError)
        muxError = ffmpegError(status, QStringLiteral("Writing the recording"));
}

void MovieWriter::Impl::drain(AVCodecContext* codec, AVStream* stream) {
    avcodec_send_frame(codec, nullptr);
    AvPacketPtr out(av_packet_alloc());
    while (avcodec_receive_packet(codec, out.get()) >= 0)
        writePacket(out.get(), codec, stream);
}

// ---- sound ----

std::optional<AppError> MovieWriter::Impl::openSound(const CaptureInput& input,
                                                     const std::atomic<bool>* abort) {
    auto track = std::make_unique<SoundTrack>();
    track->abort = abort;
    CaptureOpenResult opened =
        openCaptureInput(namedSoundInput(input, track->streamName), &SoundTrack::interrupted, track.get());
    if (opened.error)
        return opened.error;
    track->input.reset(opened.context);
    const AVCodec* codec = nullptr;
    track->streamIndex = av_find_best_stream(track->input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (track->streamIndex < 0 || !codec)
        return writerError(7, QStringLiteral("The input \"%1\" has no sound").arg(input.url));
    track->decoder.reset(avcodec_alloc_context3(codec));
    int status = avcodec_parameters_to_context(track->decoder.get(),
                                               track->input->streams[track->streamIndex]->codecpar);
    if (status >= 0)
        status = avcodec_open2(track->decoder.get(), codec, nullptr);
    if (status < 0)
        return ffmpegError(status, QStringLiteral("Cannot decode the sound input"));

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        return writerError(8, QStringLiteral("This FFmpeg has no AAC encoder"));
    track->encoder.reset(avcodec_alloc_context3(aac));
    AVCodecContext* encoder = track->encoder.get();
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = track->decoder->sample_rate > 0 ? track->decoder->sample_rate : 48000;
    const int channels = std::clamp(track->decoder->ch_layout.nb_channels, 1, 2);
    av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->bit_rate = 128000;
    encoder->time_base = {1, encoder->sample_rate};
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    status = avcodec_open2(encoder, aac, nullptr);
    if (status < 0)
        return ffmpegError(status, QStringLiteral("Cannot open the AAC encoder"));
    track->rate = encoder->sample_rate;
    SwrContext* resample = nullptr;
    status = swr_alloc_set_opts2(&resample, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                 &track->decoder->ch_layout, track->decoder->sample_fmt,
                                 track->decoder->sample_rate, 0, nullptr);
    track->resample.reset(resample);
    // Resampling even at equal rates: the drift of the input's clock is taken out by small
    // changes of the rate, which only the resampler can make.
    if (status >= 0)
        status = av_opt_set_int(resample, "flags", SWR_FLAG_RESAMPLE, 0);
    if (status >= 0)
        status = swr_init(resample);
    if (status < 0)
        return ffmpegError(status, QStringLiteral("Cannot convert the sound input"));
    track->fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, channels, encoder->sample_rate));
    track->stream = avformat_new_stream(output.get(), nullptr);
    if (!track->fifo || !track->stream || !track->converted)
        return ffmpegError(AVERROR(ENOMEM), QStringLiteral("Cannot add sound to the recording"));
    avcodec_parameters_from_context(track->stream->codecpar, encoder);
    track->stream->time_base = encoder->time_base;
    if (input.format == QLatin1String("pulse"))
        track->watch = SoundSourceWatch::start(input.url, track->streamName);
    sound = std::move(track);
    return std::nullopt;
}

void MovieWriter::Impl::readSound() {
    SoundTrack& a = *sound;
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    while (!a.stop && !(a.abort && a.abort->load())) {
        // The server moves the stream of a microphone that went away to another source, or ends
        // it: either way the take goes on with the default microphone, or in silence.
        if (a.watch && a.watch->gone()) {
            if (!replaceSoundInput(a))
                break;
            continue;
        }
        const int status = av_read_frame(a.input.get(), packet.get());
        if (status == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (status < 0) {
            if (a.stop || (a.abort && a.abort->load()) || !replaceSoundInput(a))
                break; // the sound input ended; the pictures go on
            continue;
        }
        if (packet->stream_index == a.streamIndex &&
            avcodec_send_packet(a.decoder.get(), packet.get()) >= 0) {
            while (avcodec_receive_frame(a.decoder.get(), frame.get()) >= 0) {
                a.gaveSound = true;
                placeSound(a, frame.get(), Clock::now());
                av_frame_unref(frame.get());
            }
        }
        av_packet_unref(packet.get());
    }
    std::lock_guard lock(a.reachedMutex);
    a.ended = true;
    a.reachedChanged.notify_all();
}

// The sound input went away (or ended): the default microphone is opened in its place when
// there is one and the input before gave sound (an input that fails at once is not opened
// again and again); the loss is told either way. Returns whether the take has sound again.
bool MovieWriter::Impl::replaceSoundInput(SoundTrack& a) {
    if (a.watch && !a.watch->gone()) {
        // A stream the server ended comes a little before the news that its source went away.
        const auto until = Clock::now() + std::chrono::milliseconds(500);
        while (!a.watch->gone() && Clock::now() < until && !a.stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SoundLoss loss;
    loss.input = a.watch ? a.watch->watched().description : QString();
    // The movie's sound stops where the sound given so far ends.
    loss.at = a.aligned ? double(a.encoded + av_audio_fifo_size(a.fifo.get())) / a.rate : 0.0;
    a.input.reset();
    std::optional<SoundSourceWatch::Source> next;
    if (a.watch && a.gaveSound)
        next = a.watch->replacement();
    if (next) {
        CaptureOpenResult opened =
            openCaptureInput(namedSoundInput(CaptureInput::pulseSource(next->name), a.streamName),
                             &SoundTrack::interrupted, &a);
        AvInputPtr input(opened.context);
        const int index =
            input ? av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
        // The decoder and the resampler go on as they are: the same kind of sound is asked for.
        const AVCodecParameters* format = index >= 0 ? input->streams[index]->codecpar : nullptr;
        if (format && format->codec_id == a.decoder->codec_id &&
            format->sample_rate == a.decoder->sample_rate &&
            format->ch_layout.nb_channels == a.decoder->ch_layout.nb_channels) {
            a.input = std::move(input);
            a.streamIndex = index;
            a.gaveSound = false;
            a.replaced = true;
            a.watch->follow(*next, a.streamName);
            loss.replacement = next->description;
        }
    }
    {
        std::lock_guard lock(lossMutex);
        losses.push_back(loss);
    }
    lost = true;
    return a.input != nullptr;
}

std::vector<MovieWriter::SoundLoss> MovieWriter::takeSoundLosses() {
    if (!d->lost.exchange(false))
        return {};
    std::lock_guard lock(d->lossMutex);
    return std::exchange(d->losses, {});
}

void MovieWriter::addSound(const AVFrame* samples, Clock::time_point arrived) {
    if (d->sound)
        d->placeSound(*d->sound, samples, arrived);
}

void MovieWriter::Impl::placeSound(SoundTrack& a, const AVFrame* samples, Clock::time_point arrived) {
    // Converted (and resampled at the corrected rate) into the encoder's format.
    const int capacity =
        swr_get_out_samples(a.resample.get(), samples->nb_samples) + samples->nb_samples / 8 + 64;
    AVFrame* converted = a.converted.get();
    av_frame_unref(converted);
    converted->format = a.encoder->sample_fmt;
    converted->sample_rate = a.rate;
    av_channel_layout_copy(&converted->ch_layout, &a.encoder->ch_layout);
    converted->nb_samples = std::max(capacity, 1);
    if (av_frame_get_buffer(converted, 0) < 0)
        return;
    const int n = swr_convert(a.resample.get(), converted->data, converted->nb_samples,
                              const_cast<const uint8_t**>(samples->extended_data), samples->nb_samples);
    if (n < 0)
        return;
    if (!a.anchor) {
        // The first sound was heard, at the latest, just before it arrived.
        a.anchor = arrived - std::chrono::microseconds(av_rescale(n, 1000000, a.rate));
    }
    // How far the sound produced falls behind the time it arrived: the input's delay, which
    // only ever adds, and the drift of its clock.
    int64_t lag =
        av_rescale(std::chrono::duration_cast<std::chrono::microseconds>(arrived - *a.anchor).count(), a.rate,
                   1000000) -
        (a.produced + n);
    const double gap = a.lastArrival ? std::chrono::duration<double>(arrived - *a.lastArrival).count() : 0;
    a.lastArrival = arrived;
    if (!a.aligned) {
        // Before the movie's sound begins, the least delayed arrival sets the place freely.
        if (lag < 0) {
            *a.anchor += std::chrono::microseconds(av_rescale(lag, 1000000, a.rate));
            lag = 0;
        }
        if (hasStart.load(std::memory_order_acquire)) {
            align(a);
            a.usualArrival = arrived;
        }
    }
    if (a.replaced) {
        a.replaced = false;
        if (a.aligned && !a.pendingBreak && a.cut == 0)
            lag -= followReplacedInput(a, lag);
    }
    if (a.aligned && !a.pendingBreak && a.cut == 0) {
        int64_t usual = a.usualLag;
        Clock::time_point usualAt = a.usualArrival;
        if (a.windowLag && *a.windowLag < usual) {
            usual = *a.windowLag;
            usualAt = a.windowLeastArrival;
        }
        // The delay changes by itself while the correction has not yet caught up with a clock
        // that drifts (by at most the largest correction), and as the correction takes a lag
        // out: no stop.
        const int64_t allowance = std::lround((maxCorrection * a.rate + std::abs(a.correction)) *
                                              std::chrono::duration<double>(arrived - usualAt).count());
        if (lag - usual >= int64_t(a.rate * interruptionSeconds) + allowance)
            a.pendingBreak = SoundTrack::Break{a.encoded + av_audio_fifo_size(a.fifo.get()),
                                               usual,
                                               lag,
                                               a.produced + n,
                                               arrived,
                                               allowance,
                                               gap};
    }
    appendSound(a, converted->data, n);
    if (a.pendingBreak) {
        a.pendingBreak->lag = std::min(a.pendingBreak->lag, lag);
        lag -= settleBreak(a, arrived, false);
        // The window goes on once it is known where this sound belongs.
        if (a.pendingBreak) {
            encodeSound(a);
            return;
        }
    }
    if (a.aligned) {
        if (!a.windowLag || lag < *a.windowLag) {
            a.windowLag = lag;
            a.windowLeastArrival = arrived;
        }
        if (!a.windowFirstArrival)
            a.windowFirstArrival = arrived;
        else
            a.windowLongestGap = std::max(a.windowLongestGap, gap);
        if (a.windowArrivals == 0)
            a.windowOwnFirstArrival = arrived;
        a.windowLastArrival = arrived;
        ++a.windowArrivals;
        const double window = a.produced - a.alignedAt < int64_t(a.rate * firstWindowsSeconds)
                                  ? firstWindowSeconds
                                  : correctionWindowSeconds;
        // A window (half a second, a fifth over the first seconds) of four deliveries at least
        // shows the input's delay, unless its sound came much faster than it is heard (a
        // catch-up after its reader was held up: late, all of it, but none lost, and nothing
        // about the input's clock). An input that delivers in bursts shows it in a second or
        // more of sound that came, from the end of the last window on, over at least half the
        // time it lasts: its least delay is at the end of a burst.
        const double heard = double(a.produced - a.windowStart) / a.rate;
        const double came =
            std::chrono::duration<double>(a.windowLastArrival - *a.windowFirstArrival).count();
        if ((heard >= window && heard < 1.0 && a.windowArrivals >= minWindowArrivals) ||
            (heard >= 1.0 && came >= heard / 2))
            correctRate(a);
    }
    encodeSound(a);
}

// Adds produced samples to the fifo: before the movie's sound begins, as much as it may start
// from; after, all but what still falls before its start.
void MovieWriter::Impl::appendSound(SoundTrack& a, uint8_t** planes, int n) {
    a.produced += n;
    int skip = 0;
    if (a.aligned && a.cut > 0) {
        skip = int(std::min<int64_t>(a.cut, n));
        a.cut -= skip;
    }
    if (n > skip) {
        void* from[AV_NUM_DATA_POINTERS] = {};
        const int bytes = av_get_bytes_per_sample(a.encoder->sample_fmt);
        for (int c = 0; c < a.encoder->ch_layout.nb_channels && c < AV_NUM_DATA_POINTERS; ++c)
            from[c] = planes[c] + int64_t(skip) * bytes;
        av_audio_fifo_write(a.fifo.get(), from, n - skip);
    }
    if (!a.aligned) {
        const int excess = av_audio_fifo_size(a.fifo.get()) - int(a.rate * preRollSeconds);
        if (excess > 0)
            av_audio_fifo_drain(a.fifo.get(), excess);
    }
}

namespace {

// Adds samples of silence to the sound waiting to be encoded.
void writeSilence(const AVCodecContext* encoder, AVAudioFifo* fifo, int64_t samples) {
    AvFramePtr silence(av_frame_alloc());
    silence->format = encoder->sample_fmt;
    silence->sample_rate = encoder->sample_rate;
    av_channel_layout_copy(&silence->ch_layout, &encoder->ch_layout);
    silence->nb_samples = 4096;
    if (av_frame_get_buffer(silence.get(), 0) < 0)
        return;
    av_samples_set_silence(silence->data, 0, silence->nb_samples, silence->ch_layout.nb_channels,
                           AVSampleFormat(silence->format));
    while (samples > 0) {
        const int n = int(std::min<int64_t>(samples, silence->nb_samples));
        if (av_audio_fifo_write(fifo, reinterpret_cast<void**>(silence->data), n) < n)
            return;
        samples -= n;
    }
}

// Fades `count` samples of planar float sound at `from` in, or out, along half a cosine.
void fadeAtJoin(uint8_t** planes, int channels, int from, int count, bool in) {
    for (int i = 0; i < count; ++i) {
        const double x = (i + 0.5) / count;
        const float gain = float(0.5 - 0.5 * std::cos(std::numbers::pi * (in ? x : 1.0 - x)));
        for (int c = 0; c < channels && c < AV_NUM_DATA_POINTERS; ++c)
            reinterpret_cast<float*>(planes[c])[from + i] *= gain;
    }
}

// Puts `samples` of silence into the sound waiting to be encoded, `offset` samples after its
// first, fading the sound out before it and in after it.
void insertSilence(const AVCodecContext* encoder, AvAudioFifoPtr& fifo, int offset, int64_t samples,
                   int fadeSamples) {
    const int waiting = av_audio_fifo_size(fifo.get());
    offset = std::clamp(offset, 0, waiting);
    AvFramePtr held(av_frame_alloc());
    held->format = encoder->sample_fmt;
    held->sample_rate = encoder->sample_rate;
    av_channel_layout_copy(&held->ch_layout, &encoder->ch_layout);
    held->nb_samples = std::max(waiting, 1);
    AvAudioFifoPtr filled(
        av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, int(waiting + samples + 1)));
    if (!filled || av_frame_get_buffer(held.get(), 0) < 0)
        return;
    const int n = std::max(0, av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(held->data), waiting));
    offset = std::min(offset, n);
    const int channels = encoder->ch_layout.nb_channels;
    if (encoder->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        const int before = std::min(fadeSamples, offset);
        fadeAtJoin(held->data, channels, offset - before, before, false);
        fadeAtJoin(held->data, channels, offset, std::min(fadeSamples, n - offset), true);
    }
    av_audio_fifo_write(filled.get(), reinterpret_cast<void**>(held->data), offset);
    writeSilence(encoder, filled.get(), samples);
    void* after[AV_NUM_DATA_POINTERS] = {};
    const int bytes = av_get_bytes_per_sample(AVSampleFormat(encoder->sample_fmt));
    for (int c = 0; c < channels && c < AV_NUM_DATA_POINTERS; ++c)
        after[c] = held->data[c] + int64_t(offset) * bytes;
    av_audio_fifo_write(filled.get(), after, n - offset);
    fifo = std::move(filled);
}

} // namespace

// The first sound of an input opened in place of one that went away: the time from the end of
// the sound before is silence (however short: the input changed, no reader was held up), and
// the new input's clock is its own: the drift of the one before is not bent into its pitch.
// Returns the silence put in.
int64_t MovieWriter::Impl::followReplacedInput(SoundTrack& a, int64_t lag) {
    const int64_t gap = std::max<int64_t>(0, lag - a.usualLag);
    if (gap > 0) {
        writeSilence(a.encoder.get(), a.fifo.get(), gap);
        a.produced += gap;
    }
    // Its drift is learnt as the one before's was once settled: a delivery held up on a busy
    // machine moves the estimate by a share, never all of it.
    a.drift = 0;
    a.correction = 0;
    swr_set_compensation(a.resample.get(), 0, a.rate);
    a.previousLag.reset();
    a.windowStart = a.produced;
    a.windowLag.reset();
    a.windowArrivals = 0;
    a.usualLag = lag - gap;
    return gap;
}

// Starts the movie's sound at the first picture's time: the samples heard before it are cut,
// and when the sound began after it, silence comes first.
void MovieWriter::Impl::align(SoundTrack& a) {
    a.aligned = true;
    if (!a.anchor)
        return; // no sound yet: the first to come is placed from here
    const int64_t first = av_rescale(
        std::chrono::duration_cast<std::chrono::microseconds>(*start - *a.anchor).count(), a.rate, 1000000);
    const int waiting = av_audio_fifo_size(a.fifo.get());
    const int64_t front = a.produced - waiting;
    if (first >= front) {
        const int64_t before = first - front;
        av_audio_fifo_drain(a.fifo.get(), int(std::min<int64_t>(before, waiting)));
        a.cut = std::max<int64_t>(0, before - waiting);
    } else {
        AvAudioFifoPtr filled(av_audio_fifo_alloc(a.encoder->sample_fmt, a.encoder->ch_layout.nb_channels,
                                                  int(front - first) + waiting + 1));
        if (!filled)
            return;
        writeSilence(a.encoder.get(), filled.get(), front - first);
        AvFramePtr held(av_frame_alloc());
        held->format = a.encoder->sample_fmt;
        held->sample_rate = a.rate;
        av_channel_layout_copy(&held->ch_layout, &a.encoder->ch_layout);
        held->nb_samples = std::max(waiting, 1);
        if (av_frame_get_buffer(held.get(), 0) < 0)
            return;
        const int n = av_audio_fifo_read(a.fifo.get(), reinterpret_cast<void**>(held->data), waiting);
        av_audio_fifo_write(filled.get(), reinterpret_cast<void**>(held->data), std::max(n, 0));
        a.fifo = std::move(filled);
    }
    a.windowStart = a.produced;
    a.alignedAt = a.produced;
    a.windowLag.reset();
    a.windowArrivals = 0;
    a.windowFirstArrival.reset();
}

// Once per window: the least delay seen in it is how far the sound runs behind the clock. The
// correction (a rate change spread over the next second, or over as long as the window was)
// takes that lag out and follows the drift of the input's clock: how much the lag grew over the
// window, plus the correction applied through it, averaged over the windows so far (the latest
// count more once there are many). A lag of a whole interruption that the largest correction
// cannot take out, as the input's clock runs slower than that, is silence the input never gave.
void MovieWriter::Impl::correctRate(SoundTrack& a) {
    const int64_t lag = *a.windowLag;
    const double heard = double(a.produced - a.windowStart) / a.rate;
    const double came = std::chrono::duration<double>(a.windowLastArrival - a.windowOwnFirstArrival).count();
    a.windowStart = a.produced;
    a.windowLag.reset();
    a.windowArrivals = 0;
    a.windowFirstArrival = a.windowLastArrival;
    a.usualLag = lag;
    a.usualArrival = a.windowLeastArrival;
    a.lastWindowLongestGap = a.windowLongestGap;
    a.windowLongestGap = 0;
    {
        std::lock_guard lock(a.reachedMutex);
        a.rhythm = a.rhythmSeconds();
    }
    if (heard < 1.0 && came < heard / 2) {
        a.previousLag.reset();
        return;
    }
    if (lag >= int64_t(a.rate * interruptionSeconds) && a.estimates > 0 &&
        a.drift >= maxCorrection * a.rate) {
        writeSilence(a.encoder.get(), a.fifo.get(), lag);
        a.produced += lag;
        a.previousLag.reset();
        return;
    }
    if (a.previousLag) {
        const double applied = a.correction * std::min(heard, a.correctionSpan);
        const double measured = (double(lag - *a.previousLag) + applied) / heard;
        ++a.estimates;
        a.drift += std::max(1.0 / a.estimates, 0.2) * (measured - a.drift);
    }
    a.previousLag = lag;
    // A long window (an input that delivers in bursts) takes its lag out at a gentler rate,
    // over as long as it lasted, as much of it by the next window as a half-second one does.
    a.correction =
        std::clamp(a.drift + 1.5 * double(lag) * (heard < 1.0 ? 1.0 : correctionWindowSeconds / heard),
                   -maxCorrection * a.rate, maxCorrection * a.rate);
    a.correctionSpan = std::max(1.0, heard);
    swr_set_compensation(a.resample.get(), int(std::lround(a.correction * a.correctionSpan)),
                         int(std::lround(a.rate * a.correctionSpan)));
}

// Decides, once the sound after a late delivery shows it (or at the end), whether the input
// stopped there: then the silence it did not give goes where it stopped, before the sound that
// came after, and that sound stays in step with the picture. Returns the silence put in.
int64_t MovieWriter::Impl::settleBreak(SoundTrack& a, Clock::time_point now, bool ending) {
    const SoundTrack::Break b = *a.pendingBreak;
    const int64_t missing = b.lag - b.usual;
    if (missing < int64_t(a.rate * interruptionSeconds) + b.allowance) {
        // Sound that was held up came after all: its reader was late, the input never stopped;
        // the wait before it is part of the input's rhythm.
        a.pendingBreak.reset();
        a.windowLongestGap = std::max(a.windowLongestGap, b.gap);
        return 0;
    }
    const double since = std::chrono::duration<double>(now - b.arrived).count();
    const double heard = double(a.produced - b.produced) / a.rate;
    // Sound that still comes faster than it is heard is what a held-up reader is catching up on
    // (on a starved machine no faster than it can: it is given at least as long as it was held
    // up); an input that delivers in bursts is known only after the next of them.
    const double wait = std::max({breakCheckSeconds, a.rhythmSeconds(), double(missing) / a.rate});
    const bool steady = since >= wait && heard <= 1.25 * since + 0.01;
    if (!ending && !steady && since < std::max(breakCheckLongestSeconds, wait + breakCheckSeconds))
        return 0;
    a.pendingBreak.reset();
    insertSilence(a.encoder.get(), a.fifo, int(b.at - a.encoded), missing,
                  int(std::lround(a.rate * joinFadeSeconds)));
    a.produced += missing;
    // The lag measured from here on no longer holds the silence.
    a.windowStart = a.produced;
    a.windowLag.reset();
    a.windowArrivals = 0;
    a.windowFirstArrival.reset();
    a.previousLag.reset();
    a.usualArrival = now;
    return missing;
}

// Encodes the whole frames of sound waiting. At the end (end given, in movie samples) the rest
// is encoded too, cut or filled with silence so that the sound ends there.
void MovieWriter::Impl::encodeSound(SoundTrack& a, std::optional<int64_t> end) {
    if (!a.aligned)
        return;
    if (end) {
        const int64_t have = a.encoded + av_audio_fifo_size(a.fifo.get());
        if (have < *end)
            writeSilence(a.encoder.get(), a.fifo.get(), *end - have);
    }
    const int frameSize = a.encoder->frame_size > 0 ? a.encoder->frame_size : 1024;
    int64_t limit = end ? *end : av_rescale(lastPictureMillis.load(std::memory_order_relaxed), a.rate, 1000);
    if (!end) {
        // The last few samples are kept back, for a fade should silence follow them, and
        // nothing from a possible break on is encoded until it is known to be one.
        const int64_t keep = std::lround(a.rate * joinFadeSeconds);
        limit = std::min(limit, a.encoded + av_audio_fifo_size(a.fifo.get()) - keep);
        if (a.pendingBreak)
            limit = std::min(limit, a.pendingBreak->at - keep);
    }
    AvPacketPtr out(av_packet_alloc());
    for (;;) {
        int n = std::min(frameSize, av_audio_fifo_size(a.fifo.get()));
        if (end)
            n = int(std::clamp<int64_t>(*end - a.encoded, 0, n));
        else if (n < frameSize || a.encoded + n > limit)
            break;
        if (n <= 0)
            break;
        AvFramePtr frame(av_frame_alloc());
        frame->format = a.encoder->sample_fmt;
        frame->sample_rate = a.rate;
        av_channel_layout_copy(&frame->ch_layout, &a.encoder->ch_layout);
        frame->nb_samples = n;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            break;
        av_audio_fifo_read(a.fifo.get(), reinterpret_cast<void**>(frame->data), n);
        frame->pts = a.encoded;
        a.encoded += n;
        if (avcodec_send_frame(a.encoder.get(), frame.get()) < 0)
            break;
        while (avcodec_receive_packet(a.encoder.get(), out.get()) >= 0)
            writePacket(out.get(), a.encoder.get(), a.stream);
    }
    std::lock_guard lock(a.reachedMutex);
    a.reached = a.encoded + av_audio_fifo_size(a.fifo.get());
    a.breakPending = a.pendingBreak.has_value();
    a.reachedChanged.notify_all();
}

void MovieWriter::Impl::stopSound() {
    if (!sound)
        return;
    sound->stop = true;
    if (sound->thread.joinable())
        sound->thread.join();
}

// ---- the end ----

std::optional<AppError> MovieWriter::finish(std::optional<Clock::time_point> stoppedAt) {
    Impl& w = *d;
    {
        std::lock_guard lock(w.queueMutex);
        w.closing = true;
    }
    w.queueChanged.notify_all();
    int64_t endMillis = w.lastPts + w.frameMillis;
    if (stoppedAt && w.start && w.pictures > 0)
        endMillis = std::max<int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(*stoppedAt - *w.start).count(),
            w.lastPts + 1);
    if (w.sound && w.pictures > 0) {
        // The sound of the last picture arrives a little after it (an input that delivers in
        // bursts gives it with its next burst): waited for, so that the movie does not end in
        // silence, and until it is known where the sound that came last belongs.
        SoundTrack& a = *w.sound;
        const int64_t end = av_rescale(endMillis, a.rate, 1000);
        std::unique_lock lock(a.reachedMutex);
        const auto wait = endWait + std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::duration<double>(a.rhythm + breakCheckSeconds));
        a.reachedChanged.wait_for(lock, wait,
                                  [&a, end] { return a.ended || (a.reached >= end && !a.breakPending); });
    }
    w.stopSound();
    if (w.encoder.joinable())
        w.encoder.join();
    if (w.pictures > 0) {
        // Pictures stopped coming a while before the stop (a capture or an encoder held up on a
        // busy machine): the last one is shown again until the stop, as a still screen's is, so
        // that the take lasts as long as the time shown and keeps its sound to the end.
        if (endMillis - w.lastPts > w.frameMillis)
            w.repeatLastPicture(endMillis - w.frameMillis);
        w.drain(w.video.get(), w.videoStream);
        if (w.sound) {
            SoundTrack& a = *w.sound;
            if (!a.aligned)
                w.align(a);
            // What the resampler still holds.
            AVFrame* converted = a.converted.get();
            av_frame_unref(converted);
            converted->format = a.encoder->sample_fmt;
            converted->sample_rate = a.rate;
            av_channel_layout_copy(&converted->ch_layout, &a.encoder->ch_layout);
            converted->nb_samples = 4096;
            if (av_frame_get_buffer(converted, 0) >= 0) {
                const int n =
                    swr_convert(a.resample.get(), converted->data, converted->nb_samples, nullptr, 0);
                if (n > 0)
                    w.appendSound(a, converted->data, n);
            }
            if (a.pendingBreak)
                w.settleBreak(a, Clock::now(), true);
            w.encodeSound(a, av_rescale(endMillis, a.rate, 1000));
            w.drain(a.encoder.get(), a.stream);
        }
    }
    std::optional<AppError> error = w.muxError;
    int status = av_write_trailer(w.output.get());
    if (status < 0 && !error)
        error = ffmpegError(status, QStringLiteral("Finishing the recording"));
    if (w.pictures == 0)
        error = writerError(9, QStringLiteral("No picture was captured before the recording stopped"));
    status = avio_closep(&w.output->pb);
    if (status < 0 && !error)
        error = ffmpegError(status, QStringLiteral("Closing the recording"));
    // The fragments written for a crash become the usual movie, its index first; should that
    // fail, the fragments play as they are.
    if (!error)
        if (const std::optional<AppError> unfinished =
                finishTakeFile(w.path, w.frameMillis, endMillis, w.lock.get()))
            qCWarning(lcTakeFiles).noquote()
                << "The recording is kept as it was written (" + unfinished->message + "): " + w.path;
    // A movie that could not be finished is no movie: nothing half-written is left behind.
    if (error) {
        QFile::remove(w.path);
        qCWarning(lcTakeFiles).noquote() << "The recording could not be finished (" + error->message +
                                                "); its file was removed: " + w.path;
    }
    // A finished take stays held until it is moved into its place: until then a crash leaves it
    // to the next start, never to another process that starts meanwhile.
    else if (w.lock)
        holdTake(w.path, std::move(*w.lock));
    w.lock.reset();
    return error;
}

void MovieWriter::abandon() {
    Impl& w = *d;
    {
        std::lock_guard lock(w.queueMutex);
        w.closing = true;
        w.queue.clear();
    }
    w.queueChanged.notify_all();
    w.stopSound();
    if (w.encoder.joinable())
        w.encoder.join();
    if (w.output && w.output->pb)
        avio_closep(&w.output->pb);
    QFile::remove(w.path);
    w.lock.reset();
}

} // namespace tavrello
