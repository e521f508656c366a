#include "recording/MovieWriter.h"

#include "document/AvPointers.h"
#include "recording/SoundInputClock.h"
#include "recording/SoundPacketReader.h"
#include "recording/SoundSourceWatch.h"
#include "recording/TakeFiles.h"

#include <QFile>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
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

// A break in the sound input this long (no samples for it) is a real interruption, filled
// with silence; anything shorter is late delivery.
constexpr double interruptionSeconds = 0.1;
// A delivery that comes an interruption later than the input's clock says starts a break only
// if the sound after it keeps that delay, coming in no faster than it is heard, for this long,
// and for at least the input's own rhythm (the longest wait between its deliveries lately): a
// reader that was held up, or an input that hands its sound over in bursts (a loaded sound
// server, Bluetooth, USB, a large PipeWire quantum), brings the time's samples all at once,
// and then the delay falls back. Until that is known, nothing from the break on is encoded, so
// that the silence can go where the input stopped rather than after the sound that came once
// it was back.
constexpr double breakCheckSeconds = 0.15;
constexpr double breakCheckLongestSeconds = 1.0;
// Sound on either side of a silence put in is faded over this long, so the joins do not click
// more than the break itself; this much sound is kept back from the encoder for it.
constexpr double joinFadeSeconds = 0.004;
// The input's sound is resampled at the speed its clock is judged to run at (SoundInputClock),
// so that its pitch is its own and every sample lands at the moment it stands for. Where the
// sound given so far lies off that moment (the judgement grew better), it is made up over four
// seconds, by a change of pitch no one hears: a fifth of a percent at most. Sound that lies
// further off than a user would notice beside its picture (before the input's speed is judged,
// the sound of a clock a percent off drifts that far within seconds) is brought back within
// a second, by at most as much as a clock may be off.
constexpr double placeFollowSeconds = 4.0;
constexpr double largestPlaceCorrection = 0.002;
constexpr double noticedOffSeconds = 0.015;
constexpr double quickFollowSeconds = 1.0;
// The resampler's rate is set for this long at a time (it is set anew with every delivery).
constexpr int compensationSeconds = 10;
// The take's first sound is held this long after its first delivery, or until the clock is
// judged: a burst may hold sound heard up to its length before the input was opened, a server's
// lead (PulseAudio's generated sources hand a new stream seconds at once, and then the time's or
// less) may not, and the deliveries after the first tell which. Only the sound waits: pictures
// are written as they come, and a crash loses no more than this and the input's rhythm of
// sound. An input opened in place of one that went away is held a moment only: what the server
// had ready for it comes at once and shows where its sound began.
constexpr double firstHoldSeconds = 1.0;
constexpr double replacementHoldSeconds = 0.25;
// Sound kept from before the first picture, to start the movie's sound exactly at its time 0.
constexpr double preRollSeconds = 1.0;
// An input whose deliveries lie this far apart hands its sound over in blocks.
constexpr double blockSeconds = 0.25;
// How long a picture may wait to be encoded: a picture that comes while the encoder is further
// behind is left out. What waits is lost when the process is killed, beside the picture being
// encoded, the last one encoded (it waits for the next, which gives its length) and the
// fragment not yet on the disk (TakeFiles: a quarter of a second): a killed take lacks well
// under a second and a half of picture, however slowly its pictures are encoded and whatever
// its sound does.
constexpr auto maxQueuedWait = std::chrono::milliseconds(200);
std::atomic<int64_t> encodingDelayMillis{0};
// How long the end waits for the sound of the last picture to arrive.
constexpr auto endWait = std::chrono::milliseconds(300);

} // namespace

// The sound half of a movie. Placement: "stream" positions count the samples produced from
// the input since its first sound was let through (after resampling, at the encoder's rate);
// the sample of stream position p stands for the moment anchor + p / rate, which the
// resampling keeps true by following the input's clock. The movie's sample 0 is the stream
// position of the first picture's time.
struct SoundTrack {
    std::atomic<bool> stop{false};
    const std::atomic<bool>* abort = nullptr;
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
    std::unique_ptr<SoundInputClock> clock;
    // When the input was opened: the track's times are seconds from then.
    std::optional<MovieWriter::Clock::time_point> base;
    std::optional<double> lastArrival;
    int64_t taken = 0; // input samples taken, with the silences put in for its stops
    // The samples the input read now gave, and how many it had given before the last silence put
    // in for its stops (a mark of what the server had is counted from its first sample).
    int64_t readerFrames = 0;
    int64_t readerBeforeStop = 0;
    // The first sound of the take (a second, or until the input's pace is known), or of an input
    // opened in place of one that went away (a moment), held, and where each part begins.
    struct Held {
        AvFramePtr samples;
        int64_t from = 0;
        double arrived = 0;
    };
    std::deque<Held> held;
    double heldSince = 0;
    bool flowing = false; // sound is produced as it comes (the input gave sound, none is held)
    double anchor = 0;    // the moment stream position 0 stands for
    int64_t produced = 0; // stream position after the last sample produced
    bool aligned = false; // the fifo's first sample is the next movie sample to encode
    int64_t cut = 0;      // samples still to leave out before the movie's start
    int64_t encoded = 0;  // movie position of the next sample to encode
    // A delivery that came an interruption late, while it is not yet known whether the input
    // stopped there or only its reader was held up.
    struct Break {
        int64_t at = 0;    // movie position where the sound that came late begins
        int64_t lag = 0;   // the least delay since, against the input's clock
        int64_t taken = 0; // input samples taken at the end of that delivery
        double arrived = 0;
        double gap = 0; // the wait before that delivery
        // While the first sound is held: the held delivery that came late (at is not known yet).
        std::optional<std::size_t> held;
    };
    std::optional<Break> pendingBreak;
    // The held delivery the silence of a stop goes before, once the held sound goes through.
    std::optional<std::size_t> heldStop;
    AvFramePtr converted{av_frame_alloc()};

    // Shared with finish(): how far the movie's sound has come (movie samples).
    std::mutex reachedMutex;
    std::condition_variable reachedChanged;
    int64_t reached = 0;
    bool breakPending = false;
    bool ended = false;
    double rhythm = 0; // the input's rhythm, seconds (SoundInputClock::rhythm)

    double seconds(MovieWriter::Clock::time_point t) const {
        return std::chrono::duration<double>(t - *base).count();
    }
    // The input's clock as judged now (a break pending keeps the deliveries before it in mind).
    SoundInputClock::Line line() const {
        return clock->line(pendingBreak ? std::optional<double>(pendingBreak->arrived) : std::nullopt)
            .value_or(SoundInputClock::Line{});
    }

    // Reads the input's packets, and notes when each came.
    std::unique_ptr<SoundPacketReader> reader;

    ~SoundTrack() {
        // The reader's read ends, and its thread with it, before anything it uses goes.
        stop = true;
        reader.reset();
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
    // Each track enters the file as it is encoded, neither waiting for the other: the pictures
    // reach the disk whatever the sound does, and the sound, however late it is placed, goes
    // into the fragments after them. The take's file counts from the sound encoder's priming
    // before the movie's start (its first packet stands for that much before the first
    // picture), so that no track begins before the file's time 0 and no edit list, which only
    // the index at the file's start could hold, is needed; the finish counts from the first
    // picture again. In each track's time base.
    int64_t videoOrigin = 0;
    int64_t soundOrigin = 0;
    // The last picture encoded: it enters the file once the next one gives its length (or at
    // the end), so that a fragment never ends the picture track by a guess and moves the next
    // fragment's first picture to it.
    AvPacketPtr lastPicture{av_packet_alloc()};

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
    // How long a picture took to encode lately (a running average), microseconds: the queue holds
    // no more pictures than that many fit in its bound.
    std::atomic<int64_t> encodeMicros{0};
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
    void mux(AVPacket* packet);
    void drain(AVCodecContext* codec, AVStream* stream);
    void writeLastPicture();
    std::optional<AppError> openSound(const CaptureInput& input, const std::atomic<bool>* abort);
    void readSound();
    bool replaceSoundInput(SoundTrack& a);
    void followStop(SoundTrack& a, int64_t from);
    void placeSound(SoundTrack& a, const AVFrame* samples, Clock::time_point arrived);
    void noteServer(SoundTrack& a, const SoundPacketReader::ServerMark& mark);
    void letThrough(SoundTrack& a);
    void letThroughWhenKnown(SoundTrack& a, double now);
    void produce(SoundTrack& a, const AVFrame* samples, int64_t from);
    void appendSound(SoundTrack& a, uint8_t** planes, int n);
    void align(SoundTrack& a);
    void settleBreak(SoundTrack& a, double now, bool ending);
    void publishRhythm(SoundTrack& a);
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
    if (!w->lastPicture) {
        error = ffmpegError(AVERROR(ENOMEM), QStringLiteral("Cannot create the recording"));
        return nullptr;
    }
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
    // The pictures' times in the sound's time base: the sound's priming is a whole number of them.
    if (w->sound)
        w->videoStream->time_base = w->sound->stream->time_base;

    status = openLocalOutput(&w->output->pb, path);
    if (status < 0) {
        error = ffmpegError(status, QStringLiteral("Cannot create the recording"));
        return nullptr;
    }
    if (!w->lock->held())
        w->lock = std::make_unique<TakeLock>(path);
    AVDictionary* muxing = nullptr;
    setTakeWritingOptions(w->output.get(), &muxing);
    status = avformat_write_header(w->output.get(), &muxing);
    av_dict_free(&muxing);
    if (status < 0) {
        w->output.reset();
        QFile::remove(path);
        error = ffmpegError(status, QStringLiteral("Cannot start the recording"));
        return nullptr;
    }
    if (w->sound) {
        const AVCodecContext* encoder = w->sound->encoder.get();
        const AVRational priming{std::max(0, encoder->initial_padding), encoder->sample_rate};
        w->soundOrigin = av_rescale_q(1, priming, w->sound->stream->time_base);
        w->videoOrigin = av_rescale_q(1, priming, w->videoStream->time_base);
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
        // The queue is bounded by time, not by count: however seldom pictures come, or slowly
        // they are encoded, the pictures a crash could take with it are at most this much of the
        // take (waited for, or still to wait while those before it are encoded).
        const Clock::time_point now = Clock::now();
        const auto toWait = std::chrono::microseconds(w.encodeMicros.load(std::memory_order_relaxed) *
                                                      int64_t(w.queue.size() + 1));
        if (w.closing ||
            (!w.queue.empty() && (now - w.queue.front().since >= maxQueuedWait || toWait > maxQueuedWait)))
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
        const Clock::time_point began = Clock::now();
        encodePicture(next.frame.get(), next.pts);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
        const int64_t average = encodeMicros.load(std::memory_order_relaxed);
        encodeMicros.store(average == 0 ? took : (3 * average + took) / 4, std::memory_order_relaxed);
    }
}

void MovieWriter::setEncodingDelay(std::chrono::milliseconds delay) {
    encodingDelayMillis = delay.count();
}

void MovieWriter::Impl::encodePicture(AVFrame* frame, int64_t pts) {
    if (const int64_t delay = encodingDelayMillis.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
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
    const bool picture = codec == video.get();
    // The last picture lasts one frame (the movie ends a frame after it); each other one lasts
    // until the next.
    if (picture)
        packet->duration = frameMillis;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    const int64_t origin = picture ? videoOrigin : soundOrigin;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += origin;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += origin;
    if (!picture)
        return mux(packet);
    if (lastPicture->data) {
        lastPicture->duration = std::max<int64_t>(1, packet->dts - lastPicture->dts);
        mux(lastPicture.get());
    }
    av_packet_unref(lastPicture.get());
    av_packet_move_ref(lastPicture.get(), packet);
}

void MovieWriter::Impl::mux(AVPacket* packet) {
    std::lock_guard lock(muxMutex);
    const int status = av_write_frame(output.get(), packet);
    if (status < 0 && !muxError)
        muxError = ffmpegError(status, QStringLiteral("Writing the recording"));
    av_packet_unref(packet);
}

void MovieWriter::Impl::drain(AVCodecContext* codec, AVStream* stream) {
    avcodec_send_frame(codec, nullptr);
    AvPacketPtr out(av_packet_alloc());
    while (avcodec_receive_packet(codec, out.get()) >= 0)
        writePacket(out.get(), codec, stream);
}

void MovieWriter::Impl::writeLastPicture() {
    if (lastPicture->data)
        mux(lastPicture.get());
}

// ---- sound ----

std::optional<AppError> MovieWriter::Impl::openSound(const CaptureInput& input,
                                                     const std::atomic<bool>* abort) {
    auto track = std::make_unique<SoundTrack>();
    track->abort = abort;
    // No sample of the input was heard before this.
    track->base = Clock::now();
    std::optional<AppError> problem;
    track->reader =
        SoundPacketReader::open(input, track->streamName, &SoundTrack::interrupted, track.get(), problem);
    if (problem)
        return problem;
    const AVCodec* codec = avcodec_find_decoder(track->reader->format()->codec_id);
    if (!codec)
        return writerError(7, QStringLiteral("The input \"%1\" has no sound").arg(input.url));
    track->decoder.reset(avcodec_alloc_context3(codec));
    int status = avcodec_parameters_to_context(track->decoder.get(), track->reader->format());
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
    track->clock = std::make_unique<SoundInputClock>(track->rate);
    track->clock->opened(0.0, 0);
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
    AvFramePtr frame(av_frame_alloc());
    while (!a.stop && !(a.abort && a.abort->load())) {
        // The server moves the stream of a microphone that went away to another source, or ends
        // it: either way the take goes on with the default microphone, or in silence.
        if (a.watch && a.watch->gone()) {
            if (!replaceSoundInput(a))
                break;
            continue;
        }
        std::optional<SoundPacketReader::Packet> next = a.reader->next(std::chrono::milliseconds(50));
        if (!next) {
            // An input in bursts gives nothing for a while: its first burst's sound still goes
            // through in time.
            if (!a.reader->ended()) {
                a.clock->settle(a.pendingBreak.has_value());
                letThroughWhenKnown(a, a.seconds(Clock::now()));
                continue;
            }
            if (a.stop || (a.abort && a.abort->load()) || !replaceSoundInput(a))
                break; // the sound input ended; the pictures go on
            continue;
        }
        if (next->mark) {
            noteServer(a, *next->mark);
            continue;
        }
        AVPacket* packet = next->packet.get();
        if (packet->stream_index == a.reader->streamIndex() &&
            avcodec_send_packet(a.decoder.get(), packet) >= 0) {
            while (avcodec_receive_frame(a.decoder.get(), frame.get()) >= 0) {
                a.gaveSound = true;
                placeSound(a, frame.get(), next->arrived);
                av_frame_unref(frame.get());
            }
        }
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
    const bool gaveSound = a.gaveSound;
    SoundLoss loss;
    loss.input = a.watch ? a.watch->watched().description : QString();
    // The movie's sound stops where the sound given so far ends (still held at the start: where
    // the input's clock places its end).
    if (a.flowing)
        loss.at = a.aligned ? double(a.encoded + av_audio_fifo_size(a.fifo.get())) / a.rate : 0.0;
    else if (gaveSound && hasStart.load(std::memory_order_acquire))
        loss.at = std::max(0.0, a.line().heard(double(a.taken), a.rate) - a.seconds(*start));
    // The reader of the input that went away ends first (stopping wakes its loop).
    a.reader.reset();
    std::optional<SoundSourceWatch::Source> next;
    if (a.watch && gaveSound)
        next = a.watch->replacement();
    if (next) {
        std::optional<AppError> problem;
        std::unique_ptr<SoundPacketReader> reader = SoundPacketReader::open(
            CaptureInput::pulseSource(next->name), a.streamName, &SoundTrack::interrupted, &a, problem);
        // The decoder and the resampler go on as they are: the same kind of sound is asked for.
        const AVCodecParameters* format = reader ? reader->format() : nullptr;
        if (format && format->codec_id == a.decoder->codec_id &&
            format->sample_rate == a.decoder->sample_rate &&
            format->ch_layout.nb_channels == a.decoder->ch_layout.nb_channels) {
            a.reader = std::move(reader);
            a.gaveSound = false;
            a.watch->follow(*next, a.streamName);
            loss.replacement = next->description;
        }
    }
    // Said at once; what the input that went away gave is placed by its own clock, held at the
    // start or not, before the next one's is learnt.
    {
        std::lock_guard lock(lossMutex);
        losses.push_back(loss);
    }
    lost = true;
    if (gaveSound) {
        if (!a.flowing)
            letThrough(a);
        if (a.pendingBreak)
            settleBreak(a, a.lastArrival.value_or(0), true);
        encodeSound(a);
    }
    if (a.reader) {
        // Placed by its own deliveries: a microphone the server had ready may hand over what it
        // held at once, and its sound then goes on right after the one before.
        a.replaced = true;
        a.flowing = false;
        a.clock->reset();
        a.lastArrival.reset();
        a.readerFrames = 0;
        a.readerBeforeStop = 0;
    }
    return a.reader != nullptr;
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

void MovieWriter::Impl::placeSound(SoundTrack& a, const AVFrame* samples, Clock::time_point arrivedAt) {
    const double arrived = a.seconds(arrivedAt);
    // The wait before this delivery (none before the first).
    const bool waited = a.lastArrival.has_value();
    const double gap = waited ? arrived - *a.lastArrival : 0.0;
    a.lastArrival = arrived;
    const int64_t from = a.taken;
    a.taken += samples->nb_samples;
    a.readerFrames += samples->nb_samples;
    // How late this delivery came against the input's clock as the deliveries before it judge
    // it: samples heard an interruption before they arrived may come after a stop of the input,
    // or only late (a burst, or the first pieces of one, a held-up reader).
    const int64_t lag = std::llround((arrived - a.line().heard(double(a.taken), a.rate)) * a.rate);
    const bool mayBreak = a.flowing ? a.aligned && a.cut == 0 : !a.replaced && !a.held.empty();
    bool startsBreak = false;
    if (mayBreak && !a.pendingBreak && lag >= int64_t(a.rate * interruptionSeconds)) {
        a.pendingBreak = SoundTrack::Break{
            a.encoded + av_audio_fifo_size(a.fifo.get()), lag, a.taken, arrived, gap, std::nullopt};
        if (!a.flowing)
            a.pendingBreak->held = a.held.size();
        startsBreak = true;
    }
    a.clock->add(arrived, a.taken, a.pendingBreak.has_value());
    if (waited && !startsBreak)
        a.clock->noteRhythm(arrived, gap);
    if (!a.flowing) {
        if (a.held.empty())
            a.heldSince = arrived;
        if (AvFramePtr copy{av_frame_clone(samples)})
            a.held.push_back({std::move(copy), from, arrived});
        if (a.pendingBreak) {
            a.pendingBreak->lag = std::min(a.pendingBreak->lag, lag);
            settleBreak(a, arrived, false);
        }
        letThroughWhenKnown(a, arrived);
        publishRhythm(a);
        return;
    }
    produce(a, samples, from);
    if (a.pendingBreak) {
        a.pendingBreak->lag = std::min(a.pendingBreak->lag, lag);
        settleBreak(a, arrived, false);
    }
    publishRhythm(a);
    encodeSound(a);
}

// The server had the input's samples up to the mark's by its moment: a point of the input's line
// as a delivery is, without the reading thread's delay. A mark of samples from before the last
// stop, or while it is not known whether the input stopped, is left out: the silence put in for
// a stop moves where the samples after it count. No silence went in after its samples, so they
// end as many samples before the last one taken as the input gave since.
void MovieWriter::Impl::noteServer(SoundTrack& a, const SoundPacketReader::ServerMark& mark) {
    if (a.pendingBreak || mark.frames <= a.readerBeforeStop || mark.frames > a.readerFrames)
        return;
    a.clock->mark(a.seconds(mark.at), a.taken - (a.readerFrames - mark.frames));
}

// The held sound goes through once it is known where it belongs: it was held long enough (an
// input in bursts: a burst's sound is placed with it) or the clock is judged, and no delivery is
// late (the rest of its burst, or the stop before it, tells where its sound belongs). `now` in
// the track's seconds.
void MovieWriter::Impl::letThroughWhenKnown(SoundTrack& a, double now) {
    if (a.flowing || a.held.empty())
        return;
    const double held = now - a.heldSince;
    const bool known = a.replaced ? held >= replacementHoldSeconds
                                  : !a.pendingBreak && (a.clock->paceKnown() || held >= firstHoldSeconds);
    if (known) {
        letThrough(a);
        encodeSound(a);
    }
}

// The sound held goes through: the take's first sound stands for the moment the input's clock
// as judged now says it was heard, that of an input opened in place of one that went away
// follows a silence as long as the change took.
void MovieWriter::Impl::letThrough(SoundTrack& a) {
    // A stop among the held deliveries that is not settled yet is taken as one.
    if (a.pendingBreak && a.pendingBreak->held)
        settleBreak(a, a.lastArrival.value_or(0), true);
    a.flowing = true;
    if (a.held.empty())
        return;
    if (a.replaced) {
        a.replaced = false;
        followStop(a, a.held.front().from);
    } else {
        const double front = double(a.held.front().from);
        a.anchor = a.clock->lineFor(front).value_or(SoundInputClock::Line{}).heard(front, a.rate);
    }
    for (std::size_t i = 0; i < a.held.size(); ++i) {
        if (a.heldStop == i)
            followStop(a, a.held[i].from);
        produce(a, a.held[i].samples.get(), a.held[i].from);
    }
    a.held.clear();
    a.heldStop.reset();
}

// Resamples the samples that begin at input sample `from` into the encoder's format, at the
// input's speed, and a little faster or slower while the sound produced so far lies off the
// moment it stands for.
void MovieWriter::Impl::produce(SoundTrack& a, const AVFrame* samples, int64_t from) {
    // Aligned first: the start may move where the first sound stands.
    if (!a.aligned && hasStart.load(std::memory_order_acquire))
        align(a);
    const SoundInputClock::Line line = a.line();
    const double off = double(a.produced) - (line.heard(double(from), a.rate) - a.anchor) * a.rate;
    const double noticed = std::max(0.0, std::abs(off) - noticedOffSeconds * a.rate);
    const double follow =
        std::clamp(-off / (placeFollowSeconds * a.rate), -largestPlaceCorrection, largestPlaceCorrection) -
        std::copysign(std::min(noticed / (quickFollowSeconds * a.rate), SoundInputClock::largestDrift), off);
    const double ratio = (1.0 + follow) / line.speed;
    const int distance = a.rate * compensationSeconds;
    swr_set_compensation(a.resample.get(), int(std::lround((ratio - 1.0) * distance)), distance);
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
    appendSound(a, converted->data, n);
}

void MovieWriter::Impl::publishRhythm(SoundTrack& a) {
    std::lock_guard lock(a.reachedMutex);
    a.rhythm = a.clock->rhythm();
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

// The first sound after a stop of the input, or of an input opened in place of one that went
// away: the time from the end of the sound before is silence (for a new input however short: the
// input changed, no reader was held up; its clock is its own, judged anew, so the speed of the
// one before is not bent into its pitch), the sound before it faded out.
void MovieWriter::Impl::followStop(SoundTrack& a, int64_t from) {
    int64_t gap = std::llround((a.line().heard(double(from), a.rate) - a.anchor) * a.rate) - a.produced;
    if (gap <= 0)
        return;
    a.produced += gap;
    // Silence that still falls before the movie's start is cut as the sound would have been.
    const int64_t cut = std::min(a.cut, gap);
    a.cut -= cut;
    gap -= cut;
    insertSilence(a.encoder.get(), a.fifo, av_audio_fifo_size(a.fifo.get()), gap,
                  int(std::lround(a.rate * joinFadeSeconds)));
}

// Starts the movie's sound at the first picture's time: the samples heard before it are cut,
// and when the sound began after it, silence comes first.
void MovieWriter::Impl::align(SoundTrack& a) {
    a.aligned = true;
    if (a.taken == 0)
        return; // no sound yet
    int64_t first = std::llround((a.seconds(*start) - a.anchor) * a.rate);
    const int waiting = av_audio_fifo_size(a.fifo.get());
    const int64_t front = a.produced - waiting;
    // Until the input's speed is judged, a block's sound is placed by where it ends: where it
    // began is known only as well as a clock may be off over its length (a block of 2 s from a
    // clock 1 % slow began 20 ms earlier than the nominal rate says), or the block came late, by
    // less than a wait that would count as an interruption. An input opened before the first
    // picture whose first block seems to begin that little after it began with it: it starts the
    // movie's sound, and the follow makes up the rest.
    const auto uncertain =
        int64_t((SoundInputClock::largestDrift * a.clock->rhythm() + interruptionSeconds) * a.rate);
    if (!a.clock->judged() && a.clock->rhythm() >= blockSeconds && first < front &&
        front - first <= uncertain) {
        a.anchor -= double(front - first) / a.rate;
        first = front;
    }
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
}

// Decides, once the sound after a late delivery shows it (or at the end), whether the input
// stopped there: then the silence it did not give goes where it stopped, before the sound that
// came after, and that sound stays in step with the picture.
void MovieWriter::Impl::settleBreak(SoundTrack& a, double now, bool ending) {
    const SoundTrack::Break b = *a.pendingBreak;
    const int64_t missing = b.lag;
    if (missing < int64_t(a.rate * interruptionSeconds)) {
        // Sound that was held up came after all: its reader was late, the input never stopped;
        // the wait before it is part of the input's rhythm.
        a.pendingBreak.reset();
        a.clock->noteRhythm(b.arrived, b.gap);
        return;
    }
    const double since = now - b.arrived;
    const double heard = double(a.taken - b.taken) / a.rate;
    // Sound that still comes faster than it is heard is what a held-up reader is catching up on
    // (on a starved machine no faster than it can: it is given at least as long as it was held
    // up); an input that delivers in bursts is known only after the next of them.
    const double wait = std::max({breakCheckSeconds, a.clock->rhythm(), double(missing) / a.rate});
    const bool steady = since >= wait && heard <= 1.25 * since + 0.01;
    if (!ending && !steady && since < std::max(breakCheckLongestSeconds, wait + breakCheckSeconds))
        return;
    const double speed = a.line().speed;
    a.pendingBreak.reset();
    // The input's samples from the stop on stand for moments the silence later.
    const int64_t counted = std::llround(double(missing) * speed);
    if (b.held) {
        // Held: the silence goes in before that delivery as the held sound goes through.
        for (std::size_t i = *b.held; i < a.held.size(); ++i)
            a.held[i].from += counted;
        a.heldStop = *b.held;
    } else {
        insertSilence(a.encoder.get(), a.fifo, int(b.at - a.encoded), missing,
                      int(std::lround(a.rate * joinFadeSeconds)));
        a.produced += missing;
    }
    a.taken += counted;
    a.readerBeforeStop = a.readerFrames;
    a.clock->shift(b.arrived, counted);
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
        w.writeLastPicture();
        if (w.sound) {
            SoundTrack& a = *w.sound;
            if (!a.flowing)
                w.letThrough(a);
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
                w.settleBreak(a, a.seconds(Clock::now()), true);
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
