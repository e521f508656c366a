#pragma once

#include "recording/RecordingWidgets.h"
#include "recording/ScreenRecorderManager.h"

#include <QDialog>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavrello {

// The sheet in which the user records the main display: a permission check when shown (and
// again when the application becomes active while the permission is missing), a banner while
// recording is not allowed (or the display's own problem when it does not exist), and a
// Record/Stop button, with a 3, 2, 1 count first when asked. The button says Stop, and the
// running time counts, from the movie's first picture. Each finished recording is announced
// with "NewScreenRecordingAvailable" (user info "url": the movie's file URL), even when the
// sheet has gone meanwhile. Closing the sheet while recording stops the recording and keeps
// it; closing it while counting records nothing. While a start waits on the desktop, the sheet
// says what for (its dialog, its chooser, or the desktop itself, which shows nothing) and the
// button offers Cancel.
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
    bool isCountingDown() const;
    // Seconds the running recording has lasted (the last one's length once stopped).
    double recordingTime() const;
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
    void beginRecording();
    void startRecording(bool granted);
    // Takes the permission check's answer (and says why it did not come, when it did not).
    void takePermissionAnswer(bool allowed);
    // Stops the running recording and keeps it, without this sheet: it is announced when done.
    void stopAndKeep();
    // Stops the take; endedAt: the screen stream ended then, on its own.
    void stopRecording(std::optional<std::chrono::steady_clock::time_point> endedAt);
    void handleRecordingStopped(const RecordingResult& result);
    void observeAppActivation();
    void stopObservingAppActivation();
    void refresh();
    void showError(const std::optional<AppError>& error);
    void showMicrophoneLine(const QString& text);

    bool includeMicrophone_;
    bool countdown_;
    ManagerFactory makeManager_;
    std::unique_ptr<ScreenRecorderManager> recorder_;
    bool isAuthorized_ = true;
    bool isStarting_ = false;
    bool hasCheckedPermissions_ = false;
    QMetaObject::Connection activationObserver_;
    RecordingCountdown* countdownClock_ = nullptr;
    // The capture time of the movie's first picture.
    std::chrono::steady_clock::time_point recordingStart_;
    double
    secondsRecorded(std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now()) const {
        return std::chrono::duration<double>(until - recordingStart_).count();
    }
    double recordedSeconds_ = 0;
    QTimer tick_;

    QLabel* status_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* countdownLabel_ = nullptr;
    QLabel* displayProblem_ = nullptr;
    QLabel* permissionTitle_ = nullptr;
    QLabel* explanation_ = nullptr;
    QStackedWidget* preview_ = nullptr;
    QPushButton* checkPermissions_ = nullptr;
    QPushButton* mainButton_ = nullptr;
    QLabel* errorLine_ = nullptr;
    // What became of the take's microphone when it went away.
    QLabel* microphoneLine_ = nullptr;
    // Why the take ended on its own and what was kept, once it is kept.
    QLabel* streamLine_ = nullptr;
    QString streamEnd_; // what streamLine_ says once the take that ended on its own is kept
    // Says what a start waits on while it waits on the desktop: its dialog, its chooser, or the
    // desktop itself, which shows nothing.
    QLabel* waitingLine_ = nullptr;
};

} // namespace tavrello
