#include "recording/ScreenRecordingView.h"

#include "document/NotificationHub.h"
#include "recording/CapturePermissions.h"
#include "recording/PendingRecordings.h"
#include "recording/PrivacySettings.h"
#include "recording/RecordingFiles.h"
#include "recording/RecordingWidgets.h"
#include "recording/ScreenCastPortal.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace tavrello {

namespace {

// The stack pages of the picture area.
enum Page { previewPage = 0, permissionPage = 1, displayProblemPage = 2, countdownPage = 3 };

void announceScreenRecording(const QString& path) {
    NotificationHub::defaultHub().post(QStringLiteral("NewScreenRecordingAvailable"),
                                       {{QStringLiteral("url"), QUrl::fromLocalFile(path)}});
}

// What the sheet says while a start waits on the desktop: a dialog or a chooser is named only
// when the desktop shows one. Empty for DesktopWait::none.
QString desktopWaitText(DesktopWait wait) {
    switch (wait) {
    case DesktopWait::dialog:
        return QStringLiteral(
            "Waiting for the desktop: choose the screen to share in its dialog and allow it.");
    case DesktopWait::chooser:
        return QStringLiteral("Waiting for the desktop: choose the screen to share in the chooser it shows.");
    case DesktopWait::desktop:
        return QStringLiteral("Waiting for the desktop to start sharing the screen\u2026");
    case DesktopWait::none:
        break;
    }
    return {};
}

} // namespace

ScreenRecordingView::ScreenRecordingView(bool includeMicrophone, bool countdown, QWidget* parent,
                                         ManagerFactory makeManager)
    : QDialog(parent), includeMicrophone_(includeMicrophone), countdown_(countdown),
      makeManager_(std::move(makeManager)) {
    setObjectName(QStringLiteral("screen-recording-sheet"));
    setWindowTitle(tr("Screen Recording"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(720, 520);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto* close = new QPushButton(QStringLiteral("\u2715"), this);
    close->setObjectName(QStringLiteral("screen-recording-close"));
    close->setAccessibleName(tr("Close"));
    QFont closeFont = close->font();
    closeFont.setPointSize(16);
    closeFont.setBold(true);
    close->setFont(closeFont);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    header->addStretch(1);
    status_ = new QLabel(QStringLiteral("Recording\u2026"), this);
    status_->setObjectName(QStringLiteral("screen-recording-status"));
    header->addWidget(status_);
    time_ = new QLabel(recordingTimeText(0), this);
    time_->setObjectName(QStringLiteral("screen-recording-time"));
    time_->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    time_->setContentsMargins(8, 0, 0, 0);
    header->addWidget(time_);
    header->addStretch(1);
    auto* gear = new QPushButton(QStringLiteral("\u2699"), this);
    gear->setObjectName(QStringLiteral("screen-recording-settings"));
    gear->setAccessibleName(tr("Settings"));
    // The recording has no settings to offer yet.
    gear->setEnabled(false);
    gear->setAutoDefault(false);
    header->addWidget(gear);
    column->addLayout(header);

    auto* area = new FilledPanel(QColor(0, 0, 0, 204), 12, this);
    area->setObjectName(QStringLiteral("screen-recording-preview"));
    area->setMinimumSize(640, 360);
    auto* areaLayout = new QVBoxLayout(area);
    preview_ = new QStackedWidget(area);
    preview_->addWidget(panelLabel(QStringLiteral("Screen Recording Preview"), Qt::white, preview_));

    auto* banner = new QWidget(preview_);
    banner->setObjectName(QStringLiteral("screen-recording-permission-banner"));
    auto* bannerLayout = new QVBoxLayout(banner);
    bannerLayout->setSpacing(12);
    bannerLayout->addStretch(1);
    QLabel* warning = panelLabel(QStringLiteral("\u26A0"), QColor(255, 204, 0), banner);
    QFont warningFont = warning->font();
    warningFont.setPointSize(32);
    warning->setFont(warningFont);
    bannerLayout->addWidget(warning);
    // Its text is set while the banner shows (refresh): a screen reader walking the sheet finds
    // no missing permission named while nothing is missing.
    permissionTitle_ = panelLabel(QString(), Qt::white, banner);
    permissionTitle_->setObjectName(QStringLiteral("screen-recording-permission-title"));
    QFont titleFont = permissionTitle_->font();
    titleFont.setBold(true);
    permissionTitle_->setFont(titleFont);
    bannerLayout->addWidget(permissionTitle_);
    explanation_ = panelLabel(QString(), QColor(160, 160, 160), banner);
    explanation_->setObjectName(QStringLiteral("screen-recording-permission-explanation"));
    explanation_->setWordWrap(true);
    explanation_->setContentsMargins(32, 0, 32, 0);
    bannerLayout->addWidget(explanation_);
    // No settings page grants X11 screen capture: the button explains what does.
    auto* learnMore = new QPushButton(QStringLiteral("Learn More"), banner);
    learnMore->setObjectName(QStringLiteral("screen-recording-learn-more"));
    learnMore->setAutoDefault(false);
    connect(learnMore, &QPushButton::clicked, this,
            [this] { openPrivacySettings(PrivacyPane::screenCapture, this); });
    bannerLayout->addWidget(learnMore, 0, Qt::AlignHCenter);
    bannerLayout->addStretch(1);
    preview_->addWidget(banner);
    // A display that does not exist is no missing permission: the sheet names it instead.
    displayProblem_ = panelLabel(QString(), Qt::white, preview_);
    displayProblem_->setObjectName(QStringLiteral("screen-recording-display-problem"));
    displayProblem_->setWordWrap(true);
    displayProblem_->setContentsMargins(32, 0, 32, 0);
    preview_->addWidget(displayProblem_);
    countdownLabel_ = RecordingCountdown::makeLabel(preview_);
    countdownLabel_->show();
    preview_->addWidget(countdownLabel_);
    areaLayout->addWidget(preview_);
    auto* areaRow = new QHBoxLayout;
    areaRow->setContentsMargins(12, 0, 12, 0);
    areaRow->addWidget(area);
    column->addLayout(areaRow, 1);

    // A start or a stop that fails says why (the recording is not silently lost).
    errorLine_ = new QLabel(this);
    errorLine_->setObjectName(QStringLiteral("screen-recording-error"));
    errorLine_->setAlignment(Qt::AlignCenter);
    errorLine_->setWordWrap(true);
    errorLine_->setForegroundRole(QPalette::Highlight);
    errorLine_->hide();
    column->addWidget(errorLine_);
    // Lines that say, when there is something to say, what became of the take.
    const auto notice = [this, column](const QString& name) {
        auto* line = new QLabel(this);
        line->setObjectName(name);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        line->hide();
        column->addWidget(line);
        return line;
    };
    microphoneLine_ = notice(QStringLiteral("screen-microphone-notice"));
    streamLine_ = notice(QStringLiteral("screen-stream-notice"));
    // The desktop's question may open behind this window, or on another screen: the sheet says
    // what the start waits for (its words follow what the desktop shows, refresh()).
    waitingLine_ = new QLabel(this);
    waitingLine_->setObjectName(QStringLiteral("screen-recording-waiting"));
    waitingLine_->setAlignment(Qt::AlignCenter);
    waitingLine_->setWordWrap(true);
    waitingLine_->hide();
    column->addWidget(waitingLine_);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(20);
    controls->setContentsMargins(0, 24, 0, 24);
    controls->addStretch(1);
    checkPermissions_ = new QPushButton(QStringLiteral("Check Permissions"), this);
    checkPermissions_->setObjectName(QStringLiteral("screen-recording-check-permissions"));
    checkPermissions_->setAutoDefault(false);
    connect(checkPermissions_, &QPushButton::clicked, this, &ScreenRecordingView::checkPermissions);
    controls->addWidget(checkPermissions_);
    mainButton_ = new QPushButton(QStringLiteral("Record"), this);
    mainButton_->setObjectName(QStringLiteral("screen-recording-record"));
    mainButton_->setAutoDefault(false);
    connect(mainButton_, &QPushButton::clicked, this, &ScreenRecordingView::toggleRecording);
    controls->addWidget(mainButton_);
    controls->addStretch(1);
    column->addLayout(controls);

    countdownClock_ = new RecordingCountdown(this);
    connect(countdownClock_, &RecordingCountdown::changed, this, &ScreenRecordingView::refresh);
    tick_.setInterval(100);
    connect(&tick_, &QTimer::timeout, this, &ScreenRecordingView::refresh);

    refresh();
}

ScreenRecordingView::~ScreenRecordingView() {
    stopObservingAppActivation();
    // A sheet deleted while recording keeps its recording too.
    if (recorder_ && recorder_->isRecording())
        stopAndKeep();
}

bool ScreenRecordingView::isCountingDown() const {
    return countdownClock_->isRunning();
}

double ScreenRecordingView::recordingTime() const {
    return tick_.isActive() ? secondsRecorded() : recordedSeconds_;
}

ScreenRecorderManager& ScreenRecordingView::recorder() {
    if (!recorder_) {
        recorder_ = makeManager_ ? makeManager_() : std::make_unique<ScreenRecorderManager>();
        connect(recorder_.get(), &ScreenRecorderManager::isRecordingChanged, this,
                &ScreenRecordingView::refresh);
        connect(recorder_.get(), &ScreenRecorderManager::askingUserChanged, this,
                &ScreenRecordingView::refresh);
        connect(recorder_.get(), &ScreenRecorderManager::soundLost, this, [this] {
            if (recorder_ && recorder_->soundLoss())
                showMicrophoneLine(soundLossNotice(*recorder_->soundLoss()));
        });
        // The screen stream stopped on its own (the desktop stopped sharing the screen, PipeWire
        // stopped): the take is stopped and kept, as with Stop, and the sheet says why it ended
        // and how much was kept. It holds the pictures up to the stream's end, which is heard
        // here a little later.
        connect(recorder_.get(), &ScreenRecorderManager::recordingEnded, this,
                [this](std::chrono::steady_clock::time_point endedAt, const QString& why) {
                    if (!recorder_ || !recorder_->isRecording() || !tick_.isActive())
                        return;
                    streamEnd_ = screenStreamEndNote(std::max(0.0, secondsRecorded(endedAt)), why);
                    stopRecording(endedAt);
                });
    }
    return *recorder_;
}

void ScreenRecordingView::refresh() {
    const bool recording = recorder_ && recorder_->isRecording();
    const bool counting = countdownClock_ && countdownClock_->isRunning();
    status_->setVisible(recording);
    time_->setVisible(recording);
    time_->setText(recordingTimeText(recordingTime()));
    const std::optional<AppError> problem =
        !isAuthorized_ && recorder_ ? recorder_->engine().permissionProblem() : std::nullopt;
    displayProblem_->setText(problem ? errorDescription(*problem) : QString());
    // A refusal the engine heard from the desktop is said in its words; else what gives access.
    explanation_->setText(
        ScreenCastPortalError::isRefusal(problem)
            ? problem->message + QStringLiteral(". Press Check Permissions, then Record to be asked again.")
            : QStringLiteral("To record your screen, log in to a desktop session that can share it (X11, or "
                             "Wayland with the desktop's screen-sharing portal), then restart the app."));
    if (counting) {
        countdownLabel_->setText(QString::number(countdownClock_->value()));
        preview_->setCurrentIndex(countdownPage);
    } else {
        preview_->setCurrentIndex(isAuthorized_                        ? previewPage
                                  : CaptureProblem::isMissing(problem) ? displayProblemPage
                                                                       : permissionPage);
    }
    permissionTitle_->setText(preview_->currentIndex() == permissionPage
                                  ? QStringLiteral("Screen Recording Permission Required")
                                  : QString());
    const DesktopWait wait = isStarting_ && recorder_ ? recorder_->desktopWait() : DesktopWait::none;
    waitingLine_->setText(desktopWaitText(wait));
    waitingLine_->setVisible(wait != DesktopWait::none);
    const bool refused = !isAuthorized_ && hasCheckedPermissions_;
    checkPermissions_->setVisible(refused);
    // While the start waits on the desktop it may be given up: the desktop may be stuck, or the
    // person may not want to answer its question.
    const bool asking = wait != DesktopWait::none;
    mainButton_->setText(counting || asking ? QStringLiteral("Cancel")
                         : recording        ? QStringLiteral("Stop")
                         : isStarting_      ? QStringLiteral("Starting\u2026")
                                            : QStringLiteral("Record"));
    mainButton_->setEnabled((!isStarting_ || asking) && !refused);
}

void ScreenRecordingView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    checkPermissions();
    observeAppActivation();
}

void ScreenRecordingView::hideEvent(QHideEvent* event) {
    stopObservingAppActivation();
    if (!event->spontaneous()) {
        // Closed while counting: nothing is recorded. Closed while recording: the recording
        // is stopped and kept.
        countdownClock_->cancel();
        if (recorder_ && recorder_->isRecording())
            stopAndKeep();
    }
    QDialog::hideEvent(event);
}

void ScreenRecordingView::stopAndKeep() {
    tick_.stop();
    recordedSeconds_ = secondsRecorded();
    // The recorder finishes the movie on its own and goes when it is done.
    ScreenRecorderManager* manager = recorder_.release();
    disconnect(manager, nullptr, this, nullptr);
    PendingRecordings::Token pending = PendingRecordings::begin();
    manager->stopRecording([manager, pending](const RecordingResult& result) {
        if (result.ok())
            announceScreenRecording(result.path);
        manager->deleteLater();
    });
    refresh();
}

void ScreenRecordingView::checkPermissions() {
    QPointer<ScreenRecordingView> self(this);
    recorder().requestPermission([self](bool allowed) {
        if (!self)
            return;
        self->hasCheckedPermissions_ = true;
        self->takePermissionAnswer(allowed);
        self->refresh();
    });
}

void ScreenRecordingView::takePermissionAnswer(bool allowed) {
    // A part of the desktop that did not answer in time is missing nothing: the sheet says so and
    // Record may be pressed again, rather than lock it behind Check Permissions.
    if (const std::optional<AppError> problem = recorder().engine().permissionProblem();
        !allowed && ScreenCastPortalError::isTransient(problem)) {
        isAuthorized_ = true;
        showError(problem);
        return;
    }
    isAuthorized_ = allowed;
}

void ScreenRecordingView::observeAppActivation() {
    stopObservingAppActivation();
    activationObserver_ =
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && hasCheckedPermissions_ && !isAuthorized_)
                checkPermissions();
        });
}

void ScreenRecordingView::stopObservingAppActivation() {
    if (activationObserver_)
        disconnect(activationObserver_);
    activationObserver_ = {};
}

ScreenCaptureOptions ScreenRecordingView::recordingOptions() const {
    ScreenCaptureOptions options;
    options.source = ScreenCaptureOptions::SourceSelection::display(
        mainDisplayID(CapturePermissions::shared()->displayName()));
    options.includeCursor = true;
    options.highlightClicks = false;
    options.framesPerSecond = 30;
    options.includeMicrophone = includeMicrophone_;
    return options;
}

void ScreenRecordingView::toggleRecording() {
    if (countdownClock_->isRunning()) {
        countdownClock_->cancel();
        return;
    }
    if (recorder().isRecording()) {
        stopRecording(std::nullopt);
        return;
    }
    if (isStarting_) {
        if (recorder().desktopWait() != DesktopWait::none)
            recorder().cancelStart();
        return;
    }
    if (countdown_) {
        QPointer<ScreenRecordingView> self(this);
        countdownClock_->start([self] {
            if (self)
                self->beginRecording();
        });
        return;
    }
    beginRecording();
}

void ScreenRecordingView::beginRecording() {
    isStarting_ = true;
    // What the last start said (a refusal, a desktop that did not answer) is old news while
    // the desktop is asked again.
    showError(std::nullopt);
    showMicrophoneLine({});
    streamEnd_.clear();
    streamLine_->hide();
    refresh();
    QPointer<ScreenRecordingView> self(this);
    recorder().requestPermission([self](bool granted) {
        if (self)
            self->startRecording(granted);
    });
}

void ScreenRecordingView::startRecording(bool granted) {
    takePermissionAnswer(granted);
    if (!granted) {
        isStarting_ = false;
        refresh();
        return;
    }
    refresh();
    QPointer<ScreenRecordingView> self(this);
    recorder().startRecording(recordingOptions(), [self](const RecordingResult& result) {
        if (!self)
            return;
        self->isStarting_ = false;
        // The user's own Cancel needs no words.
        self->showError(ScreenCastPortalError::isCancel(result.error) ? std::nullopt : result.error);
        // The desktop's own question was answered no: the sheet says so and offers to check again.
        if (const std::optional<AppError> problem = self->recorder().engine().permissionProblem();
            !result.ok() && ScreenCastPortalError::isRefusal(problem)) {
            self->isAuthorized_ = false;
            self->hasCheckedPermissions_ = true;
        }
        if (result.ok()) {
            // The movie holds its first picture: the time counts from its capture (this answer
            // comes a little later), or from now where the engine does not say.
            self->recordedSeconds_ = 0;
            self->recordingStart_ =
                self->recorder().engine().firstPictureTime().value_or(std::chrono::steady_clock::now());
            self->tick_.start();
        }
        self->refresh();
    });
}

void ScreenRecordingView::stopRecording(std::optional<std::chrono::steady_clock::time_point> endedAt) {
    tick_.stop();
    const auto asked = std::chrono::steady_clock::now();
    QPointer<ScreenRecordingView> self(this);
    PendingRecordings::Token pending = PendingRecordings::begin();
    recorder().stopRecording([self, pending](const RecordingResult& result) {
        // The recording is announced even when the sheet has gone meanwhile.
        if (result.ok())
            announceScreenRecording(result.path);
        if (self)
            self->handleRecordingStopped(result);
    });
    if (!self)
        return;
    // The time shown stops where the movie ends: where the stream ended, else where the engine
    // placed the stop (a moment after the press when the window was held up on the way).
    const auto until = endedAt ? *endedAt : recorder().engine().stopTime().value_or(asked);
    recordedSeconds_ = std::max(0.0, secondsRecorded(until));
    refresh();
}

void ScreenRecordingView::showError(const std::optional<AppError>& error) {
    errorLine_->setText(error ? errorDescription(*error) : QString());
    errorLine_->setVisible(error.has_value());
}

void ScreenRecordingView::showMicrophoneLine(const QString& text) {
    microphoneLine_->setText(text);
    microphoneLine_->setVisible(!text.isEmpty());
}

void ScreenRecordingView::handleRecordingStopped(const RecordingResult& result) {
    showError(result.error);
    // The take kept says from when it has no sound, or whose sound it has from then.
    if (result.ok() && recorder_ && recorder_->soundLoss())
        showMicrophoneLine(soundLossSavedNote(*recorder_->soundLoss()));
    // A take that ended on its own says why, once it is kept.
    streamLine_->setText(result.ok() ? streamEnd_ : QString());
    streamLine_->setVisible(result.ok() && !streamEnd_.isEmpty());
    streamEnd_.clear();
    if (!result.ok()) {
        // Still recording: the time goes on.
        if (recorder_ && recorder_->isRecording())
            tick_.start();
        return;
    }
    emit recordingAnnounced(result.path);
}

} // namespace tavrello
