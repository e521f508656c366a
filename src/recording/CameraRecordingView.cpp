/*
 * Takes the sheet from the permission check to a finished recording. A show that comes from the
 * program hands a camera check to the main thread, granted access starts a one-second timer, and
 * the timer's step prepares the camera; the record button stays disabled until then. The camera
 * manager holds the capture state, and its changed signal, like the countdown's, runs refresh(),
 * which works out the widgets' state anew from the manager, the count and two flags. Preview
 * pictures skip that path and go straight to the preview view. Hiding, closing and destroying the
 * sheet each stop the timer and the session.
 */
#include "recording/CameraRecordingView.h"

#include "recording/CameraPreviewView.h"
#include "recording/CameraSettingsView.h"
#include "recording/MainThread.h"
#include "recording/PrivacySettings.h"
#include "recording/RecordingFiles.h"
#include "recording/RecordingWidgets.h"
#include "recording/ScreenCaptureEngine.h"

#include <QAbstractButton>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavrello {

// The round red record button; a white square on it while recording.
class RecordButton : public QAbstractButton {
public:
    explicit RecordButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("camera-record"));
        setAccessibleName(QStringLiteral("Record"));
        // paintEvent() places the white square by fixed coordinates that fit this size, so the two
        // must change together.
        setFixedSize(64, 64);
    }
    // counting: the button cancels the count before a recording.
    void setRecording(bool recording, bool counting = false) {
        // A running count sets the flag too, so the white square shows during the count, and
        // recording() is then true although no movie has been started.
        recording_ = recording || counting;
        // Counting is tested first: while a count runs, a click cancels it, whatever the recording
        // argument says.
        setAccessibleName(counting    ? QStringLiteral("Cancel")
                          : recording ? QStringLiteral("Stop")
                                      : QStringLiteral("Record"));
        update();
    }
    bool recording() const { return recording_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A disabled button keeps its red at alpha 110 of 255, about 43 percent, so it looks faded
        // but stays recognizable.
        painter.setBrush(isEnabled() ? QColor(255, 59, 48) : QColor(255, 59, 48, 110));
        painter.drawEllipse(rect());
        if (recording_) {
            painter.setBrush(Qt::white);
            // Centred in the 64-pixel button: 22 pixels before the square, 20 for it and 22 after
            // it.
            painter.drawRoundedRect(QRectF(22, 22, 20, 20), 4, 4);
        }
    }

private:
    bool recording_ = false;
};

namespace {

// Makes the sheet's flat symbol buttons. The point size also decides weight and rounding, so a
// caller picks the whole look with one number: 16 for the top row, 20 for the controls beside the
// record button.
QPushButton* roundButton(const QString& symbol, const QString& name, const QString& accessible, int pointSize,
                         QWidget* parent) {
    auto* button = new QPushButton(symbol, parent);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of them, such as Close.
    button->setAutoDefault(false);
    button->setFlat(true);
    QFont font = button->font();
    font.setPointSize(pointSize);
    // Only the top row's size, 16, is drawn bold.
    font.setBold(pointSize == 16);
    button->setFont(font);
    // The last rule matters for the microphone button, which is disabled but checkable: checked it
    // keeps full white, unchecked it falls back to the dimmed colour of the plain disabled rule.
    // The radius grows with the symbol: 16 points give 24 pixels, 20 points give 28.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: rgba(0,0,0,128); border-radius: "
                       "%1px; padding: 8px; } QPushButton:disabled { color: rgba(255,255,255,90); } "
                       "QPushButton:disabled:checked { color: white; }")
            .arg(pointSize + 8));
    return button;
}

// The button shows the symbol of the state a click leads to: this one while windowed, the next one
// while isFullScreen_ is set.
const QString fullScreenSymbol = QStringLiteral("\u2922");
const QString windowedSymbol = QStringLiteral("\u2921");

} // namespace

AppError CameraRecordingView::sheetError(const QString& message) {
    return {QStringLiteral("CameraManager"), 0, message};
}

// Builds the whole widget tree once. The camera manager is left out until the first show, so
// building the sheet touches no camera, and code that can run before then has to accept a null
// manager_.
CameraRecordingView::CameraRecordingView(bool includeMicrophone, bool countdown, QWidget* parent,
                                         std::shared_ptr<CapturePermissions> permissions)
    : QDialog(parent), includeMicrophone_(includeMicrophone), countdown_(countdown),
      permissions_(std::move(permissions)) {
    setObjectName(QStringLiteral("camera-recording-sheet"));
    setWindowTitle(tr("Camera Recording"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(480, 360);
    // One start gives one readyStep(). Starting the timer again while it is active restarts the
    // full second instead of queueing a second step.
    readyTimer_.setSingleShot(true);
    readyTimer_.setInterval(1000);
    connect(&readyTimer_, &QTimer::timeout, this, &CameraRecordingView::readyStep);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    background_ = new FilledPanel(Qt::black, 16, this);
    outer->addWidget(background_);
    auto* column = new QVBoxLayout(background_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 12, 12, 12);
    QPushButton* close = roundButton(QStringLiteral("\u2715"), QStringLiteral("camera-recording-close"),
                                     QStringLiteral("Close"), 16, background_);
    connect(close, &QPushButton::clicked, this, &CameraRecordingView::closeSheet);
    top->addWidget(close);
    top->addStretch(1);
    badge_ = new FilledPanel(QColor(0, 0, 0, 128), 16, background_);
    badge_->setObjectName(QStringLiteral("camera-recording-badge"));
    auto* badgeRow = new QHBoxLayout(badge_);
    badgeRow->setContentsMargins(12, 6, 12, 6);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(panelLabel(QStringLiteral("\u25CF"), QColor(255, 59, 48), badge_));
    time_ = panelLabel(recordingTimeText(0), Qt::white, badge_);
    time_->setObjectName(QStringLiteral("camera-recording-time"));
    time_->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    badgeRow->addWidget(time_);
    top->addWidget(badge_);
    top->addStretch(1);
    QPushButton* gear = roundButton(QStringLiteral("\u2699"), QStringLiteral("camera-recording-settings"),
                                    QStringLiteral("Settings"), 16, background_);
    connect(gear, &QPushButton::clicked, this, [this] {
        // settings_ is a QPointer and the dialog deletes itself on close, so it is null again
        // after closing. A click while the dialog is open does nothing; a later click builds a new
        // one with the camera name of that moment.
        if (settings_)
            return;
        settings_ = new CameraSettingsView(manager_ ? manager_->cameraName() : QString(), this);
        settings_->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so preview and recording go on while the settings are shown;
        // exec() would hold this handler in a nested event loop.
        settings_->open();
    });
    top->addWidget(gear);
    column->addLayout(top);

    auto* middle = new QGridLayout;
    middle->setContentsMargins(12, 0, 12, 0);
    // refresh() selects the pages by number, so the order in which they are added is fixed: 0
    // checking, 1 access panel, 2 initializing, 3 setting up, 4 live preview.
    status_ = new QStackedWidget(background_);
    status_->setObjectName(QStringLiteral("camera-recording-status"));
    status_->addWidget(panelLabel(QStringLiteral("Checking camera permissions..."), Qt::white, status_));
    auto* access = new FilledPanel(QColor(0, 0, 0, 204), 12, status_);
    access->setObjectName(QStringLiteral("camera-access-panel"));
    auto* accessColumn = new QVBoxLayout(access);
    accessColumn->addStretch(1);
    QLabel* symbol = panelLabel(QStringLiteral("\u2298"), Qt::white, access);
    QFont symbolFont = symbol->font();
    symbolFont.setPointSize(40);
    symbol->setFont(symbolFont);
    accessColumn->addWidget(symbol);
    QLabel* required = panelLabel(QStringLiteral("Camera access is required"), Qt::white, access);
    accessTitle_ = required;
    QFont bold = required->font();
    bold.setBold(true);
    required->setFont(bold);
    accessColumn->addWidget(required);
    accessMessage_ = panelLabel(QString(), QColor(255, 255, 255, 204), access);
    accessMessage_->setObjectName(QStringLiteral("camera-access-message"));
    accessMessage_->setWordWrap(true);
    QFont caption = accessMessage_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    accessMessage_->setFont(caption);
    accessColumn->addWidget(accessMessage_);
    auto* openSettings = new QPushButton(QStringLiteral("Open Settings"), access);
    openSettings->setObjectName(QStringLiteral("camera-open-settings"));
    openSettings->setAutoDefault(false);
    connect(openSettings, &QPushButton::clicked, this,
            [this] { openPrivacySettings(PrivacyPane::camera, this); });
    // Kept, like accessTitle_, so that refresh() can hide it when the problem is not one of
    // access.
    openSettings_ = openSettings;
    accessColumn->addWidget(openSettings, 0, Qt::AlignHCenter);
    accessColumn->addStretch(1);
    status_->addWidget(access);
    status_->addWidget(panelLabel(QStringLiteral("Initializing camera..."), Qt::white, status_));
    status_->addWidget(panelLabel(QStringLiteral("Setting up camera..."), Qt::white, status_));
    preview_ = new CameraPreviewView(status_);
    status_->addWidget(preview_);
    // The status pages and the notices below share grid cell 0,0. Siblings created later lie on
    // top, so the notices cover the picture, and their alignment keeps each at its own height in
    // the centre, at the bottom or at the top instead of filling the cell.
    middle->addWidget(status_, 0, 0);
    errorBanner_ = panelLabel(QString(), Qt::white, background_);
    errorBanner_->setObjectName(QStringLiteral("camera-error-banner"));
    errorBanner_->setWordWrap(true);
    errorBanner_->setMargin(10);
    // Without this the label would not paint the palette's Window colour, and white text would
    // stand directly on the picture. Alpha 204 of 255 lets a fifth of the picture through.
    errorBanner_->setAutoFillBackground(true);
    QPalette bannerPalette = errorBanner_->palette();
    bannerPalette.setColor(QPalette::Window, QColor(255, 0, 0, 204));
    errorBanner_->setPalette(bannerPalette);
    middle->addWidget(errorBanner_, 0, 0, Qt::AlignCenter);
    microphoneNotice_ = panelLabel(QString(), Qt::white, background_);
    microphoneNotice_->setObjectName(QStringLiteral("camera-microphone-notice"));
    microphoneNotice_->setWordWrap(true);
    microphoneNotice_->setAutoFillBackground(true);
    QPalette noticePalette = microphoneNotice_->palette();
    noticePalette.setColor(QPalette::Window, QColor(0, 0, 0, 170));
    microphoneNotice_->setPalette(noticePalette);
    middle->addWidget(microphoneNotice_, 0, 0, Qt::AlignBottom);
    countdownLabel_ = RecordingCountdown::makeLabel(background_);
    middle->addWidget(countdownLabel_, 0, 0, Qt::AlignCenter);
    // Where the last recording went: the user finds it there, and in the project's media.
    savedNotice_ = panelLabel(QString(), Qt::white, background_);
    savedNotice_->setObjectName(QStringLiteral("camera-saved-notice"));
    savedNotice_->setWordWrap(true);
    savedNotice_->setAutoFillBackground(true);
    savedNotice_->setPalette(noticePalette);
    middle->addWidget(savedNotice_, 0, 0, Qt::AlignTop);
    // The stretch gives the middle the height that the top row and the controls leave over.
    column->addLayout(middle, 1);

    auto* bottom = new FilledPanel(QColor(0, 0, 0, 77), 0, background_);
    auto* controls = new QHBoxLayout(bottom);
    controls->setContentsMargins(0, 24, 0, 24);
    controls->setSpacing(20);
    controls->addStretch(1);
    fullScreen_ = roundButton(fullScreenSymbol, QStringLiteral("camera-full-screen"),
                              QStringLiteral("Full Screen"), 20, bottom);
    connect(fullScreen_, &QPushButton::clicked, this, &CameraRecordingView::toggleFullScreen);
    controls->addWidget(fullScreen_);
    record_ = new RecordButton(bottom);
    connect(record_, &QAbstractButton::clicked, this, &CameraRecordingView::toggleRecording);
    controls->addWidget(record_);
    // Shows whether this recording takes sound (chosen in the source picker); it has no action.
    microphone_ = roundButton(
        QStringLiteral("\U0001F3A4"), QStringLiteral("camera-microphone"),
        includeMicrophone ? QStringLiteral("Microphone on") : QStringLiteral("Microphone off"), 20, bottom);
    microphone_->setCheckable(true);
    microphone_->setChecked(includeMicrophone);
    controls->addWidget(microphone_);
    controls->addStretch(1);
    column->addWidget(bottom);

    countdownClock_ = new RecordingCountdown(this);
    // The count is not part of the camera manager, so its steps need their own way to refresh().
    connect(countdownClock_, &RecordingCountdown::changed, this, &CameraRecordingView::refresh);

    // With no manager yet and permissionChecked_ false, this first pass selects page 0, hides the
    // badge and notices and disables the record button.
    refresh();
}

bool CameraRecordingView::isCountingDown() const {
    return countdownClock_->isRunning();
}

// The session is stopped in the destructor's body, while the members and child widgets still
// exist, so a changed signal raised by the stop can still run refresh().
CameraRecordingView::~CameraRecordingView() {
    readyTimer_.stop();
    if (manager_)
        manager_->stopSession();
}

void CameraRecordingView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Handling them would repeat the permission check and restart the ready timer.
    if (event->spontaneous())
        return;
    // The manager is kept when the sheet is hidden and shown again. Its connections are made here,
    // with it, so that a second show does not double them.
    if (!manager_) {
        manager_ = std::make_unique<CameraManager>(permissions_);
        connect(manager_.get(), &CameraManager::changed, this, &CameraRecordingView::refresh);
        connect(manager_.get(), &CameraManager::previewFrame, preview_, &CameraPreviewView::setPreviewLayer);
    }
    // The sheet may be deleted or hidden before the call runs; the guarded pointer and the
    // visibility test then drop the check.
    QPointer<CameraRecordingView> self(this);
    runOnMainThread([self] {
        if (self && self->isVisible())
            self->checkCameraPermission();
    });
}

void CameraRecordingView::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        // A camera start still pending is dropped: no capture runs for a sheet that is gone; a
        // count still running records nothing.
        readyTimer_.stop();
        // Cancelled before the session is stopped, so the count cannot end in a start on a session
        // that is being shut down.
        countdownClock_->cancel();
        if (manager_)
            manager_->stopSession();
    }
    QDialog::hideEvent(event);
}

// Makes the same stops as hideEvent(), then reject() hides the dialog and hideEvent() makes them
// again, so stopSession() is called repeatedly on this path. Escape reaches reject() without
// passing here, which is why hideEvent() needs its own stops.
void CameraRecordingView::closeSheet() {
    readyTimer_.stop();
    countdownClock_->cancel();
    if (manager_)
        manager_->stopSession();
    reject();
}

// Sorts the camera's state into authorized, still to be asked, or refused with an error, and
// starts the ready timer only on a grant. It does not call refresh() itself: the page changes
// through the manager's changed signal. For that reason permissionChecked_ is set before the
// manager is told, as a refresh in between would otherwise still select page 0.
void CameraRecordingView::checkCameraPermission() {
    if (!manager_)
        return;
    CameraManager& manager = *manager_;
    // Tested before the status, so that without a camera the user is not asked for access to one.
    if (!permissions_->cameraInput()) {
        permissionChecked_ = true;
        manager.setAuthorized(false);
        manager.setError(sheetError(QStringLiteral("No camera available on this device.")));
        return;
    }
    const AuthorizationStatus status = permissions_->cameraStatus();
    switch (status) {
    case AuthorizationStatus::authorized:
        permissionChecked_ = true;
        manager.setAuthorized(true);
        readyTimer_.start();
        return;
    // permissionChecked_ stays false while the question is open, which keeps the checking page up
    // until the user has answered.
    case AuthorizationStatus::notDetermined: {
        QPointer<CameraRecordingView> self(this);
        permissions_->requestCameraAccess([self](bool granted) {
            runOnMainThread([self, granted] {
                // The answer can come long after the question. If the sheet has been closed
                // meanwhile, the answer is dropped and no timer starts for it.
                if (!self || !self->manager_ || !self->isVisible())
                    return;
                self->permissionChecked_ = true;
                self->manager_->setAuthorized(granted);
                if (granted)
                    self->readyTimer_.start();
            });
        });
        return;
    }
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied:
        permissionChecked_ = true;
        manager.setAuthorized(false);
        // A camera that does not exist, or fails otherwise, is named with its own problem; only
        // a refusal speaks of access.
        if (const std::optional<AppError> problem = permissions_->cameraProblem()) {
            manager.setError(problem);
            return;
        }
        manager.setError(sheetError(cameraAccessDeniedMessage()));
        return;
    }
    // Each case above returns, so only a status value outside those four gets here; it is treated
    // as not authorized.
    permissionChecked_ = true;
    manager.setAuthorized(false);
    manager.setError(sheetError(QStringLiteral("Unknown camera authorization status.")));
}

void CameraRecordingView::readyStep() {
    if (!manager_ || !isVisible())
        return;
    // Set before the camera is prepared, so a changed signal raised during that call already finds
    // the sheet past page 2.
    isViewReady_ = true;
    manager_->prepareCamera();
    // isViewReady_ belongs to the sheet, not to the manager, so its effect on page and button is
    // shown here without waiting for a signal.
    refresh();
}

// Gives the one button its three meanings, tested in this order: cancel a running count, stop a
// recording, or start one, directly or after a count.
void CameraRecordingView::toggleRecording() {
    if (!manager_)
        return;
    // During a count the manager is not recording yet, so without this test first a click would go
    // on to start another count.
    if (countdownClock_->isRunning()) {
        countdownClock_->cancel();
        return;
    }
    // isRecording() is already true before the movie has its first picture, when isWriting() is
    // still false, so a call in that phase stops the recording instead of starting a second one.
    if (manager_->isRecording()) {
        manager_->stopRecording();
        return;
    }
    if (!countdown_) {
        manager_->startRecording(includeMicrophone_);
        return;
    }
    QPointer<CameraRecordingView> self(this);
    // Runs when the count has finished, seconds after the click, so sheet, manager and visibility
    // are tested again before recording starts.
    countdownClock_->start([self] {
        if (self && self->manager_ && self->isVisible())
            self->manager_->startRecording(self->includeMicrophone_);
    });
}

void CameraRecordingView::toggleFullScreen() {
    isFullScreen_ = !isFullScreen_;
    background_->setRadius(isFullScreen_ ? 0 : 16);
    fullScreen_->setText(isFullScreen_ ? windowedSymbol : fullScreenSymbol);
}

// Derives the widgets' state from scratch on each call, so it may run at any time and in any
// number. A null manager counts as not authorized, not recording and without messages.
void CameraRecordingView::refresh() {
    const CameraManager* m = manager_.get();
    const bool authorized = m && m->isAuthorized();
    // The sheet says it records once the movie holds its first picture.
    const bool recording = m && m->isWriting();
    const bool counting = countdownClock_ && countdownClock_->isRunning();
    // Busy covers the two phases in which a click must wait. Recording but not yet writing is the
    // start, and stopping is the end; in between, writing and not stopping, busy is false and the
    // button works as Stop.
    const bool busy = m && m->isRecording() && (!m->isWriting() || m->isStopping());
    badge_->setVisible(recording);
    if (countdownClock_) {
        countdownLabel_->setText(QString::number(countdownClock_->value()));
        countdownLabel_->setVisible(counting);
    }
    time_->setText(recordingTimeText(m ? m->recordingTime() : 0));
    // The first condition not met picks the page, and 4, the preview, remains when none fails.
    // With access granted and the timer still running the result is 2; after readyStep() it is 3
    // until a preview layer exists. The last test may use m unchecked because authorized is true
    // only with a manager.
    int page = 4;
    if (!permissionChecked_)
        page = 0;
    else if (!authorized)
        page = 1;
    else if (!isViewReady_)
        page = 2;
    else if (!m->hasPreviewLayer())
        page = 3;
    status_->setCurrentIndex(page);
    const QString message = m && m->error() ? errorDescription(*m->error()) : QString();
    // A camera that does not exist or fails otherwise needs no access and no privacy settings.
    const bool notAccess = m && m->error() && m->error()->domain == QLatin1String(CaptureProblem::domain) &&
                           m->error()->code != CaptureProblem::refused;
    accessTitle_->setVisible(!notAccess);
    openSettings_->setVisible(!notAccess);
    accessMessage_->setText(message);
    accessMessage_->setVisible(!message.isEmpty());
    errorBanner_->setText(message);
    // The access panel already shows the same message while access is lacking, so the banner
    // appears only once authorized.
    errorBanner_->setVisible(!message.isEmpty() && authorized);
    const QString notice = m ? m->microphoneNotice() : QString();
    microphoneNotice_->setText(notice);
    microphoneNotice_->setVisible(!notice.isEmpty());
    QString saved;
    if (m && !m->savedPath().isEmpty()) {
        QString where = QDir::toNativeSeparators(m->savedPath());
        const QString home = QDir::toNativeSeparators(QDir::homePath());
        // The separator is part of the comparison so that only whole folder names match: with home
        // /home/u1, /home/u1/Videos/a.mp4 becomes ~/Videos/a.mp4, while /home/u10/a.mp4 stays as
        // it is.
        if (where.startsWith(home + QDir::separator()))
            where = QStringLiteral("~") + where.mid(home.size());
        saved = QStringLiteral("Saved to %1").arg(where);
        if (!m->savedSoundNote().isEmpty())
            saved += QLatin1Char('\n') + m->savedSoundNote();
    }
    savedNotice_->setText(saved);
    // The path of the previous recording is hidden during a count or a recording, where it could
    // be taken for the new one's.
    savedNotice_->setVisible(!saved.isEmpty() && !recording && !counting);
    // Starting (until the first picture) and finishing take a moment in which the button waits.
    const bool enabled = authorized && isViewReady_ && !busy;
    record_->setEnabled(enabled);
    // This passes the writing state, so during the start the button is still the plain circle,
    // only faded.
    record_->setRecording(recording, counting);
    microphone_->setEnabled(false);
}

} // namespace tavrello
