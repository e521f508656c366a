#pragma once

#include "recording/CapturePermissions.h"
#include "recording/RecordingFiles.h"
#include "recording/ScreenCaptureEngine.h"

#include <QStringList>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

// Runs the event loop until condition holds, and fails the test (returning from it) when it
// does not within timeoutMs. (QTRY_* report to QTest, which a GoogleTest run never hears.)
#define WAIT_FOR(condition, timeoutMs)                                                                       \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs))                                 \
        << "waited " << (timeoutMs) << " ms for: " #condition

namespace tavrello::test {

// FFmpeg's generated picture paced to real time and stamped, as a camera stamps its frames,
// with the time it hands them over: a generator held up on a busy machine skips frames
// instead of stopping its clock.
inline CaptureInput fakeCamera() {
    return {QStringLiteral("lavfi"),
            QStringLiteral("testsrc2=size=320x240:rate=30,realtime,settb=AVTB,setpts=RTCTIME-RTCSTART"),
            {}};
}

// A provider that answers whatever a test sets. Its camera and microphone are FFmpeg's
// generated test sources, read through the same code path as real devices.
struct FakePermissions : CapturePermissions {
    std::optional<CaptureInput> camera = fakeCamera();
    AuthorizationStatus cameraAuthorization = AuthorizationStatus::authorized;
    bool grantOnRequest = true;
    std::atomic<int> cameraRequests{0};
    std::optional<CaptureInput> microphone =
        CaptureInput::lavfi(QStringLiteral("sine=frequency=440:sample_rate=48000"), true);
    AuthorizationStatus microphoneAuthorization = AuthorizationStatus::authorized;
    bool preflight = true;
    bool requestAnswer = true;
    std::atomic<int> screenRequests{0};
    ShareableContentResult content{
        ShareableContent{{{0, 1440, 900, CaptureInput{"x11grab", ":99.0", {}}}}, 3, 2}, std::nullopt};
    QString display = QStringLiteral(":99");

    std::optional<CaptureInput> cameraInput() override { return camera; }
    AuthorizationStatus cameraStatus() override { return cameraAuthorization; }
    void requestCameraAccess(std::function<void(bool)> answer) override {
        ++cameraRequests;
        answer(grantOnRequest);
    }
    std::optional<CaptureInput> microphoneInput() override { return microphone; }
    AuthorizationStatus microphoneStatus() override { return microphoneAuthorization; }
    void requestMicrophoneAccess(std::function<void(bool)> answer) override {
        answer(microphoneAuthorization == AuthorizationStatus::authorized);
    }
    bool screenCapturePreflight() override { return preflight; }
    bool requestScreenCaptureAccess() override {
        ++screenRequests;
        return requestAnswer;
    }
    ShareableContentResult shareableContent() override { return content; }
    QString displayName() override { return display; }
};

// An engine that answers at once, as a test sets it.
struct FakeEngine : ScreenCaptureEngine {
    bool allow = true;
    std::optional<AppError> startError;
    std::optional<AppError> stopError;
    bool recording = false;
    int permissionRequests = 0;
    int starts = 0;
    int stops = 0;
    QString lastPath;
    ScreenCaptureOptions lastOptions;
    std::optional<std::chrono::steady_clock::time_point> firstPicture;
    // How long the stop takes to reach the movie (the window held up on the way), and where
    // it placed the movie's end.
    std::chrono::milliseconds stopDelay{0};
    std::optional<std::chrono::steady_clock::time_point> stoppedAt;
    // Called by a test to end the recording as the desktop would.
    Ended ended;
    // Called by a test to take the microphone away as a person unplugging it would.
    SoundLost soundLost;
    // Called with the take's path while the desktop would be asking, before the start answers.
    std::function<void(const QString&)> whileAsking;

    bool isRecording() const override { return recording; }
    std::optional<std::chrono::steady_clock::time_point> firstPictureTime() const override {
        return firstPicture;
    }
    std::optional<std::chrono::steady_clock::time_point> stopTime() const override { return stoppedAt; }
    void setRecordingEnded(Ended onEnded) override { ended = std::move(onEnded); }
    void setSoundLost(SoundLost lost) override { soundLost = std::move(lost); }
    void requestPermission(PermissionCompletion completion) override {
        ++permissionRequests;
        completion(allow);
    }
    void startRecording(const QString& path, const ScreenCaptureOptions& options,
                        StartCompletion completion) override {
        ++starts;
        lastPath = path;
        lastOptions = options;
        if (whileAsking)
            whileAsking(path);
        // As a real engine, it makes the take's file once it records.
        std::optional<AppError> error = startError;
        if (!error)
            error = claimTakeFile(lastPath);
        if (!error)
            recording = true;
        completion(error);
    }
    void stopRecording(StopCompletion completion) override {
        ++stops;
        if (!recording)
            return completion(
                RecordingResult::failure(ScreenCaptureError::make(ScreenCaptureError::noActiveCapture)));
        if (stopError)
            return completion(RecordingResult::failure(*stopError));
        std::this_thread::sleep_for(stopDelay);
        stoppedAt = std::chrono::steady_clock::now();
        recording = false;
        completion(RecordingResult::success(lastPath));
    }
};

} // namespace tavrello::test
