#pragma once

#include "recording/ScreenRecorderManager.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavrello {

// The sheet in which the user records the main display: a permission check when shown (and
// again when the application becomes active while the permission is missing), a banner while
// recording is not allowed, and a Record/Stop button. Each finished recording is announced with
// "NewScreenRecordingAvailable" (user info "url": the movie's file URL). Closing the sheet
// while recording stops the capture and discards its file.
class ScreenRecordingView : public QDialog {
    Q_OBJECT
public:
    using ManagerFactory = std::function<std::unique_ptr<ScreenRecorderManager>()>;

    ScreenRecordingView(bool includeMicrophone, bool countdown, QWidget* parent = nullptr,
                        ManagerFactory makeManager = {});
    ~ScreenRecordingView() override;

    bool includeMicrophone() const { return includeMicrophone_; }
    bool countdown() const { return countdown_; }
    bool isAuthorized() const { return isAuthorized_; }
    bool isStarting() const { return isStarting_; }
    bool hasCheckedPermissions() const { return hasCheckedPermissions_; }
    // Made the first time it is needed.
    ScreenRecorderManager& recorder();

    void checkPermissions();
    void toggleRecording();

    // The options of a recording started now.
    ScreenCaptureOptions recordingOptions() const;

signals:
    // For tests and the editor: a recording was announced.
    void recordingAnnounced(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startRecording(bool granted);
    void handleRecordingStopped(const RecordingResult& result);
    void observeAppActivation();
    void stopObservingAppActivation();
    void refresh();
    void showError(const std::optional<AppError>& error);

    bool includeMicrophone_;
    bool countdown_;
    ManagerFactory makeManager_;
    std::unique_ptr<ScreenRecorderManager> recorder_;
    bool isAuthorized_ = true;
    bool isStarting_ = false;
    bool hasCheckedPermissions_ = false;
    QMetaObject::Connection activationObserver_;

    QLabel* status_ = nullptr;
    QStackedWidget* preview_ = nullptr;
    QPushButton* checkPermissions_ = nullptr;
    QPushButton* mainButton_ = nullptr;
    QLabel* errorLine_ = nullptr;
};

} // namespace tavrello
