#pragma once

#include "document/AppError.h"
#include "recording/DesktopWait.h"
#include "recording/MovieWriter.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tavrello {

// The options of one screen recording.
struct ScreenCaptureOptions {
    // What to capture: a whole display, one window or the windows of one application.
    struct SourceSelection {
        enum class Kind { display, window, application };
        Kind kind = Kind::display;
        uint32_t id = 0;          // display or window identifier
        QString bundleIdentifier; // application

        static SourceSelection display(uint32_t id) { return {Kind::display, id, {}}; }
        static SourceSelection window(uint32_t id) { return {Kind::window, id, {}}; }
        static SourceSelection application(const QString& bundleIdentifier) {
            return {Kind::application, 0, bundleIdentifier};
        }
        friend bool operator==(const SourceSelection&, const SourceSelection&) = default;
    };

    SourceSelection source;
    bool includeCursor = true;
    bool highlightClicks = false;
    int64_t framesPerSecond = 30;
    bool includeMicrophone = false;

    // The frame rate the engines use: below 1 counts as 1, and it ends at 2,147,483,647.
    int32_t effectiveFramesPerSecond() const;

    friend bool operator==(const ScreenCaptureOptions&, const ScreenCaptureOptions&) = default;
};

// The end of a recording: the finished movie's path, or the error that stopped it.
struct RecordingResult {
    QString path;
    std::optional<AppError> error;

    bool ok() const { return !error; }
    static RecordingResult success(const QString& path) { return {path, std::nullopt}; }
    static RecordingResult failure(const AppError& error) { return {QString(), error}; }
};

// A screen-capture engine: the screen recorder manager drives whichever it is given.
class ScreenCaptureEngine {
public:
    using PermissionCompletion = std::function<void(bool allowed)>;
    using StartCompletion = std::function<void(const std::optional<AppError>& error)>;
    using StopCompletion = std::function<void(const RecordingResult& result)>;
    // Given the time the recording ended, on the steady clock, and why, for a person
    // ("PipeWire stopped").
    using Ended = std::function<void(std::chrono::steady_clock::time_point endedAt, const QString& why)>;
    using AskingUser = std::function<void(DesktopWait wait)>;
    using SoundLost = std::function<void(const MovieWriter::SoundLoss& loss)>;

    virtual ~ScreenCaptureEngine() = default;

    // A live preview when the engine offers one; no engine here does.
    virtual QObject* previewLayer() const { return nullptr; }
    virtual bool isRecording() const = 0;
    virtual void requestPermission(PermissionCompletion completion) = 0;
    // Why the last permission check refused, when the engine knows (a display that does not
    // exist is no missing permission); nothing otherwise.
    virtual std::optional<AppError> permissionProblem() const { return std::nullopt; }
    // When the running movie's first picture was captured (its time 0, on the steady clock),
    // once the start has answered; a recording's time counts from it. Nothing when the engine
    // does not know: the time then counts from the start's answer.
    virtual std::optional<std::chrono::steady_clock::time_point> firstPictureTime() const {
        return std::nullopt;
    }
    virtual void startRecording(const QString& outputPath, const ScreenCaptureOptions& options,
                                StartCompletion completion) = 0;
    // Gives up a start that waits on the desktop (the user's Cancel): its completion hears an
    // error that says so. Engines that wait on no desktop have none to give up.
    virtual void cancelStart() {}
    virtual void stopRecording(StopCompletion completion) = 0;
    // Where the last stop placed the movie's end (on the steady clock), once stopRecording was
    // called: the time shown stops there. Nothing when the engine does not know: the time
    // then stops when the stop was asked for.
    virtual std::optional<std::chrono::steady_clock::time_point> stopTime() const { return std::nullopt; }
    // Hears, on the main thread, that a recording stopped on its own (the desktop stopped
    // sharing the screen, the screen stream died), with the time it ended and why: the movie
    // holds the pictures up to then,
    // and stopRecording finishes it as usual. Engines whose
    // recordings only stop when asked never call it.
    virtual void setRecordingEnded(Ended ended) { (void)ended; }
    // Hears, on the main thread, what a start now waits on: the desktop's dialog or chooser
    // (which screen to share, whether to allow it), or the desktop itself, which shows nothing;
    // DesktopWait::none once the wait is over. Engines that wait on no desktop never call it.
    virtual void setAskingUser(AskingUser asking) { (void)asking; }
    // Hears, on the main thread, that the microphone of the take went away: the take goes on
    // with the default one, or in silence from then. Engines that record no sound never call it.
    virtual void setSoundLost(SoundLost lost) { (void)lost; }
};

// The errors the engines raise themselves, in the domain "ScreenCapture".
namespace ScreenCaptureError {
constexpr int noDisplay = -100;
constexpr int cannotAddVideoInput = -1;
constexpr int noActiveCapture = -2;
constexpr int unknownWriterError = -3;
constexpr int cannotCreateScreenInput = -20;
constexpr int noMovieOutput = -21;
// The error of that code with its message (-21 has none).
AppError make(int code);
} // namespace ScreenCaptureError

// How an error reads to a person: its message, or for one without a message the domain and
// code ("The operation couldn't be completed. (ScreenCapture error -21.)").
QString errorDescription(const AppError& error);

} // namespace tavrello
