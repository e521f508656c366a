#pragma once

#include "export/DecodedAudio.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <pulse/def.h>

struct pa_stream;

namespace tavrello {

class SoundServer;

// One playback stream to the desktop's sound server (PulseAudio, or the PulseAudio service of
// PipeWire), opened when its player is made and kept while it lives. A pause corks it and drops
// what it holds; a play or a seek writes from the new place over what the server holds and
// uncorks it, which the server does in one message, however busy the machine: no new stream is
// negotiated for it. The server asks for sound as it drains (on the connection's own thread,
// never the UI thread), and the stream keeps bufferMs ahead of what is heard. When the server
// goes away, or ends the stream (its last output went away), the stream is silent but clocked;
// once the server answers again, or has an output again, it is made anew on the default output,
// and a play under way goes on where its clock has got to.
class SoundStream {
public:
    using Samples = std::shared_ptr<const DecodedAudio>;
    static constexpr int sampleRate = DecodedAudio::sampleRate;
    static constexpr int channels = DecodedAudio::channels;
    // What the server holds ahead of what is heard. It covers many turns of the connection's
    // thread, each of which can wait a scheduler slice for a core on a loaded machine; a pause
    // or a seek drops it, so it delays only a change of volume.
    static constexpr int bufferMs = 200;
    // How far the sound may fall behind its clock, after the server ran dry, before what was
    // missed is skipped.
    static constexpr std::int64_t lateFrames = sampleRate / 40; // 25 ms

    struct Heard {
        std::uint64_t play = 0;   // the play it belongs to
        bool sounding = false;    // false until the server reports the stream playing, or once it failed
        std::int64_t frame = 0;   // heard at `at` (before the play's start while none of it is heard)
        std::int64_t written = 0; // the end of what the server was given
        std::int64_t at = 0;      // monotonic nanoseconds
    };

    // A stream on the sound server of this session (PULSE_SERVER or the user's own); nullptr only
    // when the connection's thread cannot be made. The first one connects the process, waiting
    // at most a few seconds for the server; later ones share that connection. While no server
    // answers, the connection is tried again in the background (and at each play), and
    // SoundServerState says why sound cannot be heard. `name` is what the desktop's sound
    // settings show for it.
    static std::unique_ptr<SoundStream> open(const QString& name);
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Plays `samples` from `frame`, on a clock that counts from orderedAt (monotonic
    // nanoseconds, when the play was asked for): a stream that is not ready yet starts where
    // that clock has got to. Returns at once.
    void start(Samples samples, std::int64_t frame, std::uint64_t play, std::int64_t orderedAt);
    // Silent once it returns (it waits for the server, a quarter of a second at most); what the
    // server held is dropped.
    void stop();
    // Applied to what is written from now on.
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
    Heard heard() const;
    // Whether the sound server answers now and has an output to play on.
    bool hasOutput() const;

    static std::int64_t monotonicNanoseconds();

private:
    friend class SoundServer;
    SoundStream(std::shared_ptr<SoundServer> server, const QString& name);
    static void stateChanged(pa_stream* stream, void* self);
    static void writable(pa_stream* stream, std::size_t bytes, void* self);
    static void ranDry(pa_stream* stream, void* self);
    static void timingUpdated(pa_stream* stream, void* self);
    static void timingAnswered(pa_stream* stream, int success, void* self);

    // These run with the connection's lock held.
    void attach();
    void detach();
    bool ready() const;
    void begin();
    void write(std::size_t bytes, pa_seek_mode_t seek = PA_SEEK_RELATIVE);
    void publish();
    std::int64_t frames() const { return samples_ ? samples_->frameCount() : 0; }
    std::int64_t due() const;

    std::shared_ptr<SoundServer> server_;
    QByteArray name_;
    pa_stream* stream_ = nullptr; // under the connection's lock; none while no server answers
    std::atomic<float> volume_{1.0f};
    // Under the connection's lock:
    Samples samples_;
    std::uint64_t play_ = 0;
    bool running_ = false;             // a play was asked for and not stopped
    bool begun_ = false;               // the server was given this play's sound
    bool dry_ = false;                 // the server ran out of sound since it was last given some
    std::int64_t start_ = 0;           // the frame this play started from
    std::int64_t cursor_ = 0;          // the next frame written
    std::int64_t orderedAt_ = 0;       // when the play was asked for
    std::uint64_t timingAsked_ = 0;    // reports asked for
    std::uint64_t timingAnswered_ = 0; // of those, answered
    std::uint64_t reportedFrom_ = 0;   // the first of them made after this play's flush
    std::vector<std::int16_t> scratch_;
    // What is heard, for the UI thread, which never waits for the connection's lock.
    mutable std::mutex heardMutex_;
    Heard heard_;
};

} // namespace tavrello
