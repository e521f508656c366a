#include "SoundStream.h"

#include <QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <pthread.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <sched.h>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcSoundStream, "com.app.Tavrello.AudioPlayer")

constexpr std::int64_t frameBytes = SoundStream::channels * std::int64_t(sizeof(std::int16_t));
constexpr std::int64_t bufferFrames = SoundStream::sampleRate * SoundStream::bufferMs / 1000;
// How long the first stream waits for the server to answer before playing silently.
constexpr pa_usec_t connectTimeoutUsec = 3 * PA_USEC_PER_SEC;
// How long a pause waits for the server to have stopped the sound.
constexpr pa_usec_t stopWaitUsec = 250 * PA_USEC_PER_MSEC;

// Holds the connection's lock for a scope.
class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

void drop(pa_operation* operation) {
    if (operation)
        pa_operation_unref(operation);
}
} // namespace

// The process's one connection to the sound server, with the thread it is served on. It
// lives while any stream does.
class SoundServer {
public:
    static std::shared_ptr<SoundServer> connect() {
        static std::mutex mutex;
        static std::weak_ptr<SoundServer> shared;
        // The server is looked for once: a process that found none (or none that answered in
        // time) plays silently rather than wait again for each audio layer it opens.
        static bool foundNone = false;
        const std::lock_guard lock(mutex);
        if (auto server = shared.lock())
            return server;
        if (foundNone)
            return nullptr;
        auto server = std::shared_ptr<SoundServer>(new SoundServer());
        if (!server->ready_) {
            foundNone = true;
            return nullptr;
        }
        shared = server;
        return server;
    }

    ~SoundServer() {
        if (!loop_)
            return;
        pa_threaded_mainloop_stop(loop_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

    // With the lock held, off the connection's thread: waits until the server has done
    // `operation`, or at most `limit`, so that a server that stopped answering never holds up
    // the window for long.
    void waitFor(pa_operation* operation, pa_usec_t limit) {
        if (!operation)
            return;
        bool late = false;
        struct Deadline {
            pa_threaded_mainloop* loop;
            bool* late;
        } deadline{loop_, &late};
        pa_time_event* timer = pa_context_rttime_new(
            context_, pa_rtclock_now() + limit,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
                auto* d = static_cast<Deadline*>(data);
                *d->late = true;
                pa_threaded_mainloop_signal(d->loop, 0);
            },
            &deadline);
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !late)
            pa_threaded_mainloop_wait(loop_);
        if (timer)
            pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        pa_operation_unref(operation);
    }

    // An operation's callback that wakes waitFor.
    static void done(pa_stream*, int, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

private:
    SoundServer() {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_)
            return;
        pa_threaded_mainloop_set_name(loop_, "Sound server");
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Tavrello");
        if (!context_)
            return;
        pa_context_set_state_callback(context_, &SoundServer::stateChanged, this);
        // A server that is not running is not started for us: without one the player is silent.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            logFailure();
            return;
        }
        if (pa_threaded_mainloop_start(loop_) < 0)
            return;
        const Locked locked(loop_);
        // On the connection's thread: the context's first state change is told on this one.
        pa_threaded_mainloop_once_unlocked(loop_, &SoundServer::raisePriority, nullptr);
        pa_time_event* deadline = pa_context_rttime_new(
            context_, pa_rtclock_now() + connectTimeoutUsec,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
                auto* server = static_cast<SoundServer*>(self);
                server->timedOut_ = true;
                pa_threaded_mainloop_signal(server->loop_, 0);
            },
            this);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                ready_ = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || timedOut_) {
                logFailure();
                break;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        if (deadline)
            pa_threaded_mainloop_get_api(loop_)->time_free(deadline);
    }

    static void stateChanged(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<SoundServer*>(self)->loop_, 0);
    }

    // Where the system allows it (a user with a real-time allowance, as audio groups have), the
    // thread that answers the server runs before ordinary work, as sound servers' own threads
    // do. Elsewhere it stays an ordinary thread, covered by the buffer the server holds.
    static void raisePriority(pa_threaded_mainloop*, void*) {
        sched_param priority{};
        priority.sched_priority = sched_get_priority_min(SCHED_RR);
        pthread_setschedparam(pthread_self(), SCHED_RR, &priority);
    }

    void logFailure() const {
        qCInfo(lcSoundStream).noquote()
            << QStringLiteral("No sound server answered (%1): audio layers play silently")
                   .arg(QString::fromUtf8(timedOut_ ? "no answer" : pa_strerror(pa_context_errno(context_))));
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
    bool timedOut_ = false;
};

std::int64_t SoundStream::monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<SoundStream> SoundStream::open(const QString& name) {
    std::shared_ptr<SoundServer> server = SoundServer::connect();
    if (!server)
        return nullptr;
    const Locked locked(server->loop());
    const pa_sample_spec spec{PA_SAMPLE_S16LE, std::uint32_t(sampleRate), std::uint8_t(channels)};
    pa_stream* stream = pa_stream_new(server->context(), name.toUtf8().constData(), &spec, nullptr);
    if (!stream) {
        qCWarning(lcSoundStream).noquote()
            << QStringLiteral("⚠️ The sound server refused a stream: %1")
                   .arg(QString::fromUtf8(pa_strerror(pa_context_errno(server->context()))));
        return nullptr;
    }
    std::unique_ptr<SoundStream> out(new SoundStream(server, stream));
    pa_stream_set_state_callback(stream, &SoundStream::stateChanged, out.get());
    pa_stream_set_write_callback(stream, &SoundStream::writable, out.get());
    pa_stream_set_underflow_callback(stream, &SoundStream::ranDry, out.get());
    pa_stream_set_latency_update_callback(stream, &SoundStream::timingUpdated, out.get());
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.tlength = std::uint32_t(bufferFrames * frameBytes);
    attributes.prebuf = std::uint32_t(-1);
    attributes.minreq = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(-1);
    // Made now, corked, so that a play never waits for a stream to be negotiated.
    const auto flags =
        pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        qCWarning(lcSoundStream).noquote()
            << QStringLiteral("⚠️ The sound server refused a stream: %1")
                   .arg(QString::fromUtf8(pa_strerror(pa_context_errno(server->context()))));
        return nullptr;
    }
    return out;
}

SoundStream::SoundStream(std::shared_ptr<SoundServer> server, pa_stream* stream)
    : server_(std::move(server)), stream_(stream) {}

SoundStream::~SoundStream() {
    const Locked locked(server_->loop());
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
        pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
}

void SoundStream::start(Samples samples, std::int64_t frame, std::uint64_t play, std::int64_t orderedAt) {
    const Locked locked(server_->loop());
    samples_ = std::move(samples);
    play_ = play;
    start_ = frame;
    orderedAt_ = orderedAt;
    running_ = samples_ != nullptr;
    begun_ = false;
    if (pa_stream_get_state(stream_) == PA_STREAM_READY)
        begin();
    publish();
}

void SoundStream::stop() {
    const Locked locked(server_->loop());
    running_ = false;
    begun_ = false;
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
        drop(pa_stream_cork(stream_, 1, nullptr, nullptr));
        // The server does them in order: once the flush is done, the stream is silent. Waiting
        // for it (a message there and back) makes a pause silent when it returns, as the
        // position it keeps says.
        server_->waitFor(pa_stream_flush(stream_, &SoundServer::done, server_->loop()), stopWaitUsec);
    }
    publish();
}

// Where the clock of this play has got to, plus what the server still holds.
std::int64_t SoundStream::due() const {
    return start_ + (monotonicNanoseconds() - orderedAt_) * sampleRate / 1000000000LL;
}

void SoundStream::begin() {
    if (!running_ || begun_)
        return;
    begun_ = true;
    dry_ = false;
    // A stream that became ready after the play was asked for starts where the clock is.
    const std::int64_t now = due();
    cursor_ = std::clamp<std::int64_t>(now - start_ > lateFrames ? now : start_, 0, frames());
    // The flush, the sound and the uncork reach the server in this order, in one go.
    drop(pa_stream_flush(stream_, nullptr, nullptr));
    write(std::size_t(bufferFrames * frameBytes));
    drop(pa_stream_cork(stream_, 0, nullptr, nullptr));
    // The server answers in order: its answer to this is the first report made after the
    // flush, so the first that speaks of this play.
    pa_operation* report = pa_stream_update_timing_info(stream_, &SoundStream::timingAnswered, this);
    if (report)
        reportedFrom_ = ++timingAsked_;
    drop(report);
}

// Writes up to `bytes` from the cursor, at the volume.
void SoundStream::write(std::size_t bytes) {
    if (!running_ || !begun_ || !samples_)
        return;
    if (dry_) {
        // The server ran out of sound (the connection's thread was kept from a core for longer
        // than the buffer lasts): what was due meanwhile is skipped rather than played late,
        // so the sound stays on the clock, as the picture does.
        dry_ = false;
        const std::int64_t now = due();
        if (cursor_ < now - lateFrames)
            cursor_ = std::min(now, frames());
    }
    const std::int64_t count = std::min<std::int64_t>(std::int64_t(bytes) / frameBytes, frames() - cursor_);
    if (count <= 0)
        return;
    scratch_.resize(std::size_t(count * channels));
    samples_->read(cursor_, count, scratch_.data());
    const float gain = volume_.load(std::memory_order_relaxed);
    if (gain < 1.0f)
        for (std::int16_t& sample : scratch_)
            sample = std::int16_t(std::lrint(float(sample) * gain));
    if (pa_stream_write(stream_, scratch_.data(), std::size_t(count * frameBytes), nullptr, 0,
                        PA_SEEK_RELATIVE) < 0)
        return;
    cursor_ += count;
}

// What is heard, from the server's own report of how far it has read this stream and how long
// what it read takes to reach the speakers (a sink that rendered far ahead while idle reports a
// long wait, during which nothing of this play is heard yet). The library's own latency figure
// is not used: its smoothed clock never goes back, so after a long wait of the sink or a flush it
// reports nothing left to hear, and the position ran ahead of the sound by all the server held.
// The player moves the report on with the time since it was made. Until the server has reported
// on a new play, nothing is said to be heard.
void SoundStream::publish() {
    Heard now{play_, false, start_, cursor_, monotonicNanoseconds()};
    const pa_timing_info* timing = running_ && begun_ && timingAnswered_ >= reportedFrom_ &&
                                           pa_stream_get_state(stream_) == PA_STREAM_READY
                                       ? pa_stream_get_timing_info(stream_)
                                       : nullptr;
    if (timing && !timing->write_index_corrupt && !timing->read_index_corrupt) {
        // The write index moves with every write, as the cursor does; the read index and the
        // sink's wait are as they were when the report was made.
        const std::int64_t unheard = (timing->write_index - timing->read_index) / frameBytes +
                                     std::int64_t(timing->sink_usec) * sampleRate / 1000000;
        now.sounding = true;
        now.frame = cursor_ - unheard;
        now.at -= std::int64_t(pa_timeval_age(&timing->timestamp)) * 1000;
    }
    const std::lock_guard lock(heardMutex_);
    heard_ = now;
}

SoundStream::Heard SoundStream::heard() const {
    const std::lock_guard lock(heardMutex_);
    return heard_;
}

void SoundStream::stateChanged(pa_stream* stream, void* self) {
    auto* out = static_cast<SoundStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        out->begin();
    } else if (state == PA_STREAM_FAILED) {
        qCWarning(lcSoundStream).noquote()
            << QStringLiteral("⚠️ The sound server ended a stream: %1")
                   .arg(QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(stream)))));
    }
    out->publish();
}

void SoundStream::writable(pa_stream*, std::size_t bytes, void* self) {
    auto* out = static_cast<SoundStream*>(self);
    out->write(bytes);
    out->publish();
}

void SoundStream::ranDry(pa_stream*, void* self) {
    static_cast<SoundStream*>(self)->dry_ = true;
}

void SoundStream::timingUpdated(pa_stream*, void* self) {
    static_cast<SoundStream*>(self)->publish();
}

void SoundStream::timingAnswered(pa_stream*, int, void* self) {
    auto* out = static_cast<SoundStream*>(self);
    ++out->timingAnswered_;
    out->publish();
}

} // namespace tavrello
