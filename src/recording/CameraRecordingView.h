#pragma once

#include "recording/CameraManager.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavrello {

class CameraPreviewView;
class CameraSettingsView;
class FilledPanel;
class RecordButton;
class RecordingCountdown;

// The sheet in which the user sees the camera and records it: checks camera access itself
// (a camera that does not exist is named as such, not as a refusal), shows a status until the
// live preview is ready, starts recordings (after a 3, 2, 1 count when asked) and stops them
// through its camera manager, shows the running time from the movie's first picture, and says
// where each finished recording was saved. Closing the sheet ends the camera session (a
// recording still running is finished and saved; a count still running records nothing); a
// camera start still pending when the sheet closes is cancelled.
class CameraRecordingView : public QDialog {
    Q_OBJECT
public:
    CameraRecordingView(bool includeMicrophone, bool countdown, QWidget* parent = nullptr,
                        std::shared_ptr<CapturePermissions> permissions = CapturePermissions::shared());
    ~CameraRecordingView() override;

    bool includeMicrophone() const { return includeMicrophone_; }
    bool countdown() const { return countdown_; }
    bool isViewReady() const { return isViewReady_; }
    bool permissionChecked() const { return permissionChecked_; }
    // The camera starts a second after the permission is known, unless the sheet closes first.
    bool isReadyStepPending() const { return readyTimer_.isActive(); }
    bool isFullScreen() const { return isFullScreen_; }
    bool isCountingDown() const;
    // Made the first time the sheet is shown.
    CameraManager* cameraManager() const { return manager_.get(); }

    void checkCameraPermission();
    void toggleRecording();

    // The errors of the sheet, in the domain "CameraManager" with code 0.
    static AppError sheetError(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void readyStep();
    void refresh();
    void toggleFullScreen();
    void closeSheet();

    bool includeMicrophone_;
    bool countdown_;
    std::shared_ptr<CapturePermissions> permissions_;
    std::unique_ptr<CameraManager> manager_;
    bool isFullScreen_ = false;
    bool isViewReady_ = false;
    bool permissionChecked_ = false;
    // The ready step, 1.0 s after access is granted; stopped when the sheet goes away.
    QTimer readyTimer_;
    QPointer<CameraSettingsView> settings_;
    RecordingCountdown* countdownClock_ = nullptr;

    FilledPanel* background_ = nullptr;
    QWidget* badge_ = nullptr;
    QLabel* time_ = nullptr;
    QStackedWidget* status_ = nullptr;
    QLabel* accessMessage_ = nullptr;
    QLabel* accessTitle_ = nullptr;
    QPushButton* openSettings_ = nullptr;
    QLabel* countdownLabel_ = nullptr;
    QLabel* savedNotice_ = nullptr;
    CameraPreviewView* preview_ = nullptr;
    QLabel* errorBanner_ = nullptr;
    QLabel* microphoneNotice_ = nullptr;
    QPushButton* fullScreen_ = nullptr;
    RecordButton* record_ = nullptr;
    QPushButton* microphone_ = nullptr;
};

} // namespace tavrello
