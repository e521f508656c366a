#pragma once

#include "recording/CapturePermissions.h"
#include "recording/CaptureSession.h"
#include "recording/ScreenCaptureEngine.h"

#include <memory>
#include <vector>

namespace tavrello {

// The second screen-capture engine: opens the chosen X screen as an x11grab screen input (a
// window or an application source records the main screen) and records it straight into a
// movie. The start answers at once; the stop answers when the movie is finished. Create it
// with std::make_shared. Nothing in the application creates it; the screen recorder manager
// accepts it in place of its default engine.
class X11ScreenInputRecorder : public ScreenCaptureEngine,
                               public std::enable_shared_from_this<X11ScreenInputRecorder> {
public:
    explicit X11ScreenInputRecorder(
        std::shared_ptr<CapturePermissions> permissions = CapturePermissions::shared());
    ~X11ScreenInputRecorder() override;

    bool isRecording() const override;
    // The microphone's answer when it is still undecided; true at once otherwise. Screen
    // access is not looked at.
    void requestPermission(PermissionCompletion completion) override;
    // -20 "Unable to create screen input" at once when the display cannot be found.
    void startRecording(const QString& outputPath, const ScreenCaptureOptions& options,
                        StartCompletion completion) override;
    // -21 (no message) at once without a recording. A second stop before the movie is
    // finished gets the same answer as the first: every stop hears back exactly once.
    void stopRecording(StopCompletion completion) override;

    QString outputPath() const { return outputPath_; }

private:
    std::shared_ptr<CapturePermissions> permissions_;
    std::unique_ptr<CaptureSession> session_;
    QString outputPath_;
    std::vector<StopCompletion> stopCompletions_;
};

} // namespace tavrello
