/*
 * Shows one audio file as a lane on the timeline and keeps its playback and the animation's clock
 * in step. The controller's current time is the shared state: a drag writes it and seeks the
 * player, while during playback the player's reports write it. Times cross between timeline and
 * file through fileStart_, added one way and subtracted the other. The player exists from showing
 * to hiding, so the code that uses it checks for null. Markers come from a manager that may be
 * shared, and its signal refreshes the buttons and the lane.
 */
#include "AudioTimelineView.h"

#include "AudioViewParts.h"
#include "AudioWaveformView.h"
#include "symbols/AudioSymbols.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace tavrello {

namespace {

// The lane's title: the whole name where it fits, else shortened in the middle (a name's end
// tells takes apart as much as its start). The whole name stays its tooltip and what a screen
// reader says.
class LaneTitleLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The full name is kept apart from the label's text, because fit() overwrites that text with a
    // shortened form and must start from the whole name at each new width.
    void setName(const QString& name) {
        name_ = name;
        setToolTip(name);
        setAccessibleName(name);
        fit();
    }
    // A minimum width of 0 lets the layout squeeze the label below its text, so a long file name
    // cannot force the header wider.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit() { setText(fontMetrics().elidedText(name_, Qt::ElideMiddle, contentsRect().width())); }
    QString name_;
};

} // namespace

AudioTimelineView::AudioTimelineView(AnimationController& controller, const QUrl& audioURL,
                                     QString audioTrackId, double scale, double offset,
                                     AudioMarkerManager* markers, AudioPlayerFactory factory, QWidget* parent)
    : QWidget(parent), controller_(&controller), audioURL_(audioURL), audioTrackId_(std::move(audioTrackId)),
      scale_(scale), offset_(offset), factory_(std::move(factory)) {
    setObjectName(QStringLiteral("audio-file-timeline"));
    // A manager passed in stays the caller's; one made here is a child of the view and is deleted
    // with it.
    markers_ = markers ? markers : new AudioMarkerManager(controller, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout* row = nullptr;
    QWidget* header = headerBar(this, QStringLiteral("audio-file-header"), QMargins(8, 0, 8, 2), &row);
    auto* icon = new QLabel(header);
    icon->setPixmap(audioSymbolIcon(AudioSymbol::waveform, systemGray()).pixmap(16, 16));
    row->addWidget(icon);
    auto* name = new LaneTitleLabel(header);
    name->setObjectName(QStringLiteral("audio-file-name"));
    // Ignored makes the layout disregard the text's width. Otherwise the shortened text would feed
    // back into the width it was shortened for.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name, 1);
    title_ = name;
    setTitle(QFileInfo(audioURL.path()).fileName());
    // What the lane is for, beside the buttons it names.
    auto* kind = new QLabel(tr("Beat markers"), header);
    kind->setObjectName(QStringLiteral("audio-file-lane-kind"));
    kind->setFont(scaledFont(font(), 0.85));
    kind->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(kind);
    markerModeButton_ =
        symbolButton(header, QStringLiteral("audio-file-marker-mode"), tr("Add beat markers"));
    connect(markerModeButton_, &QToolButton::clicked, this, [this] { setAddingMarkers(!isAddingMarkers_); });
    row->addWidget(markerModeButton_);
    keyframesButton_ =
        symbolButton(header, QStringLiteral("audio-file-keyframes"), tr("Create keyframes from markers"));
    setSymbol(keyframesButton_, AudioSymbol::key, systemBlue());
    connect(keyframesButton_, &QToolButton::clicked, this, [this] { showMarkerOptions(); });
    row->addWidget(keyframesButton_);
    playButton_ = symbolButton(header, QStringLiteral("audio-file-play"), tr("Play audio"));
    connect(playButton_, &QToolButton::clicked, this, &AudioTimelineView::togglePlayback);
    row->addWidget(playButton_);
    resetButton_ =
        symbolButton(header, QStringLiteral("audio-file-reset"), tr("Reset playback to beginning"));
    setSymbol(resetButton_, AudioSymbol::backwardToStart, systemBlue());
    connect(resetButton_, &QToolButton::clicked, this, &AudioTimelineView::resetPlayback);
    row->addWidget(resetButton_);
    column->addWidget(header);

    // The overlay is made before the lane, which takes it. It gets the mapping as a function, so
    // it reads the current duration, scale and offset instead of values fixed at construction.
    overlay_ = new MarkerOverlay(
        *markers_, [this] { return mapping(); }, QStringLiteral("audio-file-lane-overlay"));
    auto* lane = new WaveformLane(audioURL, factory_, overlay_, true, this);
    lane->setObjectName(QStringLiteral("audio-file-lane"));
    // A press or drag moves the time; a click that did not drag is a tap (a marker in
    // beat-marker mode).
    lane->onPress = [this](double x, double width) { handleDrag(x, width); };
    lane->onDrag = [this](double x, double width) { handleDrag(x, width); };
    lane->onTap = [this] { addMarkerAtCurrentTime(); };
    waveform_ = lane->waveform();
    // The header's play and reset drive the lane; the waveform's own preview shows only
    // while pointed at (or playing), so that nothing floats over the waveform at rest.
    waveform_->setControlsOnHover(true);
    // The waveform lies where its overlay draws the playhead and the markers: the file's
    // time f at the timeline's time fileStart + f.
    waveform_->setTimeMapping([this] {
        // Subtracting the start turns timeline times into file times: with offset 10 and the file
        // starting at 4, the left edge shows the file's second 6.
        AudioLaneMapping m = mapping();
        m.offset -= fileStart_;
        return m;
    });
    lane_ = lane;
    column->addWidget(lane_, 1);
    setMinimumHeight(100);

    // Markers may change outside this view when the manager is shared, so the view refreshes from
    // the signal and not after its own calls.
    connect(markers_, &AudioMarkerManager::markersChanged, this, [this] {
        syncButtons();
        lane_->update();
        overlay_->update();
    });
    connect(&controller, &AnimationController::durationChanged, lane_, qOverload<>(&QWidget::update));
    connect(&controller, &AnimationController::currentTimeChanged, overlay_, &MarkerOverlay::movePlayhead);
    // The marker-mode and play buttons were created without a symbol; this first call gives them
    // one.
    syncButtons();
}

AudioTimelineView::~AudioTimelineView() {
    // The child buttons still exist here, since QWidget deletes children after this body, and
    // cleanup() updates them.
    cleanup();
}

void AudioTimelineView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // hideEvent drops the player, so each return to the screen makes a new one; a repeated show
    // keeps the one in place.
    if (!player_)
        setupAudioPlayer();
}

void AudioTimelineView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    cleanup();
}

void AudioTimelineView::setTitle(const QString& title) {
    // The cast holds because title_ is only set in the constructor, to a LaneTitleLabel.
    static_cast<LaneTitleLabel*>(title_)->setName(title);
}

AudioLaneMapping AudioTimelineView::mapping() const {
    return AudioLaneMapping{controller_ ? controller_->duration() : 0.0, scale_, offset_};
}

double AudioTimelineView::positionForTime(double t, double width) const {
    // NaN stands for "no position", so callers must test for it before drawing or comparing.
    return mapping().xForTime(t, width).value_or(std::nan(""));
}

double AudioTimelineView::timeForPosition(double x, double width) const {
    const double d = controller_ ? controller_->duration() : 0.0;
    if (!(d > 0.0) || !(scale_ > 0.0) || !(width > 0.0))
        return 0.0;
    // With a duration of 20, scale 2 and offset 5, the lane spans 10 s; x = 100 of width 400 gives
    // 2.5 + 5 = 7.5 s. The result is not clamped, so an x outside the lane can give a time outside
    // the animation.
    return (d / scale_) * (x / width) + offset_;
}

void AudioTimelineView::handleDrag(double x, double width) {
    // Presses leave the clock alone in marker mode, so the tap that follows adds its marker at the
    // time already set.
    if (isAddingMarkers_ || !controller_)
        return;
    double t = timeForPosition(x, width);
    t = std::max(0.0, std::min(t, controller_->duration()));
    if (!std::isfinite(t))
        t = 0.0;
    controller_->setCurrentTimeValue(t);
    // During playback the player must move too, or its next report would pull the clock back to
    // the old place.
    if (player_)
        player_->seek(MediaTime::fromSeconds(fileTime(t)));
}

void AudioTimelineView::addMarkerAtCurrentTime() {
    // The lane calls this on every tap, so the mode is checked here. The marker goes to the
    // clock's time, not to the point clicked.
    if (!isAddingMarkers_ || !controller_)
        return;
    markers_->addNumberedMarker(controller_->currentTime());
}

void AudioTimelineView::setFileStart(double seconds) {
    // Cleaning the value first keeps fileStart_ finite and at least 0, which fileTime() and the
    // mapping rely on.
    const double start = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    if (start == fileStart_)
        return;
    fileStart_ = start;
    lane_->update();
    waveform_->update();
}

double AudioTimelineView::fileTime(double t) const {
    // With a start of 4, timeline time 6 is file time 2, and time 1 gives 0 instead of a negative
    // seek.
    return std::max(0.0, t - fileStart_);
}

void AudioTimelineView::setAddingMarkers(bool adding) {
    isAddingMarkers_ = adding;
    syncButtons();
}

void AudioTimelineView::setupAudioPlayer() {
    // Without a factory, or when it returns nothing, player_ stays null and the lane works
    // silently.
    player_ = factory_ ? factory_(audioURL_) : nullptr;
    if (player_)
        connect(player_.get(), &AudioPlayer::timeReported, this, &AudioTimelineView::handleTimeReport);
}

void AudioTimelineView::handleTimeReport(double seconds) {
    // A report arriving after a pause or reset is dropped, so it cannot move a clock the user may
    // have set since.
    if (!isPlaying_ || !controller_)
        return;
    const double t = fileStart_ + seconds;
    // With a start of 4 and a duration of 10, a report of 6 sets the clock to 10, while 6.01
    // passes the end, stops playback and returns to 0.
    if (controller_->duration() >= t) {
        controller_->setCurrentTimeValue(t);
    } else {
        isPlaying_ = false;
        resetPlayback();
    }
}

void AudioTimelineView::togglePlayback() {
    if (isPlaying_) {
        if (player_)
            player_->pause();
    } else if (player_ && controller_) {
        // The clock may have moved while the player was paused, so it is sought before playing. If
        // the clock lies before the file's start, the file begins at 0 and the next report moves
        // the clock to that start or later.
        player_->seek(MediaTime::fromSeconds(fileTime(controller_->currentTime())));
        player_->play();
    }
    isPlaying_ = !isPlaying_;
    syncButtons();
}

void AudioTimelineView::resetPlayback() {
    if (player_)
        player_->pause();
    // Cleared before the clock and the player move, so a report caused by the seek is ignored.
    isPlaying_ = false;
    if (controller_)
        controller_->setCurrentTimeValue(0.0);
    // File time 0 matches timeline time 0 for any start, because fileStart_ is never negative.
    if (player_)
        player_->seek(MediaTime::fromSeconds(0.0));
    syncButtons();
}

// Releases the player but leaves the clock where it is, unlike resetPlayback(). A second call
// finds no player and only refreshes the buttons, so hiding followed by destruction works.
void AudioTimelineView::cleanup() {
    if (player_) {
        player_->pause();
        player_.reset();
    }
    isPlaying_ = false;
    if (playButton_)
        syncButtons();
}

KeyframeGenerationOptions* AudioTimelineView::showMarkerOptions() {
    if (!controller_ || markers_->markers().empty())
        return nullptr;
    // An earlier popup is replaced, not reused. deleteLater() waits for the event loop, in case
    // the popup is still handling an event.
    if (popup_)
        popup_->deleteLater();
    QFrame* popup = popupPanel(this, QStringLiteral("audio-file-keyframes-popover"));
    options_ = new KeyframeGenerationOptions(*controller_, *markers_, choice_, popup);
    options_->runEdit = runKeyframeEdit;
    // The handler is looked up when keyframes are created, so one assigned after the form opened
    // is still called; runEdit above is taken at opening.
    options_->onKeyframesCreated = [this](int n) {
        if (onKeyframesCreated)
            onKeyframesCreated(n);
    };
    popup->layout()->addWidget(options_);
    placePopup(popup, keyframesButton_);
    popup->show();
    popup_ = popup;
    return options_;
}

// Derives the buttons' look from the two flags and the marker list, so it must run after any of
// them changes. The keyframes button is disabled on an empty list, where showMarkerOptions() would
// return null.
void AudioTimelineView::syncButtons() {
    setSymbol(markerModeButton_, isAddingMarkers_ ? AudioSymbol::pinFill : AudioSymbol::pin,
              isAddingMarkers_ ? systemOrange() : systemBlue());
    markerModeButton_->setToolTip(isAddingMarkers_ ? tr("Exit marker mode") : tr("Add beat markers"));
    keyframesButton_->setEnabled(!markers_->markers().empty());
    setSymbol(playButton_, isPlaying_ ? AudioSymbol::pause : AudioSymbol::play, systemBlue());
    playButton_->setToolTip(isPlaying_ ? tr("Pause audio") : tr("Play audio"));
}

} // namespace tavrello
