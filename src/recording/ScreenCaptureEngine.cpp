/*
 * Bounds the frame rate the engines work with, and builds their numbered errors and the text a
 * person reads for them.
 */
#include "recording/ScreenCaptureEngine.h"

#include <algorithm>
#include <climits>

namespace tavrello {

int32_t ScreenCaptureOptions::effectiveFramesPerSecond() const {
    // Clamped in 64 bits before the narrowing cast: 0 gives 1, and 3,000,000,000 gives
    // 2,147,483,647 instead of wrapping.
    return int32_t(std::clamp<int64_t>(framesPerSecond, 1, INT32_MAX));
}

AppError ScreenCaptureError::make(int code) {
    QString message;
    switch (code) {
    case noDisplay:
        message = QStringLiteral("No display available for capture");
        break;
    case cannotAddVideoInput:
        message = QStringLiteral("Cannot add video input");
        break;
    case noActiveCapture:
        message = QStringLiteral("No active capture");
        break;
    case unknownWriterError:
        message = QStringLiteral("Unknown writer error");
        break;
    case cannotCreateScreenInput:
        message = QStringLiteral("Unable to create screen input");
        break;
    // A code without a case, such as noMovieOutput, keeps an empty message, so errorDescription
    // falls back to the domain and code.
    default:
        break;
    }
    return {QStringLiteral("ScreenCapture"), code, message};
}

QString errorDescription(const AppError& error) {
    if (!error.message.isEmpty())
        return error.message;
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)")
        .arg(error.domain)
        .arg(error.code);
}

} // namespace tavrello
