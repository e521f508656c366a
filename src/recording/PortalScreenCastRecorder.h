#pragma once

#include "recording/ScreenCastPortal.h"
#include "recording/X11CaptureStreamRecorder.h"

#include <QDBusConnection>
#include <QPointer>

namespace tavrello {

class PipeWireScreenStream;

// The screen-capture engine of Wayland sessions: the desktop's screen-cast portal asks the user
// which monitor to share (or remembers the answer), and its PipeWire stream is written into the
// movie as the X11 screen is, sound included. The permission check only asks whether the
// portal can share the screen; the desktop's own question comes with each start, and a refusal
// there is remembered as the permission problem until the next check. A stream that the
// desktop ends (the user stopped sharing) ends the recording, which the next stop keeps.
// Create it with std::make_shared.
class PortalScreenCastRecorder : public X11CaptureStreamRecorder {
public:
    // questionLimit: how long the desktop's own question may stay unanswered
    // (ScreenCastPortal::questionLimit).
    explicit PortalScreenCastRecorder(
        std::shared_ptr<CapturePermissions> permissions = CapturePermissions::shared(),
        const QDBusConnection& bus = QDBusConnection::sessionBus(),
        std::chrono::milliseconds questionLimit = ScreenCastPortal::questionLimit);
    ~PortalScreenCastRecorder() override;

    void requestPermission(PermissionCompletion completion) override;
    void startRecording(const QString& outputPath, const ScreenCaptureOptions& options,
                        StartCompletion completion) override;
    void cancelStart() override;
    void stopRecording(StopCompletion completion) override;
    void setRecordingEnded(Ended ended) override { ended_ = std::move(ended); }
    void setAskingUser(AskingUser asking) override { asking_ = std::move(asking); }

private:
    std::shared_ptr<PortalScreenCastRecorder> self();
    void onStreamEnded(uint64_t cast, std::chrono::steady_clock::time_point endedAt, const QString& why);
    // Ends the desktop's sharing of the screen.
    void endCast();
    // Asks the portal to share the screen, once PipeWire answered.
    void askPortal(const QString& outputPath, const ScreenCaptureOptions& options,
                   StartCompletion completion);

    QDBusConnection bus_;
    std::chrono::milliseconds questionLimit_;
    QPointer<ScreenCastPortal> portal_;
    Ended ended_;
    AskingUser asking_;
    // Counts the starts, each with its own share of the screen.
    uint64_t cast_ = 0;
};

} // namespace tavrello
