#pragma once

#include "recording/ScreenCaptureEngine.h"

#include <QObject>
#include <QProcessEnvironment>
#include <functional>
#include <memory>
#include <optional>

namespace tavrello {

// The engine that records the screen of this session: through the desktop's screen-cast portal
// in a Wayland session, from the X11 display otherwise.
std::shared_ptr<ScreenCaptureEngine>
makeScreenCaptureEngine(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Owns one screen-capture engine, names the temporary file of each recording and turns the
// engine's answers, which come on various threads, into changes of its state and calls of
// its caller's completions, always later on the main thread.
class ScreenRecorderManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
public:
    using StartCompletion = std::function<void(const RecordingResult& result)>;
    using StopCompletion = std::function<void(const RecordingResult& result)>;

    // Without an engine, the one of this session records (makeScreenCaptureEngine).
    explicit ScreenRecorderManager(std::shared_ptr<ScreenCaptureEngine> engine = nullptr,
                                   QObject* parent = nullptr);
    ~ScreenRecorderManager() override;

    bool isRecording() const { return isRecording_; }
    // What a start waits on: the desktop's dialog or chooser, or the desktop itself, which
    // shows nothing; DesktopWait::none when no start waits on the desktop.
    DesktopWait desktopWait() const { return desktopWait_; }
    QObject* previewLayer() const { return previewLayer_; }
    // The last error of a start or a stop; nothing clears it.
    const std::optional<AppError>& error() const { return error_; }
    const QString& currentOutputPath() const { return currentOutputPath_; }
    ScreenCaptureEngine& engine() const { return *engine_; }
    // The microphone of the last recording went away (from its start on; nothing otherwise).
    const std::optional<MovieWriter::SoundLoss>& soundLoss() const { return soundLoss_; }

    void requestPermission(std::function<void(bool)> completion);
    // Records into a new file "screen_recording_<seconds since 1970>.mov" in the temporary
    // folder; the completion gets that path once the recording runs, or the engine's error (the
    // file is removed then, and when the manager goes before the start has answered).
    void startRecording(const ScreenCaptureOptions& options, StartCompletion completion);
    // Gives up a start that waits on the desktop: its completion hears
    // ScreenCastPortalError::cancelled.
    void cancelStart() { engine_->cancelStart(); }
    void stopRecording(StopCompletion completion);

    // The folder of the recordings (the temporary folder unless a test sets another).
    static QString recordingsFolder();
    static void setRecordingsFolder(const QString& folder);

signals:
    void isRecordingChanged(bool recording);
    // The recording stopped on its own (the desktop stopped sharing the screen): a stop keeps it.
    void recordingEnded(std::chrono::steady_clock::time_point endedAt, const QString& why);
    void errorChanged();
    void askingUserChanged(DesktopWait wait);
    // The microphone of the recording went away: soundLoss() says when and what followed.
    void soundLost();

private:
    void setRecording(bool recording);
    void setError(const AppError& error);
    void setDesktopWait(DesktopWait wait);

    std::shared_ptr<ScreenCaptureEngine> engine_;
    bool isRecording_ = false;
    DesktopWait desktopWait_ = DesktopWait::none;
    // The file reserved for a start that has not answered yet.
    QString startingPath_;
    QObject* previewLayer_ = nullptr;
    std::optional<AppError> error_;
    std::optional<MovieWriter::SoundLoss> soundLoss_;
    QString currentOutputPath_;
};

} // namespace tavrello
