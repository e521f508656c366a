#pragma once

#include "recording/PictureSource.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tavrello {

// The pictures of one PipeWire video node (the stream a screen-cast portal hands out), read in
// shared memory on PipeWire's own thread. A desktop sends a picture only when the screen
// changes: while it sends none, the last picture is handed over again at the frame rate with
// the time it is handed over, so that a still screen still fills the time it was recorded.
// The first picture is asked for again while none came (waitForFirst).
// A picture of another size is handed over as it is (the movie scales it).
class PipeWireScreenStream : public PictureSource {
public:
    // Called once, on PipeWire's thread, when the stream has stopped for good (its node went,
    // or PipeWire failed) after it was connected, with the time it stopped (steady clock): the
    // pictures it hands over reach that time; and why, for a person ("PipeWire stopped").
    using Ended = std::function<void(std::chrono::steady_clock::time_point endedAt, const QString& why)>;

    ~PipeWireScreenStream() override;

    // Connects to PipeWire through remoteFd (the portal's remote, taken over; -1 for the
    // user's own PipeWire) and reads node nodeId. Returns the stream, or why it cannot.
    static std::shared_ptr<PipeWireScreenStream> connect(int remoteFd, uint32_t nodeId, int framesPerSecond,
                                                         Ended ended, std::optional<AppError>& error);

    std::optional<AppError> waitForFirst(QSize& size, double& frameRate, int& pixelFormat,
                                         std::chrono::milliseconds timeout) override;
    Next next(Picture& picture, std::chrono::milliseconds timeout) override;
    bool owed(Picture& picture, int64_t untilMicros) override;
    std::optional<AppError> error() const override;
    std::optional<int64_t> endedMicros() const override;

    struct Impl;

private:
    PipeWireScreenStream();
    std::unique_ptr<Impl> d;
};

// The errors of the screen stream, in the domain "PipeWire".
AppError pipeWireError(int code, const QString& message);

// Whether the user's PipeWire, through which the desktop shares the screen, answers: connects to
// it and waits at most limit for its answer. Nothing when it answers, else what the user reads
// (it is not running, or it did not answer) and what to restart. Blocks: call it off the
// window's thread.
std::optional<AppError> pipeWireProblem(std::chrono::milliseconds limit);

} // namespace tavrello
