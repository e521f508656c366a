#include "recording/SoundPacketReader.h"

#include "document/ThreadPriority.h"
#include "recording/CaptureInput.h"

#include <QLoggingCategory>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcSoundReader, "com.app.Tavrello.Microphone.Reader")
} // namespace

SoundPacketReader::~SoundPacketReader() {
    // Subclasses stop the thread before they go (it runs their run()).
}

void SoundPacketReader::start() {
    thread_ = std::thread([this] {
        // The moment a packet is taken is when its sound counts as heard: on a busy machine an
        // ordinary thread comes to a packet tens of milliseconds late, and to a burst's pieces
        // one after the other.
        if (!runBeforeOrdinaryWork())
            qCInfo(lcSoundReader).noquote()
                << QStringLiteral("The microphone is read as ordinary work (this user has no real-time "
                                  "allowance): on a busy computer its sound may lie a few hundredths of "
                                  "a second off its picture");
        run();
    });
}

void SoundPacketReader::deliver(AvPacketPtr packet, Clock::time_point arrived) {
    std::lock_guard lock(mutex_);
    packets_.push_back({std::move(packet), arrived, std::nullopt});
    changed_.notify_all();
}

void SoundPacketReader::deliverMark(ServerMark mark) {
    std::lock_guard lock(mutex_);
    packets_.push_back({nullptr, mark.at, mark});
    changed_.notify_all();
}

void SoundPacketReader::end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

std::optional<SoundPacketReader::Packet> SoundPacketReader::next(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [this] { return !packets_.empty() || ended_; });
    if (packets_.empty())
        return std::nullopt;
    Packet p = std::move(packets_.front());
    packets_.pop_front();
    return p;
}

bool SoundPacketReader::ended() const {
    std::lock_guard lock(mutex_);
    return ended_ && packets_.empty();
}

void SoundPacketReader::stop() {
    stopping_ = true;
    wake();
    if (thread_.joinable())
        thread_.join();
}

namespace {

// An input of FFmpeg's device layer (a generated source), read packet by packet.
class DeviceSoundReader final : public SoundPacketReader {
public:
    DeviceSoundReader(AvInputPtr input, int index) : input_(std::move(input)), index_(index) {}
    ~DeviceSoundReader() override { stop(); }

    const AVCodecParameters* format() const override { return input_->streams[index_]->codecpar; }
    int streamIndex() const override { return index_; }

private:
    void run() override {
        while (!stopping()) {
            AvPacketPtr packet(av_packet_alloc());
            if (!packet)
                return end();
            const int status = av_read_frame(input_.get(), packet.get());
            const Clock::time_point arrived = Clock::now();
            if (status == AVERROR(EAGAIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (status < 0)
                return end();
            deliver(std::move(packet), arrived);
        }
        end();
    }

    AvInputPtr input_;
    int index_ = 0;
};

// A PulseAudio source, read with the sound server's client library: each fragment is handed
// over as the server sends it. The stream is asked for 48 kHz stereo, 16 bits (the server
// converts the source's own format), in fragments of 20 ms.
class PulseSoundReader final : public SoundPacketReader {
public:
    static constexpr int rate = 48000;
    static constexpr int channels = 2;
    static constexpr uint32_t fragmentBytes = rate / 50 * channels * 2;
    static constexpr int frameBytes = channels * 2;

    ~PulseSoundReader() override {
        stop();
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (mainloop_)
            pa_mainloop_free(mainloop_);
        avcodec_parameters_free(&format_);
    }

    const AVCodecParameters* format() const override { return format_; }
    int streamIndex() const override { return 0; }

    // Connects to the server (`server`, or the user's) and opens a record stream of `source`
    // ("default": the user's default input) named `streamName`. `interrupted` is polled while it
    // waits for the server. An error says why it could not.
    std::optional<AppError> open(const QString& source, const QString& server, const QString& streamName,
                                 int (*interrupted)(void*), void* opaque) {
        format_ = avcodec_parameters_alloc();
        mainloop_ = pa_mainloop_new();
        if (!format_ || !mainloop_)
            return AppError{QStringLiteral("PulseAudio"), ENOMEM, QStringLiteral("Out of memory")};
        format_->codec_type = AVMEDIA_TYPE_AUDIO;
        format_->codec_id = AV_CODEC_ID_PCM_S16LE;
        format_->format = AV_SAMPLE_FMT_S16;
        format_->sample_rate = rate;
        av_channel_layout_default(&format_->ch_layout, channels);
        context_ = pa_context_new(pa_mainloop_get_api(mainloop_), "Tavrello");
        if (!context_)
            return failure(source, QStringLiteral("no connection to the sound server could be made"));
        const QByteArray serverName = server.toUtf8();
        if (pa_context_connect(context_, server.isEmpty() ? nullptr : serverName.constData(),
                               PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return failure(source, pa_strerror(pa_context_errno(context_)));
        const auto contextSettled = [this] {
            const pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        };
        if (!waitFor(contextSettled, interrupted, opaque) ||
            pa_context_get_state(context_) != PA_CONTEXT_READY)
            return failure(source, pa_strerror(pa_context_errno(context_)));

        const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, channels};
        stream_ = pa_stream_new(context_, streamName.toUtf8().constData(), &spec, nullptr);
        if (!stream_)
            return failure(source, pa_strerror(pa_context_errno(context_)));
        pa_stream_set_read_callback(stream_, &PulseSoundReader::readable, this);
        pa_stream_set_state_callback(stream_, &PulseSoundReader::stateChanged, this);
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes);
        attributes.fragsize = fragmentBytes;
        const QByteArray sourceName = source.toUtf8();
        const bool byDefault = source.isEmpty() || source == QLatin1String("default");
        if (pa_stream_connect_record(stream_, byDefault ? nullptr : sourceName.constData(), &attributes,
                                     PA_STREAM_ADJUST_LATENCY) < 0)
            return failure(source, pa_strerror(pa_context_errno(context_)));
        const auto streamSettled = [this] {
            const pa_stream_state_t s = pa_stream_get_state(stream_);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        };
        if (!waitFor(streamSettled, interrupted, opaque) || pa_stream_get_state(stream_) != PA_STREAM_READY)
            return failure(source, pa_strerror(pa_context_errno(context_)));
        return std::nullopt;
    }

private:
    AppError failure(const QString& source, const QString& why) const {
        return AppError{QStringLiteral("PulseAudio"), context_ ? pa_context_errno(context_) : 0,
                        QStringLiteral("Cannot record the sound input \"%1\": %2").arg(source, why)};
    }

    // Runs the loop until `settled` holds, for at most 10 s or until interrupted.
    template <typename Settled> bool waitFor(Settled settled, int (*interrupted)(void*), void* opaque) {
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (!settled()) {
            if (Clock::now() > until || (interrupted && interrupted(opaque)))
                return false;
            if (pa_mainloop_prepare(mainloop_, 100000) < 0 || pa_mainloop_poll(mainloop_) < 0 ||
                pa_mainloop_dispatch(mainloop_) < 0)
                return false;
        }
        return true;
    }

    void run() override {
        while (!stopping() && !finished_) {
            if (pa_mainloop_iterate(mainloop_, 1, nullptr) < 0)
                break;
        }
        end();
    }

    void wake() override {
        if (mainloop_)
            pa_mainloop_wakeup(mainloop_);
    }

    static void readable(pa_stream* stream, size_t, void* self) {
        auto* reader = static_cast<PulseSoundReader*>(self);
        const Clock::time_point arrived = Clock::now();
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                break;
            reader->read_ += int64_t(bytes / frameBytes);
            // A hole (the server lost sound for this stream) gives no samples: what is missing
            // is counted against the time as any shortfall is.
            if (data) {
                AvPacketPtr packet(av_packet_alloc());
                if (packet && av_new_packet(packet.get(), int(bytes)) >= 0) {
                    std::memcpy(packet->data, data, bytes);
                    reader->deliver(std::move(packet), arrived);
                }
            } else {
                reader->holes_ += int64_t(bytes / frameBytes);
            }
            pa_stream_drop(stream);
        }
        reader->askWhatTheServerHas();
    }

    // Asks the server how much of the stream it had, and when (one question at a time): its
    // answer places the sound by the server's clock, where the reading thread's own moment of
    // reading may come tens of milliseconds late on a busy machine, and a burst's pieces later
    // still, one after the other.
    void askWhatTheServerHas() {
        if (asking_)
            return;
        if (pa_operation* asked = pa_stream_update_timing_info(stream_, &PulseSoundReader::answered, this)) {
            pa_operation_unref(asked);
            asking_ = true;
        }
    }

    static void answered(pa_stream* stream, int success, void* self) {
        auto* reader = static_cast<PulseSoundReader*>(self);
        reader->asking_ = false;
        const pa_timing_info* info = success ? pa_stream_get_timing_info(stream) : nullptr;
        // Only a time of this computer's clock says when (a server on another one has its own).
        if (!info || info->write_index_corrupt || !info->synchronized_clocks || info->write_index < 0)
            return;
        // What it had then and was read since: the packets of those samples came before this.
        const int64_t frames = std::min(info->write_index / frameBytes, reader->read_) - reader->holes_;
        if (frames <= 0)
            return;
        const auto when =
            std::chrono::seconds(info->timestamp.tv_sec) + std::chrono::microseconds(info->timestamp.tv_usec);
        const auto ago = std::chrono::system_clock::now().time_since_epoch() - when;
        reader->deliverMark({Clock::now() - std::chrono::duration_cast<Clock::duration>(ago), frames});
    }

    static void stateChanged(pa_stream* stream, void* self) {
        // The server ended the stream (its source went away and nothing took it over).
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            static_cast<PulseSoundReader*>(self)->finished_ = true;
    }

    pa_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    AVCodecParameters* format_ = nullptr;
    bool finished_ = false; // only touched on the loop's thread
    // Frames of the stream read so far, and of them those the server lost (holes); whether a
    // question of what the server has is on its way. On the loop's thread.
    int64_t read_ = 0;
    int64_t holes_ = 0;
    bool asking_ = false;
};

} // namespace

std::unique_ptr<SoundPacketReader> SoundPacketReader::open(const CaptureInput& input,
                                                           const QString& streamName, int (*interrupt)(void*),
                                                           void* opaque, std::optional<AppError>& error) {
    if (input.format == QLatin1String("pulse")) {
        QString server;
        for (const auto& [key, value] : input.options)
            if (key == QLatin1String("server"))
                server = value;
        auto pulse = std::make_unique<PulseSoundReader>();
        error = pulse->open(input.url, server, streamName, interrupt, opaque);
        if (error)
            return nullptr;
        std::unique_ptr<SoundPacketReader> reader = std::move(pulse);
        reader->start();
        return reader;
    }
    CaptureOpenResult opened = openCaptureInput(input, interrupt, opaque);
    if (opened.error) {
        error = opened.error;
        return nullptr;
    }
    AvInputPtr context(opened.context);
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        error = AppError{QStringLiteral("FFmpeg"), index,
                         QStringLiteral("The input \"%1\" has no sound").arg(input.url)};
        return nullptr;
    }
    std::unique_ptr<SoundPacketReader> reader =
        std::make_unique<DeviceSoundReader>(std::move(context), index);
    reader->start();
    return reader;
}

} // namespace tavrello
