#pragma once

#include "document/AppError.h"
#include "document/AvPointers.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct AVCodecParameters;

namespace tavrello {

struct CaptureInput;

// Reads a sound input's packets on a thread of its own and notes when each one came. The
// moment a packet is handed over is what tells when its sound was heard, so it is taken by a
// thread that does nothing else: the work done with the sound (resampling, encoding) would
// otherwise make the last pieces of a burst, and with them the burst, look late.
class SoundPacketReader {
public:
    using Clock = std::chrono::steady_clock;

    // What the sound server said it had of the input: its samples up to `frames` (counted from
    // the first one the packets hand over) by `at`. It says so on its own clock, so a mark tells
    // when sound reached the server however late the reading thread came to it on a busy machine.
    struct ServerMark {
        Clock::time_point at;
        int64_t frames = 0;
    };
    // A packet of sound, or (no packet) a mark of what the server had; a mark comes after the
    // packets it counts.
    struct Packet {
        AvPacketPtr packet;
        Clock::time_point arrived;
        std::optional<ServerMark> mark;
    };

    virtual ~SoundPacketReader();
    SoundPacketReader(const SoundPacketReader&) = delete;
    SoundPacketReader& operator=(const SoundPacketReader&) = delete;

    // Opens a sound input and begins reading it: a PulseAudio source is read with the sound
    // server's own client library, in fragments of 20 ms as they come (FFmpeg's reader holds the
    // end of a block back until the next one); any other input through FFmpeg. `interrupt` ends
    // FFmpeg's blocking reads and opening (see openCaptureInput).
    static std::unique_ptr<SoundPacketReader> open(const CaptureInput& input, const QString& streamName,
                                                   int (*interrupt)(void*), void* opaque,
                                                   std::optional<AppError>& error);

    // What the packets hold (codec, rate, channels).
    virtual const AVCodecParameters* format() const = 0;
    // The index of the packets' stream.
    virtual int streamIndex() const = 0;

    // The next packet, waiting up to `wait` for it. Nothing when none came in that time or the
    // input ended; ended() then tells which.
    std::optional<Packet> next(std::chrono::milliseconds wait);
    bool ended() const;

    // Ends the reading thread and waits for it.
    void stop();

protected:
    SoundPacketReader() = default;
    void start();
    virtual void run() = 0;
    // Asks a read that waits for the input to end (called by stop(), from another thread).
    virtual void wake() {}
    bool stopping() const { return stopping_.load(); }
    void deliver(AvPacketPtr packet, Clock::time_point arrived);
    void deliverMark(ServerMark mark);
    void end();

private:
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Packet> packets_;
    bool ended_ = false;
    std::thread thread_;
};

} // namespace tavrello
