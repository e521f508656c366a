/*
 * Receives a desktop's shared screen from PipeWire and hands it on as pictures with rising time
 * stamps to one reading thread. connect() builds the link and offers the pixel formats; PipeWire's
 * data thread then copies each usable buffer into a single slot, where a newer picture replaces an
 * unread one. The reader calls waitForFirst() once and then next() and owed(), which empty the
 * slot or repeat the last picture while the screen stands still. One mutex guards what these
 * threads share, and the first end reported is the one kept. pipeWireProblem() stands apart: it
 * asks PipeWire one question on a short-lived loop of its own.
 */
#include "recording/PipeWireScreenStream.h"

#include "recording/X11CaptureStreamRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/utils/result.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace tavrello {

// Counts from the steady clock's own epoch, so a value turns straight back into a time_point, as
// end(), waitForFirst() and next() do. It cannot be compared with wall clock times.
int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The codes in use: 1 connecting failed, 2 the check or the running stream failed, 3 the sharing
// ended, 4 the connection was lost, 5 no first picture came.
AppError pipeWireError(int code, const QString& message) {
    return {QStringLiteral("PipeWire"), code, message};
}

namespace {

// Both sides name the order of the bytes in memory, so rows are copied unchanged. Each format here
// takes four bytes a pixel, which onProcess() counts on (width * 4); one added here must too, and
// belongs in connect()'s offer as well.
AVPixelFormat pixelFormat(uint32_t format) {
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
        return AV_PIX_FMT_BGR0;
    case SPA_VIDEO_FORMAT_BGRA:
        return AV_PIX_FMT_BGRA;
    case SPA_VIDEO_FORMAT_RGBx:
        return AV_PIX_FMT_RGB0;
    case SPA_VIDEO_FORMAT_RGBA:
        return AV_PIX_FMT_RGBA;
    case SPA_VIDEO_FORMAT_xRGB:
        return AV_PIX_FMT_0RGB;
    case SPA_VIDEO_FORMAT_ARGB:
        return AV_PIX_FMT_ARGB;
    // Also the answer while no format is agreed yet, as the zeroed format is the unknown one;
    // onProcess() then skips the picture.
    default:
        return AV_PIX_FMT_NONE;
    }
}

} // namespace

// PipeWire's callbacks get this struct's address as their data, so it must stay where it is until
// the destructor has stopped the loop.
struct PipeWireScreenStream::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};
    // The node, the frame length and the callback are set by connect() before the loop's thread
    // starts and stay as they are, so they are read without the mutex.
    uint32_t nodeId = 0;
    int64_t frameMicros = 33333;
    Ended ended;
    // Set as the destructor begins, so that tearing the stream down is not reported as an end.
    bool closing = false;

    // Guards the fields below and closing. It is held briefly, as the data thread needs it for
    // every picture: pixels are copied outside it.
    mutable std::mutex mutex;
    // Set on the loop's thread, read on the data thread where pictures are taken.
    spa_video_info_raw format{};
    std::condition_variable arrived;
    AvFramePtr latest; // the newest picture not handed over yet
    AvFramePtr last;   // the picture handed over last, for repeats
    // The stamp of last. Each repeat moves it on by frameMicros, so it may lag behind the present
    // when the reader was held up.
    int64_t lastMicros = 0;
    bool hasEnded = false;
    // Repeats are handed over by next() up to this moment and not beyond it.
    int64_t endMicros = 0;
    // When the stream last began to stream (0 while it does not): the desktop sends the screen
    // as it starts, and after that only what changes.
    int64_t streamingSinceMicros = 0;
    std::optional<AppError> endError;

    // Several signs may tell of one end (the node removed, then the stream unconnected). The first
    // one sets the time and the error; later ones return early, so the callback runs at most once.
    void end(const AppError& error, const QString& why) {
        int64_t endedMicros = 0;
        {
            std::lock_guard lock(mutex);
            if (hasEnded || closing)
                return;
            hasEnded = true;
            endMicros = endedMicros = steadyMicros();
            endError = error;
        }
        arrived.notify_all();
        // Called without the mutex, so the callback may ask for error() or endedMicros(). It must
        // not drop the last reference to the stream here: the destructor stops the loop's thread
        // and waits for it, which that thread cannot do for itself.
        if (ended)
            ended(std::chrono::steady_clock::time_point(std::chrono::microseconds(endedMicros)), why);
    }

    // Copies one buffer's pixels into a frame of our own, since PipeWire fills the buffer again
    // once it is given back. Whatever the buffer holds, it goes back at the end; buffers kept here
    // would leave the desktop none to fill.
    void onProcess() {
        pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
        if (!buffer)
            return;
        const spa_buffer* spa = buffer->buffer;
        spa_video_info_raw current{};
        {
            std::lock_guard lock(mutex);
            // A copy of the format keeps width, height and pixel order in step with each other
            // while the loop's thread may store a new one.
            current = format;
        }
        const AVPixelFormat pixels = pixelFormat(current.format);
        const int width = int(current.size.width);
        const int height = int(current.size.height);
        // A buffer without pixels (only the pointer moved) or a damaged one changes nothing.
        if (spa->n_datas > 0 && spa->datas[0].data && spa->datas[0].chunk->size > 0 &&
            !(spa->datas[0].chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) && pixels != AV_PIX_FMT_NONE &&
            width > 0 && height > 0) {
            const spa_data& data = spa->datas[0];
            // Rows may be padded, so the stride can exceed width * 4. Without a positive stride
            // the rows are taken as packed.
            const int stride = data.chunk->stride > 0 ? data.chunk->stride : width * 4;
            const auto* source = static_cast<const uint8_t*>(data.data) + data.chunk->offset;
            // Guards the unsigned subtraction: an offset past the end gives 0 rather than a huge
            // number.
            const size_t available =
                data.maxsize > data.chunk->offset ? data.maxsize - data.chunk->offset : 0;
            AvFramePtr frame(av_frame_alloc());
            frame->format = pixels;
            frame->width = width;
            frame->height = height;
            // The last row needs only its pixels, not its padding. For 1920x1080 with a stride of
            // 7744 that is 7744 * 1079 + 7680 = 8363456 bytes; a smaller buffer is skipped instead
            // of read past its end.
            if (size_t(stride) * size_t(height - 1) + size_t(width) * 4 <= available &&
                av_frame_get_buffer(frame.get(), 0) >= 0) {
                // Copied row by row because FFmpeg chooses its own line size, which can differ
                // from the stride.
                for (int row = 0; row < height; ++row)
                    std::memcpy(frame->data[0] + size_t(row) * frame->linesize[0],
                                source + size_t(row) * stride, size_t(width) * 4);
                {
                    std::lock_guard lock(mutex);
                    // A picture the reader has not fetched is dropped here, so a slow reader gets
                    // the newest one and no queue builds up.
                    latest = std::move(frame);
                }
                arrived.notify_all();
            }
        }
        pw_stream_queue_buffer(stream, buffer);
    }

    // Runs once the two ends agree on a format, and again when it changes, such as for a new
    // screen size. A null param clears the format; the last one is then kept.
    void onParamChanged(uint32_t id, const spa_pod* param) {
        if (id != SPA_PARAM_Format || !param)
            return;
        uint32_t mediaType = 0;
        uint32_t mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
            mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        {
            std::lock_guard lock(mutex);
            format = info;
        }
        // Pictures in memory that can be read as they are: shared memory, or memory of the
        // process itself.
        uint8_t bytes[256];
        // Asks for 8 buffers (2 to 16 will do) of one block each, as packed RGB has a single plane
        // and onProcess() reads only datas[0]. The data types are a set of bits, one for each kind
        // of memory accepted.
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        // Answers the format; the builder's bytes need to live only until this call returns.
        pw_stream_update_params(stream, params, 1);
    }

    void onStateChanged(pw_stream_state old, pw_stream_state state, const char* message) {
        screenRecorderLog(QStringLiteral("🎬 [DEBUG] Screen stream: %1 → %2")
                              .arg(QString::fromUtf8(pw_stream_state_as_string(old)),
                                   QString::fromUtf8(pw_stream_state_as_string(state))));
        {
            std::lock_guard lock(mutex);
            // Stored before the notify below, so that waitForFirst() wakes and counts its second
            // from the new start. Any other state sets 0, which stops it from asking again.
            streamingSinceMicros = state == PW_STREAM_STATE_STREAMING ? steadyMicros() : 0;
        }
        arrived.notify_all();
        if (state == PW_STREAM_STATE_ERROR)
            end(pipeWireError(2, QStringLiteral("The screen stream failed: %1")
                                     .arg(QString::fromUtf8(message ? message : "unknown error"))),
                QStringLiteral("it failed: %1").arg(QString::fromUtf8(message ? message : "unknown error")));
        else if (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED)
            end(pipeWireError(3, QStringLiteral("The screen stream ended")),
                QStringLiteral("the desktop stopped sharing the screen"));
    }

    // PipeWire's C callbacks carry the Impl as plain data; these static functions turn it back and
    // pass the call on.
    static void process(void* data) { static_cast<Impl*>(data)->onProcess(); }
    static void paramChanged(void* data, uint32_t id, const spa_pod* param) {
        static_cast<Impl*>(data)->onParamChanged(id, param);
    }
    static void stateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error) {
        static_cast<Impl*>(data)->onStateChanged(old, state, error);
    }
    // The node that was shared went away (the user stopped sharing on the desktop).
    static void globalRemoved(void* data, uint32_t id) {
        auto* self = static_cast<Impl*>(data);
        if (id == self->nodeId)
            self->end(pipeWireError(3, QStringLiteral("The screen stream ended")),
                      QStringLiteral("the desktop stopped sharing the screen"));
    }
    static void coreError(void* data, uint32_t id, int, int res, const char* message) {
        // Errors of single objects arrive here too. Only a broken pipe on the core itself means
        // that the whole connection is gone.
        if (id == PW_ID_CORE && res == -EPIPE)
            static_cast<Impl*>(data)->end(
                pipeWireError(4, QStringLiteral("The connection to PipeWire was lost: %1")
                                     .arg(QString::fromUtf8(message ? message : spa_strerror(res)))),
                QStringLiteral("PipeWire stopped"));
    }
};

namespace {

// PipeWire keeps a pointer to such a table rather than a copy, so the tables last as long as the
// program. Events left null are not called.
const pw_stream_events streamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = &PipeWireScreenStream::Impl::stateChanged;
    events.param_changed = &PipeWireScreenStream::Impl::paramChanged;
    events.process = &PipeWireScreenStream::Impl::process;
    return events;
}();

const pw_registry_events registryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global_remove = &PipeWireScreenStream::Impl::globalRemoved;
    return events;
}();

const pw_core_events coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = &PipeWireScreenStream::Impl::coreError;
    return events;
}();

} // namespace

PipeWireScreenStream::PipeWireScreenStream() : d(std::make_unique<Impl>()) {}

// Also clears up after a connect() that failed halfway, hence a test for each part. It must not
// run on the loop's own thread.
PipeWireScreenStream::~PipeWireScreenStream() {
    if (!d->loop)
        return;
    // The loop may still be running callbacks; its lock keeps them out while the stream, registry
    // and core are taken apart, users before the core they depend on.
    pw_thread_loop_lock(d->loop);
    {
        std::lock_guard lock(d->mutex);
        d->closing = true;
    }
    if (d->stream)
        pw_stream_destroy(d->stream);
    if (d->registry)
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(d->registry));
    if (d->core)
        pw_core_disconnect(d->core);
    pw_thread_loop_unlock(d->loop);
    // The lock is released first: the loop's thread needs it to finish, and stopping waits for
    // that thread. The context and the loop go only after the thread has ended.
    pw_thread_loop_stop(d->loop);
    if (d->context)
        pw_context_destroy(d->context);
    pw_thread_loop_destroy(d->loop);
}

namespace {

// Both pipeWireProblem() and connect() come through here, possibly on different threads at once;
// the second waits until the first is done.
void initialisePipeWire() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
}

// One question to PipeWire's core, and its answer.
struct CoreSync {
    pw_main_loop* loop = nullptr;
    // The number of our question; an answer with another number is not ours.
    int seq = 0;
    bool answered = false;
    QString error;
};

const pw_core_events syncEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = [](void* data, uint32_t id, int seq) {
        auto* sync = static_cast<CoreSync*>(data);
        if (id == PW_ID_CORE && seq == sync->seq) {
            sync->answered = true;
            pw_main_loop_quit(sync->loop);
        }
    };
    events.error = [](void* data, uint32_t id, int, int res, const char* message) {
        auto* sync = static_cast<CoreSync*>(data);
        if (id != PW_ID_CORE)
            return;
        // An error without text is described by its code, so that error is not left empty:
        // pipeWireProblem() tells a failure by that.
        sync->error =
            message && *message ? QString::fromUtf8(message) : QString::fromLocal8Bit(spa_strerror(res));
        pw_main_loop_quit(sync->loop);
    };
    return events;
}();

// Joined to messages that already end in a full stop and a space.
const QString restartPipeWire = QStringLiteral(
    "Restart PipeWire (systemctl --user restart pipewire wireplumber) or log in again, then press Record.");

} // namespace

// Runs a private loop on the calling thread until one of three things stops it: the answer, an
// error of the core, or the timer. Neither an answer nor an error then means that the time ran
// out.
std::optional<AppError> pipeWireProblem(std::chrono::milliseconds limit) {
    initialisePipeWire();
    pw_main_loop* loop = pw_main_loop_new(nullptr);
    pw_context* context = loop ? pw_context_new(pw_main_loop_get_loop(loop), nullptr, 0) : nullptr;
    if (!context) {
        if (loop)
            pw_main_loop_destroy(loop);
        return pipeWireError(2,
                             QStringLiteral("Screen recording needs PipeWire, which cannot be used here."));
    }
    std::optional<AppError> problem;
    pw_core* core = pw_context_connect(context, nullptr, 0);
    if (!core) {
        problem = pipeWireError(2, QStringLiteral("Screen recording needs PipeWire, which is not running. ") +
                                       restartPipeWire);
    } else {
        // Its socket may take the connection while PipeWire itself hangs (stopped, or stuck):
        // only its answer to a question says that it runs.
        CoreSync sync;
        sync.loop = loop;
        spa_hook listener{};
        pw_core_add_listener(core, &listener, &syncEvents, &sync);
        // The answer is dispatched only inside pw_main_loop_run() below, so seq is stored before
        // the done event compares it.
        sync.seq = pw_core_sync(core, PW_ID_CORE, 0);
        spa_source* timer = pw_loop_add_timer(
            pw_main_loop_get_loop(loop),
            [](void* data, uint64_t) { pw_main_loop_quit(static_cast<pw_main_loop*>(data)); }, loop);
        timespec value{};
        // The limit is split into seconds and nanoseconds: 1500 ms gives 1 s and 500000000 ns. It
        // must be above zero, as a zero time disarms the timer. The zero interval makes it fire
        // once.
        value.tv_sec = time_t(limit.count() / 1000);
        value.tv_nsec = long(limit.count() % 1000) * 1000000L;
        timespec once{};
        pw_loop_update_timer(pw_main_loop_get_loop(loop), timer, &value, &once, false);
        pw_main_loop_run(loop);
        pw_loop_destroy_source(pw_main_loop_get_loop(loop), timer);
        // The hook and sync live on this stack frame, so the listener is taken off before they go
        // out of scope.
        spa_hook_remove(&listener);
        pw_core_disconnect(core);
        // An error comes first, since it also leaves answered false and would otherwise read as a
        // timeout.
        if (!sync.error.isEmpty())
            problem = pipeWireError(
                2, QStringLiteral("Screen recording needs PipeWire, which failed (%1). ").arg(sync.error) +
                       restartPipeWire);
        else if (!sync.answered)
            problem = pipeWireError(
                2,
                QStringLiteral("PipeWire, through which the desktop shares the screen, did not answer within "
                               "%1 seconds. ")
                        .arg(double(limit.count()) / 1000.0) +
                    restartPipeWire);
    }
    pw_context_destroy(context);
    pw_main_loop_destroy(loop);
    return problem;
}

// On failure self goes out of scope and its destructor undoes whatever was built. Success means
// only that the request was accepted: the format, the pictures and later failures arrive through
// the callbacks.
std::shared_ptr<PipeWireScreenStream> PipeWireScreenStream::connect(int remoteFd, uint32_t nodeId,
                                                                    int framesPerSecond, Ended ended,
                                                                    std::optional<AppError>& error) {
    initialisePipeWire();
    std::shared_ptr<PipeWireScreenStream> self(new PipeWireScreenStream);
    Impl& d = *self->d;
    d.nodeId = nodeId;
    // The length of a frame, rounded down: 60 a second gives 16666, and 0 is raised to 1, giving
    // 1000000. The clamp also keeps the divisor from being zero.
    d.frameMicros = 1000000 / std::clamp(framesPerSecond, 1, 240);
    d.ended = std::move(ended);
    d.loop = pw_thread_loop_new("screen-stream", nullptr);
    d.context = d.loop ? pw_context_new(pw_thread_loop_get_loop(d.loop), nullptr, 0) : nullptr;
    if (!d.context || pw_thread_loop_start(d.loop) < 0) {
        // No core has taken the descriptor over yet, so it is closed here.
        if (remoteFd >= 0)
            ::close(remoteFd);
        error = pipeWireError(1, QStringLiteral("Cannot start PipeWire"));
        return nullptr;
    }
    // The loop's thread already runs, so objects are made and listeners added under its lock; no
    // event can slip in before its listener is there.
    pw_thread_loop_lock(d.loop);
    d.core = remoteFd >= 0 ? pw_context_connect_fd(d.context, remoteFd, nullptr, 0)
                           : pw_context_connect(d.context, nullptr, 0);
    if (!d.core) {
        // Saved at once, as the unlock may change errno. The unlock has to come before the return,
        // because self's destructor stops the loop.
        const int code = errno;
        pw_thread_loop_unlock(d.loop);
        error = pipeWireError(1, QStringLiteral("Cannot connect to PipeWire: %1")
                                     .arg(QString::fromLocal8Bit(std::strerror(code))));
        return nullptr;
    }
    pw_core_add_listener(d.core, &d.coreListener, &coreEvents, &d);
    d.registry = pw_core_get_registry(d.core, PW_VERSION_REGISTRY, 0);
    if (d.registry)
        pw_registry_add_listener(d.registry, &d.registryListener, &registryEvents, &d);
    d.stream = pw_stream_new(d.core, "Tavrello screen recording",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    // The status reported if the stream could not even be made.
    int status = -ENOMEM;
    if (d.stream) {
        pw_stream_add_listener(d.stream, &d.streamListener, &streamEvents, &d);
        uint8_t bytes[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
        spa_rectangle defaultSize = SPA_RECTANGLE(1280, 720);
        spa_rectangle minSize = SPA_RECTANGLE(1, 1);
        spa_rectangle maxSize = SPA_RECTANGLE(16384, 16384);
        spa_fraction defaultRate = SPA_FRACTION(uint32_t(std::clamp(framesPerSecond, 1, 240)), 1);
        spa_fraction minRate = SPA_FRACTION(0, 1);
        spa_fraction maxRate = SPA_FRACTION(1000, 1);
        const spa_pod* params[1];
        // The first format is the default and is then listed again among the choices, so 7 counts
        // six formats. The lowest rate of 0 admits desktops that send pictures only on changes.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(7, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                                   SPA_VIDEO_FORMAT_ARGB),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
        status = pw_stream_connect(d.stream, PW_DIRECTION_INPUT, nodeId,
                                   // Pictures are taken on PipeWire's data thread: a picture
                                   // handed to the loop's thread instead waits in its queue
                                   // with the stream's address, and when the stream is
                                   // destroyed meanwhile (a take stopped) it is read after
                                   // it was freed.
                                   pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                   PW_STREAM_FLAG_DONT_RECONNECT | PW_STREAM_FLAG_RT_PROCESS),
                                   params, 1);
    }
    pw_thread_loop_unlock(d.loop);
    if (status < 0) {
        error = pipeWireError(1, QStringLiteral("Cannot read the screen stream: %1")
                                     .arg(QString::fromLocal8Bit(spa_strerror(status))));
        return nullptr;
    }
    return self;
}

// Leaves the picture in latest for next() to hand over. A picture that came before the stream
// ended still counts as success.
std::optional<AppError> PipeWireScreenStream::waitForFirst(QSize& size, double& frameRate, int& pixelFormat,
                                                           std::chrono::milliseconds timeout) {
    // A desktop sends the screen once as the stream starts and then only what changes. That
    // one picture can be lost: a busy desktop sends it before this end of the link runs, or has
    // no free buffer for it at that moment, and drops it. A still screen then sends nothing
    // more. So when a second has gone since the stream began to stream and no picture came,
    // the stream pauses and resumes, upon which the desktop sends the screen again.
    constexpr int64_t askAfterMicros = 1000000;
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(d->mutex);
    while (!d->latest && !d->hasEnded) {
        auto wakeAt = until;
        if (d->streamingSinceMicros > 0)
            wakeAt = std::min(wakeAt, std::chrono::steady_clock::time_point(std::chrono::microseconds(
                                          d->streamingSinceMicros + askAfterMicros)));
        // Remembered so that a change of state ends the wait and the moment to ask again is worked
        // out afresh.
        const int64_t streamingSince = d->streamingSinceMicros;
        d->arrived.wait_until(lock, wakeAt, [&] {
            return d->latest || d->hasEnded || d->streamingSinceMicros != streamingSince;
        });
        if (d->latest || d->hasEnded || std::chrono::steady_clock::now() >= until)
            break;
        if (d->streamingSinceMicros > 0 && steadyMicros() >= d->streamingSinceMicros + askAfterMicros) {
            // Asked again a second later unless a picture comes. The loop's thread takes the
            // mutex while it holds the loop's lock: never the other way round.
            d->streamingSinceMicros = steadyMicros();
            lock.unlock();
            screenRecorderLog(
                QStringLiteral("🎬 [DEBUG] No picture of the screen yet: asking the desktop again"));
            pw_thread_loop_lock(d->loop);
            // Called without our mutex, as a change of state reported meanwhile needs it in
            // onStateChanged().
            pw_stream_set_active(d->stream, false);
            pw_stream_set_active(d->stream, true);
            pw_thread_loop_unlock(d->loop);
            lock.lock();
        }
    }
    if (!d->latest)
        return d->endError.value_or(pipeWireError(
            5, QStringLiteral("PipeWire sent no picture of the screen within %1 seconds. Press Record to try "
                              "again; if it keeps happening, restart PipeWire or log in again.")
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count())));
    size = QSize(d->latest->width, d->latest->height);
    pixelFormat = d->latest->format;
    // Taken from the rounded frame length, so it matches the spacing of repeats: 33333 gives about
    // 30.0003.
    frameRate = 1000000.0 / double(d->frameMicros);
    return std::nullopt;
}

// A new picture goes first, then a repeat that has fallen due. none only means nothing was due
// within the timeout, and the reader may call again.
PictureSource::Next PipeWireScreenStream::next(Picture& picture, std::chrono::milliseconds timeout) {
    std::unique_lock lock(d->mutex);
    const auto now = std::chrono::steady_clock::now();
    auto until = now + timeout;
    if (d->last) {
        // The last picture is due again one frame after it was handed over.
        const auto due =
            std::chrono::steady_clock::time_point(std::chrono::microseconds(d->lastMicros + d->frameMicros));
        until = std::min(until, due);
    }
    d->arrived.wait_until(lock, until, [this] { return d->latest || d->hasEnded; });
    if (d->latest) {
        picture.frame = std::move(d->latest);
        // Only the newest picture is kept, so the one handed over is the screen as it is now,
        // however long ago it came (a capture thread held up by starting the encoder hands it
        // over late); never before a repeat already handed over.
        picture.capturedMicros = std::max(steadyMicros(), d->last ? d->lastMicros + 1000 : 0);
        // The clone shares the pixels rather than copying them, so a reader must not write into a
        // picture it was given.
        d->last.reset(av_frame_clone(picture.frame.get()));
        d->lastMicros = picture.capturedMicros;
        return Next::picture;
    }
    // The screen looked as it last did until the stream ended.
    if (d->hasEnded && !(d->last && d->lastMicros + d->frameMicros <= d->endMicros))
        return Next::ended;
    if (d->last && steadyMicros() >= d->lastMicros + d->frameMicros) {
        picture.frame.reset(av_frame_clone(d->last.get()));
        // Stamped when it was due, not when it was fetched. A reader that comes late gets the
        // missed repeats one by one without waiting, evenly spaced.
        picture.capturedMicros = d->lastMicros + d->frameMicros;
        d->lastMicros = picture.capturedMicros;
        return picture.frame ? Next::picture : Next::none;
    }
    return Next::none;
}

// Gives one repeat a call, so it is called until it returns false. From a last stamp of 1000000 up
// to 1100000 it gives 1033333, 1066666 and 1099999. A new picture waiting in latest is left for
// next().
bool PipeWireScreenStream::owed(Picture& picture, int64_t untilMicros) {
    std::lock_guard lock(d->mutex);
    if (!d->last || d->lastMicros + d->frameMicros > untilMicros)
        return false;
    picture.frame.reset(av_frame_clone(d->last.get()));
    picture.capturedMicros = d->lastMicros + d->frameMicros;
    d->lastMicros = picture.capturedMicros;
    return picture.frame != nullptr;
}

// Under the mutex, so the flag and the time set by end() are seen together.
std::optional<int64_t> PipeWireScreenStream::endedMicros() const {
    std::lock_guard lock(d->mutex);
    return d->hasEnded ? std::optional<int64_t>(d->endMicros) : std::nullopt;
}

// Empty until the stream has ended; a timeout in waitForFirst() is returned there and not kept
// here.
std::optional<AppError> PipeWireScreenStream::error() const {
    std::lock_guard lock(d->mutex);
    return d->endError;
}

} // namespace tavrello
