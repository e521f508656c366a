#pragma once

#include "recording/CapturePermissions.h"
#include "recording/CaptureSession.h"
#include "recording/ScreenCaptureEngine.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tavrello {

// The default screen-capture engine: a capture stream of FFmpeg's x11grab input on the first
// screen of the X11 session, checked first and then written into a QuickTime movie with H.264
// pictures, and the microphone's sound when the options ask for it, on a capture thread of its
// own; every step is logged.
// Create it with std::make_shared: a stop still finishing does not keep it alive, and a
// recorder released meanwhile never calls that stop's completion.
class X11CaptureStreamRecorder : public ScreenCaptureEngine,
                                 public std::enable_shared_from_this<X11CaptureStreamRecorder> {
public:
    using Log = std::function<void(const QString& line)>;

    explicit X11CaptureStreamRecorder(
        std::shared_ptr<CapturePermissions> permissions = CapturePermissions::shared());
    ~X11CaptureStreamRecorder() override;

    bool isRecording() const override { return recording_; }
    // Writes the check's lines and answers on the main thread whether the screen can be
    // captured (the display can be opened and lists its screens). Uses nothing of the
    // recorder's own state.
    void requestPermission(PermissionCompletion completion) override;
    std::optional<AppError> permissionProblem() const override { return permissionProblem_; }
    std::optional<std::chrono::steady_clock::time_point> firstPictureTime() const override {
        return firstPicture_;
    }
    std::optional<std::chrono::steady_clock::time_point> stopTime() const override { return stopTime_; }
    // Answers on the main thread once the movie holds its first picture, or the start failed.
    void startRecording(const QString& outputPath, const ScreenCaptureOptions& options,
                        StartCompletion completion) override;
    // Fails at once with -2 "No active capture" without a capture, or while a stop is still
    // finishing; otherwise answers on the main thread with the finished movie.
    void stopRecording(StopCompletion completion) override;

    // Where the lines go (the log category "com.app.Tavrello.X11CaptureStreamRecorder" unless set).
    // problem, when given, hears first why access was refused (nothing when allowed).
    static void requestPermission(const std::shared_ptr<CapturePermissions>& permissions,
                                  PermissionCompletion completion, const Log& log,
                                  std::function<void(const std::optional<AppError>&)> problem = {});
    void setLog(Log log) { log_ = std::move(log); }
    void setSoundLost(SoundLost lost) override { soundLost_ = std::move(lost); }

protected:
    // Records a new capture session, opened by open, into outputPath with the options' sound;
    // completion hears once the movie holds its first picture, or why it did not start.
    void beginTake(const std::function<void(CaptureSession&)>& open, const QString& outputPath,
                   const ScreenCaptureOptions& options, StartCompletion completion);
    void fail(const AppError& error, const StartCompletion& completion);

    std::shared_ptr<CapturePermissions> permissions_;
    Log log_;
    SoundLost soundLost_;
    std::unique_ptr<CaptureSession> session_;
    std::optional<AppError> permissionProblem_;
    std::optional<std::chrono::steady_clock::time_point> firstPicture_;
    std::optional<std::chrono::steady_clock::time_point> stopTime_;
    // Bumped by every start and stop so that answers of an earlier one are recognised.
    uint64_t generation_ = 0;
    bool stopping_ = false;
    std::atomic<bool> recording_{false};
};

// The log line writer of the screen recorder.
void screenRecorderLog(const QString& line);

} // namespace tavrello
