#include "SoundStream.h"

#include "SoundServerState.h"
#include "document/ThreadPriority.h"

#include <QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcSoundStream, "com.app.Tavrello.AudioPlayer")

constexpr std::int64_t frameBytes = SoundStream::channels * std::int64_t(sizeof(std::int16_t));
constexpr std::int64_t bufferFrames = SoundStream::sampleRate * SoundStream::bufferMs / 1000;
// How long the first stream waits for the server to answer before playing silently.
constexpr pa_usec_t connectTimeoutUsec = 3 * PA_USEC_PER_SEC;
// How often the connection is tried again while no server answers.
constexpr pa_usec_t retryUsec = 500 * PA_USEC_PER_MSEC;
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
// lives while any stream does. When the server goes away (it was stopped or restarted, as a
// desktop's sound service is after an update), every stream loses its server stream and the
// connection is tried again every retryUsec, and at once when a play is asked for; once it
// answers, every stream gets a new server stream, and one that is playing goes on where its
// clock has got to. A stream the server ends while it still answers (its last output was
// unplugged or unloaded, and with it every stream playing there) is made anew the same way,
// on the default output, as soon as the server has one again.
class SoundServer {
public:
    static std::shared_ptr<SoundServer> connect() {
        static std::mutex mutex;
        static std::weak_ptr<SoundServer> shared;
        // A connection waits a little for the server to answer; after one that none answered,
        // the next connects in the background rather than hold up each audio layer that opens.
        static bool waitedInVain = false;
        const std::lock_guard lock(mutex);
        if (auto server = shared.lock())
            return server;
        auto server = std::shared_ptr<SoundServer>(new SoundServer(!waitedInVain));
        if (!server->loop_)
            return nullptr;
        waitedInVain = !server->answers();
        shared = server;
        return server;
    }

    ~SoundServer() {
        if (!loop_)
            return;
        pa_threaded_mainloop_stop(loop_);
        if (retry_)
            pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
        if (remake_)
            pa_threaded_mainloop_get_api(loop_)->time_free(remake_);
        dropContext();
        pa_threaded_mainloop_free(loop_);
    }

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    // Whether the server answers now (read on any thread).
    bool answers() const { return ready_.load(std::memory_order_acquire); }
    // Whether it answers and has an output to play on, as far as is known (read on any thread).
    bool hasOutput() const { return answers() && !noOutput_.load(std::memory_order_acquire); }

    // With the lock held: the streams that want a server stream whenever the server answers.
    void add(SoundStream* stream) { streams_.push_back(stream); }
    void remove(SoundStream* stream) { std::erase(streams_, stream); }

    // With the lock held: a play while no server answers tries the connection again now.
    void retrySoon() {
        if (retry_ && context_)
            pa_context_rttime_restart(context_, retry_, pa_rtclock_now());
    }

    // With the lock held, off the connection's thread: waits until the server has done
    // `operation`, or at most `limit`, so that a server that stopped answering never holds up
    // the window for long.
    void waitFor(pa_operation* operation, pa_usec_t limit) {
        if (!operation)
            return;
        waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, limit);
        pa_operation_unref(operation);
    }

    // With the lock held: the server ended a stream while it still answers. Either it has no
    // output left (the last one went away and took its streams with it: the streams are made
    // anew once one comes, and meanwhile the screens are told) or the stream was ended for
    // itself (it is made anew after retryUsec, as after a restart).
    void streamEnded(const QString& why) {
        if (!context_ || !answers())
            return;
        ended_ = why;
        drop(pa_context_get_sink_info_by_name(context_, "@DEFAULT_SINK@", &SoundServer::defaultSink, this));
    }

    // With the lock held: a stream has a server stream that plays; the output is back.
    void outputFound() {
        if (!noOutput_.exchange(false, std::memory_order_acq_rel))
            return;
        qCInfo(lcSoundStream) << "The sound server has an output again: audio layers are heard";
        SoundServerState::report({});
    }

    // An operation's callback that wakes waitFor.
    static void done(pa_stream*, int, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

private:
    explicit SoundServer(bool wait) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_)
            return;
        pa_threaded_mainloop_set_name(loop_, "Sound server");
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            return;
        }
        const Locked locked(loop_);
        // On the connection's thread: the context's first state change is told on this one.
        pa_threaded_mainloop_once_unlocked(loop_, &SoundServer::raisePriority, nullptr);
        connectContext();
        if (!wait || !context_)
            return;
        waitUntil([this] { return answers() || retry_; }, connectTimeoutUsec);
        if (!answers() && !retry_) {
            // It neither answers nor refuses: asked again later, as one that refused.
            lost(QStringLiteral("no answer"));
        }
    }

    // With the lock held, off the connection's thread: waits until `done` says so (asked each
    // time the connection's thread signals), or at most `limit`.
    template <typename Done> void waitUntil(Done done, pa_usec_t limit) {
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
        while (!done() && !late)
            pa_threaded_mainloop_wait(loop_);
        if (timer)
            pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    }

    // With the lock held: a new connection in place of the one before, which is dropped.
    void connectContext() {
        dropContext();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Tavrello");
        if (!context_)
            return;
        pa_context_set_state_callback(context_, &SoundServer::stateChanged, this);
        // A server that is not running is not started for us: without one the player is silent.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 && !retry_)
            lost(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
    }

    void dropContext() {
        if (!context_)
            return;
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }

    static void stateChanged(pa_context* context, void* self) {
        auto* server = static_cast<SoundServer*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            // A server slow to answer the first time may answer before it is asked again.
            if (server->retry_) {
                pa_threaded_mainloop_get_api(server->loop_)->time_free(server->retry_);
                server->retry_ = nullptr;
            }
            server->ready_.store(true, std::memory_order_release);
            if (server->told_)
                qCInfo(lcSoundStream) << "The sound server answers again: audio layers are heard";
            server->told_ = false;
            server->noOutput_.store(false, std::memory_order_release);
            SoundServerState::report({});
            // Outputs that come and go, and a change of the default one, are told to us.
            pa_context_set_subscribe_callback(context, &SoundServer::serverEvent, server);
            drop(pa_context_subscribe(
                context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr));
            server->attachAll();
        } else if (!PA_CONTEXT_IS_GOOD(state) && !server->retry_) {
            server->lost(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
        }
        pa_threaded_mainloop_signal(server->loop_, 0);
    }

    // With the lock held: every stream that has no server stream gets one. The one path by
    // which streams are made anew, after a restart of the server as after its outputs came back.
    void attachAll() {
        if (remake_) {
            pa_threaded_mainloop_get_api(loop_)->time_free(remake_);
            remake_ = nullptr;
        }
        for (SoundStream* stream : streams_)
            stream->attach();
    }

    // The answer to streamEnded's question: the default output, or none.
    static void defaultSink(pa_context* context, const pa_sink_info*, int last, void* self) {
        auto* server = static_cast<SoundServer*>(self);
        if (last == 0)
            return; // the output itself; its end follows
        if (last > 0) {
            // There is an output: the stream was ended for itself, and is made anew a little
            // later (a stream ended again and again is tried no more often than that).
            if (!server->remake_)
                server->remake_ = pa_context_rttime_new(context, pa_rtclock_now() + retryUsec,
                                                        &SoundServer::remake, server);
            return;
        }
        if (!server->noOutput_.exchange(true, std::memory_order_acq_rel)) {
            qCInfo(lcSoundStream).noquote()
                << QStringLiteral(
                       "The sound server has no output (%1): audio layers play silently until it has one")
                       .arg(server->ended_);
            SoundServerState::report(
                QStringLiteral("Sound cannot be played: the sound server has no output to play "
                               "on. It is heard again as soon as one is connected."));
        }
    }

    static void remake(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self) {
        auto* server = static_cast<SoundServer*>(self);
        api->time_free(event);
        server->remake_ = nullptr;
        server->attachAll();
    }

    // An output came, or the default output changed: streams waiting for one are made now.
    static void serverEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* self) {
        auto* server = static_cast<SoundServer*>(self);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        const bool outputCame =
            (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_NEW) ||
            (facility == PA_SUBSCRIPTION_EVENT_SERVER && kind == PA_SUBSCRIPTION_EVENT_CHANGE);
        if (outputCame && server->noOutput_.load(std::memory_order_acquire))
            server->attachAll();
    }

    // With the lock held: the server went away or never answered. Streams are silent but
    // clocked until it answers again.
    void lost(const QString& why) {
        ready_.store(false, std::memory_order_release);
        noOutput_.store(false, std::memory_order_release);
        if (remake_) {
            pa_threaded_mainloop_get_api(loop_)->time_free(remake_);
            remake_ = nullptr;
        }
        for (SoundStream* stream : streams_)
            stream->detach();
        if (!told_)
            qCInfo(lcSoundStream).noquote()
                << QStringLiteral("No sound server answers (%1): audio layers play silently until one does")
                       .arg(why);
        told_ = true;
        SoundServerState::report(QStringLiteral("Sound cannot be played: no sound server answers (%1). It is "
                                                "heard again as soon as PulseAudio or PipeWire is back.")
                                     .arg(why));
        if (context_)
            retry_ = pa_context_rttime_new(context_, pa_rtclock_now() + retryUsec, &SoundServer::retry, this);
    }

    static void retry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self) {
        auto* server = static_cast<SoundServer*>(self);
        api->time_free(event);
        server->retry_ = nullptr;
        server->connectContext();
    }

    // The thread that answers the server runs before ordinary work where the system allows it;
    // elsewhere the buffer the server holds covers its delays.
    static void raisePriority(pa_threaded_mainloop*, void*) { runBeforeOrdinaryWork(); }

    pa_threaded_mainloop* loop_ = nullptr;
    // Under the lock:
    pa_context* context_ = nullptr;
    pa_time_event* retry_ = nullptr;  // the next try, while no server answers
    pa_time_event* remake_ = nullptr; // the next making of streams the server ended
    bool told_ = false;               // the log says no server answers
    QString ended_;                   // why the server last ended a stream
    std::vector<SoundStream*> streams_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> noOutput_{false}; // the server answers but has no output to play on
};

std::int64_t SoundStream::monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<SoundStream> SoundStream::open(const QString& name) {
    // On the UI thread, where it tells the screens whether the server answers.
    SoundServerState::instance();
    std::shared_ptr<SoundServer> server = SoundServer::connect();
    if (!server)
        return nullptr;
    std::unique_ptr<SoundStream> out(new SoundStream(server, name));
    const Locked locked(server->loop());
    server->add(out.get());
    if (server->answers())
        out->attach();
    return out;
}

SoundStream::SoundStream(std::shared_ptr<SoundServer> server, const QString& name)
    : server_(std::move(server)), name_(name.toUtf8()) {}

SoundStream::~SoundStream() {
    const Locked locked(server_->loop());
    server_->remove(this);
    detach();
}

// A stream on the server, made corked, so that a play never waits for one to be negotiated.
void SoundStream::attach() {
    if (stream_)
        return;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, std::uint32_t(sampleRate), std::uint8_t(channels)};
    pa_context* context = server_->context();
    stream_ = pa_stream_new(context, name_.constData(), &spec, nullptr);
    if (!stream_) {
        qCWarning(lcSoundStream).noquote()
            << QStringLiteral("⚠️ The sound server refused a stream: %1")
                   .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
        return;
    }
    pa_stream_set_state_callback(stream_, &SoundStream::stateChanged, this);
    pa_stream_set_write_callback(stream_, &SoundStream::writable, this);
    pa_stream_set_underflow_callback(stream_, &SoundStream::ranDry, this);
    pa_stream_set_latency_update_callback(stream_, &SoundStream::timingUpdated, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.tlength = std::uint32_t(bufferFrames * frameBytes);
    attributes.prebuf = std::uint32_t(-1);
    attributes.minreq = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(-1);
    const auto flags =
        pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        qCWarning(lcSoundStream).noquote()
            << QStringLiteral("⚠️ The sound server refused a stream: %1")
                   .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
        detach();
    }
}

// Lets go of the server's stream (one that failed, or all of them once the server went away):
// the play goes on, silent but clocked, until there is a stream again.
void SoundStream::detach() {
    if (!stream_)
        return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
        pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    begun_ = false;
    // Reports still asked of that stream are never answered.
    timingAnswered_ = timingAsked_;
    publish();
}

bool SoundStream::hasOutput() const {
    return server_->hasOutput();
}

bool SoundStream::ready() const {
    return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void SoundStream::start(Samples samples, std::int64_t frame, std::uint64_t play, std::int64_t orderedAt) {
    const Locked locked(server_->loop());
    samples_ = std::move(samples);
    play_ = play;
    start_ = frame;
    orderedAt_ = orderedAt;
    running_ = samples_ != nullptr;
    begun_ = false;
    if (!server_->answers())
        server_->retrySoon();
    else if (!stream_)
        attach(); // the last one failed
    if (ready())
        begin();
    publish();
}

void SoundStream::stop() {
    const Locked locked(server_->loop());
    running_ = false;
    begun_ = false;
    if (ready()) {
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
    // The sound replaces whatever the server still holds from where it reads now, in the same
    // request (a flush before it was a request of its own, which a loaded server could play out
    // before the sound came: a seek was heard late, after a silence); then the uncork.
    write(std::size_t(bufferFrames * frameBytes), PA_SEEK_RELATIVE_ON_READ);
    drop(pa_stream_cork(stream_, 0, nullptr, nullptr));
    // The server answers in order: its answer to this is the first report made after the
    // flush, so the first that speaks of this play.
    pa_operation* report = pa_stream_update_timing_info(stream_, &SoundStream::timingAnswered, this);
    if (report)
        reportedFrom_ = ++timingAsked_;
    drop(report);
}

// Writes up to `bytes` from the cursor, at the volume; the first write of a play from where the
// server reads, the rest after what it holds.
void SoundStream::write(std::size_t bytes, pa_seek_mode_t seek) {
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
    if (pa_stream_write(stream_, scratch_.data(), std::size_t(count * frameBytes), nullptr, 0, seek) < 0)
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
    const pa_timing_info* timing = running_ && begun_ && timingAnswered_ >= reportedFrom_ && ready()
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
        out->server_->outputFound();
        out->begin();
    } else if (state == PA_STREAM_FAILED) {
        // With its server gone every stream ends; the connection tells of that once. A server
        // that still answers ended this stream (its output went away, or it was refused one):
        // it is made anew once there is an output to play on.
        pa_context* context = pa_stream_get_context(stream);
        const bool answers = PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
        const QString why = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        out->detach();
        if (answers)
            out->server_->streamEnded(why);
        return;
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
