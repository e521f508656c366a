#pragma once

#include "document/AppError.h"
#include "recording/CapturePermissions.h"
#include "recording/CaptureSession.h"
#include "recording/RecordingFiles.h"

#include <QImage>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

namespace tavrello {

// The camera pipeline of the camera recording sheet: sets up a capture of the camera off the
// UI thread, publishes live preview pictures, records the camera (with the microphone when a
// recording asks for it) into a temporary QuickTime movie while a clock counts from its first
// picture, moves each finished movie (off the UI thread) into Documents/"Projects" as
// "Camera Recording - <date>.mov" (never over another recording) and announces it with
// "NewCameraRecordingAvailable" (user info "url" and "filename"), for the editor to add to
// its project. A recording stopped is finished and saved even when its manager has gone
// meanwhile; quitting waits for it (PendingRecordings). Everything it publishes changes on
// the main thread.
class CameraManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(double recordingTime READ recordingTime NOTIFY changed)
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY changed)
public:
    explicit CameraManager(std::shared_ptr<CapturePermissions> permissions = CapturePermissions::shared(),
                           QObject* parent = nullptr);
    ~CameraManager() override;

    // Whether a live preview exists (the capture is set up); the pictures come by previewFrame.
    bool hasPreviewLayer() const { return hasPreview_; }
    QImage previewImage() const { return preview_; }
    // A recording was asked for and has not ended; it runs once isWriting().
    bool isRecording() const { return isRecording_; }
    // Seconds since the movie's first picture.
    double recordingTime() const { return recordingTime_; }
    // The movie holds its first picture: the encoder and the sound are set up (a little after
    // the recording was asked for, when the machine is busy).
    bool isWriting() const { return isWriting_; }
    // A stop was asked and the movie is being finished and saved.
    bool isStopping() const { return stopping_; }
    // Where the last finished recording was saved; empty before one was.
    QString savedPath() const { return savedPath_; }
    bool isAuthorized() const { return isAuthorized_; }
    // The name of the camera the set-up found (cameraName()); empty before, or without one.
    QString cameraName() const { return cameraName_; }
    const std::optional<AppError>& error() const { return error_; }
    // Said when a recording asked for sound but no microphone could be opened (the recording
    // goes on without sound); empty otherwise.
    // Also said, at once, when the microphone went away during the take.
    QString microphoneNotice() const { return microphoneNotice_; }
    // Of the last take saved whose microphone went away: from when it has no sound, or whose
    // sound it has from then; empty otherwise.
    QString savedSoundNote() const { return savedSoundNote_; }
    bool isConfigured() const { return isConfigured_; }
    bool isSettingUp() const { return isSettingUp_; }
    // Whether a recording can start (the capture is open).
    bool canRecord() const { return session_ && ready_; }
    QString outputPath() const { return outputPath_; }

    void setAuthorized(bool authorized);
    void setError(const std::optional<AppError>& error);

    void prepareCamera();
    void startRecording(bool includeMicrophone);
    void stopRecording();
    void stopSession();

    // Moves a finished movie into the Projects folder: its new path, or the error (the movie
    // then stays where it was). Blocks for as long as a copy takes: call it off the UI thread.
    static KeptRecording saveRecording(const QString& temporaryPath);
    // Announces a saved recording with "NewCameraRecordingAvailable" (main thread).
    static void announceRecording(const QString& path);
    // Documents/"Projects".
    static QString projectsFolder();

    // Whether movies can be encoded (an H.264 encoder exists); tests put another answer in place.
    using EncoderCheck = bool (*)();
    static void setEncoderCheck(EncoderCheck check);
    // What saves a finished movie (saveRecording unless a test puts another in place); it runs
    // on a worker thread.
    using Saver = KeptRecording (*)(const QString& temporaryPath);
    static void setSaver(Saver saver);

    // The errors of this class, in the domain "CameraManager".
    static AppError cameraError(int code, const QString& message);

signals:
    void changed();
    void previewFrame(const QImage& image);
    // A finished recording was saved at path.
    void recordingSaved(const QString& path);

private:
    void setupCamera();
    void finishSetup(uint64_t generation, const std::optional<AppError>& error,
                     std::optional<CaptureInput> input, const QString& name);
    void recordingFinished(const std::optional<AppError>& error, const QString& path);

    std::shared_ptr<CapturePermissions> permissions_;
    std::unique_ptr<CaptureSession> session_;
    bool ready_ = false;
    bool hasPreview_ = false;
    QImage preview_;
    bool isRecording_ = false;
    double recordingTime_ = 0;
    bool isWriting_ = false;
    bool isAuthorized_ = false;
    QString cameraName_;
    std::optional<AppError> error_;
    QString microphoneNotice_;
    std::optional<MovieWriter::SoundLoss> soundLoss_; // of the take being recorded
    QString savedSoundNote_;
    QTimer timer_;
    // The capture time of the movie's first picture, and the seconds recorded since.
    std::chrono::steady_clock::time_point recordingStart_;
    double
    secondsRecorded(std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now()) const {
        return std::chrono::duration<double>(until - recordingStart_).count();
    }
    QString outputPath_;
    QString savedPath_;
    bool isConfigured_ = false;
    bool isSettingUp_ = false;
    // A stop was asked and its answer has not come yet.
    bool stopping_ = false;
    // Bumped by stopSession, so that answers of an earlier set-up or session change nothing.
    uint64_t generation_ = 0;
};

} // namespace tavrello
