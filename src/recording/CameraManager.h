#pragma once

#include "document/AppError.h"
#include "recording/CapturePermissions.h"
#include "recording/CaptureSession.h"

#include <QImage>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

namespace tavrello {

// The camera pipeline of the camera recording sheet: sets up a capture of the camera off the
// UI thread, publishes live preview pictures, records the camera (with the microphone when a
// recording asks for it) into a temporary QuickTime movie while a 0.1 s clock counts, copies
// each finished movie into Documents/"Projects" as "Camera Recording - <date>.mov" (never over
// another recording), removes the temporary file and announces the copy with
// "NewCameraRecordingAvailable". Everything it publishes changes on the main thread.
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
    bool isRecording() const { return isRecording_; }
    double recordingTime() const { return recordingTime_; }
    // The movie file is being written: the encoder and the sound are set up (a little after
    // the recording was asked for, when the machine is busy).
    bool isWriting() const { return isWriting_; }
    bool isAuthorized() const { return isAuthorized_; }
    // The name of the camera the set-up found (cameraName()); empty before, or without one.
    QString cameraName() const { return cameraName_; }
    const std::optional<AppError>& error() const { return error_; }
    // Said when a recording asked for sound but no microphone could be opened (the recording
    // goes on without sound); empty otherwise.
    QString microphoneNotice() const { return microphoneNotice_; }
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

    // Copies a finished movie into the Projects folder and announces it; the error otherwise.
    static std::optional<AppError> saveRecording(const QString& temporaryPath, QString* savedPath = nullptr);
    // Documents/"Projects".
    static QString projectsFolder();

    // Whether movies can be encoded (an H.264 encoder exists); tests put another answer in place.
    using EncoderCheck = bool (*)();
    static void setEncoderCheck(EncoderCheck check);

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
    QTimer timer_;
    QString outputPath_;
    bool isConfigured_ = false;
    bool isSettingUp_ = false;
    // Bumped by stopSession, so that answers of an earlier set-up or session change nothing.
    uint64_t generation_ = 0;
};

} // namespace tavrello
