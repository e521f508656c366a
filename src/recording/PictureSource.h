#pragma once

#include "document/AppError.h"
#include "document/AvPointers.h"

#include <QSize>
#include <chrono>
#include <cstdint>
#include <optional>

namespace tavrello {

// A live source that hands over its pictures itself (a stream of the desktop's screen cast),
// read by a capture session in place of an FFmpeg input. Its calls come from the capture
// thread only.
class PictureSource {
public:
    // One picture: a packed RGB frame of FFmpeg's, stamped with the steady clock's time at which
    // it was taken (microseconds).
    struct Picture {
        AvFramePtr frame;
        int64_t capturedMicros = 0;
    };
    enum class Next { picture, none, ended };

    virtual ~PictureSource() = default;
    // Waits at most timeout for the first picture; its size, FFmpeg pixel format and the rate
    // at which pictures are handed over, or why none came.
    virtual std::optional<AppError> waitForFirst(QSize& size, double& frameRate, int& pixelFormat,
                                                 std::chrono::milliseconds timeout) = 0;
    // Waits at most timeout for the next picture; ended once the source has stopped for good
    // (why is in error()).
    virtual Next next(Picture& picture, std::chrono::milliseconds timeout) = 0;
    // Without waiting: a picture still owed for a moment up to untilMicros (the source hands
    // over its pictures at its own pace and a thread held up falls behind it), if there is one.
    virtual bool owed(Picture& picture, int64_t untilMicros) = 0;
    virtual std::optional<AppError> error() const = 0;
    // When the source stopped for good (the steady clock's microseconds), once it has: a take
    // of it ends there.
    virtual std::optional<int64_t> endedMicros() const { return std::nullopt; }
};

// The steady clock's time in microseconds, the time base of PictureSource pictures.
int64_t steadyMicros();

} // namespace tavrello
