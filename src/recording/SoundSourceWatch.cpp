/*
 * Wraps PulseAudio's asynchronous questions in plain blocking calls, over a connection that has
 * its own thread. A caller takes the loop's lock, sends a question and polls, letting the lock go
 * between looks, while a callback on the loop's thread fills an answer on the caller's stack.
 * start() resolves the source and the take's stream to server indexes and then subscribes; removal
 * events are matched against those indexes under the same lock. After a loss, replacement() finds
 * a candidate and follow() points the same connection at it.
 */
#include "recording/SoundSourceWatch.h"

#include <QLoggingCategory>
#include <atomic>
#include <chrono>
#include <mutex>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <thread>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcSourceWatch, "com.app.Tavrello.Microphone")

// How long any question to the sound server is waited for.
constexpr auto answerLimit = std::chrono::seconds(1);

// The connection's lock, for std::lock_guard.
struct LoopLock {
    pa_threaded_mainloop* loop;
    void lock() { pa_threaded_mainloop_lock(loop); }
    void unlock() { pa_threaded_mainloop_unlock(loop); }
};
using Locked = std::lock_guard<LoopLock>;

// What the server said of one source, or of itself.
struct Answer {
    // Set when the server has finished answering, even with an error: done with no source means
    // the name is unknown.
    bool done = false;
    std::optional<SoundSourceWatch::Source> source;
    std::uint32_t index = PA_INVALID_INDEX;
    bool monitor = false;
    QString defaultSource;
};

// Called once with the source and last 0, then without one and last 1; an unknown name gives only
// a negative last. The strings belong to the library and are copied here.
void sourceAnswered(pa_context*, const pa_source_info* info, int last, void* data) {
    auto* answer = static_cast<Answer*>(data);
    if (info) {
        answer->source =
            SoundSourceWatch::Source{QString::fromUtf8(info->name), QString::fromUtf8(info->description)};
        answer->index = info->index;
        answer->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    }
    if (last != 0)
        answer->done = true;
}

struct OutputAnswer {
    QByteArray stream;
    bool done = false;
    std::uint32_t index = PA_INVALID_INDEX;
};

// Called for each recording stream on the server, whichever program owns it; should two bear the
// same name, the later one listed wins.
void outputAnswered(pa_context*, const pa_source_output_info* info, int last, void* data) {
    auto* answer = static_cast<OutputAnswer*>(data);
    if (info) {
        const char* name = pa_proplist_gets(info->proplist, PA_PROP_MEDIA_NAME);
        if (name && answer->stream == name)
            answer->index = info->index;
    }
    if (last != 0)
        answer->done = true;
}

// A single call with no end marker, so done is set even when info is null, and the name then stays
// empty.
void serverAnswered(pa_context*, const pa_server_info* info, void* data) {
    auto* answer = static_cast<Answer*>(data);
    if (info && info->default_source_name)
        answer->defaultSource = QString::fromUtf8(info->default_source_name);
    answer->done = true;
}
} // namespace

struct SoundSourceWatch::Impl {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Set on the loop's thread and read by gone() without the lock, so asking never waits for the
    // loop.
    std::atomic<bool> gone{false};
    // Under the loop's lock:
    Source watched;
    std::uint32_t index = PA_INVALID_INDEX;
    std::uint32_t output = PA_INVALID_INDEX; // the take's stream

    ~Impl() {
        if (!loop)
            return;
        if (context) {
            {
                LoopLock mutex{loop};
                const Locked locked(mutex);
                // Cleared first, so that no event reaches an Impl being destroyed.
                pa_context_set_subscribe_callback(context, nullptr, nullptr);
                pa_context_disconnect(context);
                pa_context_unref(context);
            }
        }
        // Stopping joins the loop's thread, which needs the lock to finish: the block above has to
        // release it first.
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    // With the lock held: lets the connection's thread work until `done` says so, or at most
    // answerLimit (the questions are few: at the start and when the microphone goes).
    template <typename Done> bool waitUntil(Done done) {
        // The deadline is fresh for each call, so the waits of several questions add up.
        const auto until = std::chrono::steady_clock::now() + answerLimit;
        while (!done() && std::chrono::steady_clock::now() < until) {
            // The loop's thread runs callbacks only while it can take the lock. The caller must
            // hold it exactly once, or this unlock would not free it and no answer would come.
            pa_threaded_mainloop_unlock(loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(loop);
        }
        return done();
    }

    // With the lock held: waits for the answer to `operation` (cancelled when it comes late,
    // so that it never writes into an answer that is gone).
    bool await(pa_operation* operation, const bool& done) {
        // `done` is a reference into the caller's answer, which the callback changes during the
        // wait; a copy would stay false.
        if (!operation)
            return false;
        waitUntil([&] { return done; });
        if (!done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return done;
    }

    Answer source(const QString& name) {
        Answer answer;
        const QByteArray utf8 = name.toUtf8();
        await(pa_context_get_source_info_by_name(context, utf8.constData(), &sourceAnswered, &answer),
              answer.done);
        return answer;
    }

    // The index of the stream named `stream`.
    std::uint32_t outputNamed(const QString& stream) {
        // Only the name is given: index stays PA_INVALID_INDEX when no stream matches or no answer
        // comes.
        OutputAnswer answer{stream.toUtf8()};
        await(pa_context_get_source_output_info_list(context, &outputAnswered, &answer), answer.done);
        return answer.index;
    }

    QString defaultSource() {
        Answer answer;
        await(pa_context_get_server_info(context, &serverAnswered, &answer), answer.done);
        return answer.defaultSource;
    }

    // Runs on the loop's thread with the lock already held, so it reads the fields directly. It
    // must not wait for an answer, which only this thread could deliver.
    static void event(pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* self) {
        auto* impl = static_cast<Impl*>(self);
        // The type packs what changed and how into one value, hence a mask for each. The exchange
        // lets one loss be reported and acted on once.
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE &&
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE &&
            index == impl->index && !impl->gone.exchange(true)) {
            qCInfo(lcSourceWatch).noquote()
                << QStringLiteral("The microphone \"%1\" went away").arg(impl->watched.name);
            // Moved to another source, the take's stream may wait there for sound for seconds
            // (an idle output's monitor): ended, its reader hears of the loss now.
            if (impl->output != PA_INVALID_INDEX)
                pa_operation_unref(
                    pa_context_kill_source_output(impl->context, impl->output, nullptr, nullptr));
        }
    }
};

std::unique_ptr<SoundSourceWatch> SoundSourceWatch::start(const QString& source, const QString& stream) {
    auto impl = std::make_unique<Impl>();
    impl->loop = pa_threaded_mainloop_new();
    if (!impl->loop)
        return nullptr;
    pa_threaded_mainloop_set_name(impl->loop, "Microphone watch");
    if (pa_threaded_mainloop_start(impl->loop) < 0) {
        pa_threaded_mainloop_free(impl->loop);
        // Nulled so that ~Impl returns early and doesn't stop and free the loop again.
        impl->loop = nullptr;
        return nullptr;
    }
    // Declared after impl, so an early return releases the lock before ~Impl takes it. It keeps
    // its own copy of the loop's pointer and still unlocks once impl has been moved from.
    LoopLock mutex{impl->loop};
    const Locked locked(mutex);
    impl->context = pa_context_new(pa_threaded_mainloop_get_api(impl->loop), "Tavrello microphone");
    if (!impl->context)
        return nullptr;
    if (pa_context_connect(impl->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    Impl& w = *impl;
    // A failed connection also ends the wait, hence the second look at the state below.
    const bool ready = w.waitUntil([&w] {
        const pa_context_state_t state = pa_context_get_state(w.context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!ready || pa_context_get_state(w.context) != PA_CONTEXT_READY)
        return nullptr;
    // "default" is resolved once, here: a later change of the default does not move the watch.
    const QString name = source == QLatin1String("default") ? w.defaultSource() : source;
    const Answer found = name.isEmpty() ? Answer{} : w.source(name);
    if (!found.source)
        return nullptr;
    w.watched = *found.source;
    w.index = found.index;
    w.output = w.outputNamed(stream);
    // The pointer stays good after the return, since only the unique_ptr moves, not the Impl.
    pa_context_set_subscribe_callback(w.context, &Impl::event, &w);
    pa_operation_unref(pa_context_subscribe(w.context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr));
    return std::unique_ptr<SoundSourceWatch>(new SoundSourceWatch(std::move(impl)));
}

SoundSourceWatch::SoundSourceWatch(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

// Defaulted here, where Impl is complete, as unique_ptr needs to delete it.
SoundSourceWatch::~SoundSourceWatch() = default;

SoundSourceWatch::Source SoundSourceWatch::watched() const {
    LoopLock mutex{d->loop};
    const Locked locked(mutex);
    return d->watched;
}

bool SoundSourceWatch::gone() const {
    return d->gone.load();
}

std::optional<SoundSourceWatch::Source> SoundSourceWatch::replacement() {
    LoopLock mutex{d->loop};
    const Locked locked(mutex);
    if (pa_context_get_state(d->context) != PA_CONTEXT_READY)
        return std::nullopt;
    const QString name = d->defaultSource();
    if (name.isEmpty() || (name == d->watched.name && d->gone))
        return std::nullopt;
    const Answer found = d->source(name);
    // Compared by index: if source 5 is watched and still the default, the answer is 5 again and
    // nothing is offered.
    if (!found.source || found.monitor || found.index == d->index)
        return std::nullopt;
    return found.source;
}

void SoundSourceWatch::follow(const Source& source, const QString& stream) {
    LoopLock mutex{d->loop};
    const Locked locked(mutex);
    // Source carries no index, so the server is asked for it again.
    const Answer found = d->source(source.name);
    d->watched = source;
    d->index = found.source ? found.index : PA_INVALID_INDEX;
    d->output = d->outputNamed(stream);
    // Clearing it rearms event() for the next loss; a source that is already unknown counts as
    // gone at once.
    d->gone = !found.source;
}

} // namespace tavrello
