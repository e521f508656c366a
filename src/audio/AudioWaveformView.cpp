/*
 * Reads the peaks of one audio file, draws them as an outline and drives an optional player of its
 * own. The first show starts the load; finishLoad, reached from the loader or at once for a
 * non-local address, stores the result, makes the player if the view is visible and asks for a
 * repaint. A paint gathers what the outline depends on and redraws the kept image only when that
 * has changed. Hiding a view with controls drops the player but keeps currentTime_, so a later
 * play resumes there. syncControls derives the capsule and its play button from the state flags.
 */
#include "AudioWaveformView.h"

#include "AudioViewParts.h"
#include "symbols/AudioSymbols.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <cmath>

namespace tavrello {

namespace {

// The dark rounded capsule behind the two playback buttons. A press on it between the
// buttons stays with it, so that a near miss of play does not reach the lane beneath.
class Capsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 51));
        // The radius is half the capsule's fixed height of 30, which makes both ends full half
        // circles.
        p.drawRoundedRect(QRectF(rect()), 15, 15);
    }
};

} // namespace

// Nothing is read here: loading waits for the first show. Without playback controls capsule_ and
// both buttons stay null, which syncControls and resizeEvent test for.
AudioWaveformView::AudioWaveformView(const QUrl& audioURL, const QColor& waveformColor,
                                     const QColor& backgroundColor, double lineWidth, bool showRuler,
                                     bool showPlaybackControls, AudioPlayerFactory playerFactory,
                                     QWidget* parent)
    : QWidget(parent), audioURL_(audioURL), waveformColor_(waveformColor), backgroundColor_(backgroundColor),
      lineWidth_(lineWidth), showRuler_(showRuler), showPlaybackControls_(showPlaybackControls),
      playerFactory_(std::move(playerFactory)) {
    setObjectName(QStringLiteral("audio-waveform"));
    setMinimumHeight(30);
    loader_ = new WaveformLoader(this);
    connect(loader_, &WaveformLoader::progressed, this, [this](double f) {
        loadProgress_ = f;
        update();
    });
    connect(loader_, &WaveformLoader::finished, this, &AudioWaveformView::finishLoad);
    if (showPlaybackControls_) {
        capsule_ = new Capsule(this);
        capsule_->setObjectName(QStringLiteral("waveform-playback-controls"));
        capsule_->setFixedSize(120, 30);
        auto* row = new QHBoxLayout(capsule_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addStretch();
        playButton_ = symbolButton(capsule_, QStringLiteral("waveform-play-button"), tr("Play"));
        resetButton_ =
            symbolButton(capsule_, QStringLiteral("waveform-reset-button"), tr("Reset to beginning"));
        // The reset symbol is set once, while the play button gets its symbol from syncControls,
        // as it changes with isPlaying_.
        setSymbol(resetButton_, AudioSymbol::backwardToStart, Qt::white);
        row->addWidget(playButton_);
        row->addWidget(resetButton_);
        row->addStretch();
        connect(playButton_, &QToolButton::clicked, this, &AudioWaveformView::togglePlayback);
        connect(resetButton_, &QToolButton::clicked, this, &AudioWaveformView::resetPlayback);
        capsule_->hide();
        syncControls();
    }
}

// The child widgets are deleted later, by the QWidget destructor, so the buttons that cleanup
// refreshes still exist here.
AudioWaveformView::~AudioWaveformView() {
    cleanup();
}

// Later shows make a new player, because hiding dropped the old one. While the file is still being
// read this is left to finishLoad.
void AudioWaveformView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!loadStarted_)
        loadWaveform();
    else if (showPlaybackControls_ && !isLoading_ && !player_)
        setupAudioPlayer();
}

void AudioWaveformView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (showPlaybackControls_)
        cleanup();
}

void AudioWaveformView::loadWaveform() {
    loadStarted_ = true;
    isLoading_ = true;
    // The refusal takes the same way out as a failed read, so isLoading_ is cleared and loaded()
    // is emitted for it too, here before loadWaveform returns.
    if (!audioURL_.isLocalFile()) {
        WaveformResult result;
        result.error = AppError{QStringLiteral("AudioWaveformView"), 1,
                                QStringLiteral("Only local audio files can be read")};
        finishLoad(result);
        return;
    }
    loader_->load(audioURL_.toLocalFile());
    update();
}

// A failed read leaves samples_ and its revision as they were. A new revision makes the next
// paint's inputs differ from the kept ones, which is what gets the image redrawn. A load that ends
// while the view is hidden makes no player; the next showEvent does.
void AudioWaveformView::finishLoad(const WaveformResult& result) {
    isLoading_ = false;
    if (result.error) {
        error_ = result.error;
    } else {
        samples_ = result.peaks;
        audioDuration_ = result.duration;
        ++samplesRevision_;
    }
    if (showPlaybackControls_) {
        syncControls();
        if (isVisible())
            setupAudioPlayer();
    }
    update();
    emit loaded();
}

void AudioWaveformView::setupAudioPlayer() {
    player_ = playerFactory_ ? playerFactory_(audioURL_) : nullptr;
    if (player_)
        connect(player_.get(), &AudioPlayer::timeReported, this, &AudioWaveformView::handleTimeReport);
}

// Reports that arrive while not playing are dropped, so they cannot move the kept position. With a
// length of 3.0 s a report of 3.0 is stored, while 3.01 stops playback and goes back to 0. The
// negated comparison also treats a NaN time as past the end.
void AudioWaveformView::handleTimeReport(double t) {
    if (!isPlaying_)
        return;
    // While the length is unknown (0) a report never ends playback.
    if (audioDuration_ > 0.0 && !(t <= audioDuration_)) {
        isPlaying_ = false;
        resetPlayback();
        return;
    }
    currentTime_ = t;
}

void AudioWaveformView::togglePlayback() {
    if (isPlaying_) {
        if (player_)
            player_->pause();
    } else if (player_) {
        // The player may be a new one, made after a hide, so it is first moved to the time kept in
        // currentTime_.
        player_->seek(MediaTime::fromSeconds(currentTime_));
        player_->play();
    }
    isPlaying_ = !isPlaying_;
    syncControls();
}

// Pausing comes before the seek because a player such as DecodedAudioPlayer restarts its output
// when it is moved while playing; paused, it just notes the new place.
void AudioWaveformView::resetPlayback() {
    if (player_)
        player_->pause();
    isPlaying_ = false;
    currentTime_ = 0.0;
    if (player_)
        player_->seek(MediaTime::fromSeconds(0.0));
    syncControls();
}

// Leaves currentTime_ alone, unlike resetPlayback. A second call finds no player and merely
// refreshes the controls.
void AudioWaveformView::cleanup() {
    if (player_) {
        player_->pause();
        player_.reset();
    }
    isPlaying_ = false;
    syncControls();
}

void AudioWaveformView::setControlsOnHover(bool onHover) {
    controlsOnHover_ = onHover;
    syncControls();
}

void AudioWaveformView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    syncControls();
}

void AudioWaveformView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    syncControls();
}

void AudioWaveformView::syncControls() {
    if (!playButton_)
        return;
    // Loading or an error hides the capsule whatever the pointer does. In hover mode, a playing
    // view keeps it up after the pointer leaves, so that pause stays within reach.
    capsule_->setVisible(!isLoading_ && !error_ && (!controlsOnHover_ || hovered_ || isPlaying_));
    setSymbol(playButton_, isPlaying_ ? AudioSymbol::pause : AudioSymbol::play, Qt::white);
    playButton_->setToolTip(isPlaying_ ? tr("Pause") : tr("Play"));
    playButton_->setAccessibleName(playButton_->toolTip());
}

void AudioWaveformView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Centres the capsule across the view with its middle 20 above the lower edge: in a view 100
    // high it is placed at 100 - 20 - 15 = 65 and ends at 95.
    if (capsule_)
        capsule_->move((width() - capsule_->width()) / 2, height() - 20 - capsule_->height() / 2);
}

QPainterPath AudioWaveformView::waveformPath(const std::vector<float>& samples, const QRectF& rect) {
    QPainterPath path;
    if (samples.empty())
        return path;
    const double mid = rect.top() + rect.height() * 0.5;
    // Each sample starts a step of its own, so 4 samples over a width of 100 lie at 0, 25, 50 and
    // 75, not at the right edge.
    const double step = rect.width() / double(samples.size());
    path.moveTo(rect.left(), mid);
    // In a rectangle 40 high with its top at 0, a sample of 0.5 gives y = 20 - 10 = 10 here and 30
    // on the way back.
    for (std::size_t i = 0; i < samples.size(); ++i)
        path.lineTo(rect.left() + double(i) * step, mid + samples[i] * (rect.height() * -0.5));
    // The test comes before the decrement, so the unsigned index runs from the last sample down to
    // 0 without being used after it wraps.
    for (std::size_t i = samples.size(); i-- > 0;)
        path.lineTo(rect.left() + double(i) * step, mid + samples[i] * (rect.height() * 0.5));
    path.closeSubpath();
    return path;
}

QPainterPath AudioWaveformView::waveformPath(const std::vector<float>& samples, double duration,
                                             const AudioLaneMapping& mapping, const QRectF& rect) {
    QPainterPath path;
    const std::size_t n = samples.size();
    // These checks have to come first: xOf divides by n and dereferences what xForTime returns
    // without testing it.
    if (n == 0 || !std::isfinite(duration) || !(duration > 0.0) || !mapping.isValid() ||
        !(rect.width() > 0.0))
        return path;
    const double width = rect.width();
    const auto xOf = [&](std::size_t i) {
        return rect.left() + *mapping.xForTime(duration * double(i) / double(n), width);
    };
    // The samples whose x lies in the rectangle, widened by one on either side so that the
    // outline runs on to the edges.
    std::size_t first = 0;
    // Both loops rely on x growing with the index. With samples at -30, -10, 10 and 30 and a
    // rectangle from 0 to 15, first stops at 1 (x = -10) and last at 3 (x = 30).
    while (first + 1 < n && xOf(first + 1) < rect.left())
        ++first;
    std::size_t last = first;
    while (last + 1 < n && xOf(last) <= rect.right())
        ++last;
    // Even with the extra sample the sound can lie wholly to one side of the rectangle, and then
    // there is nothing to draw.
    if (xOf(first) > rect.right() || xOf(last) < rect.left())
        return path;
    const double mid = rect.top() + rect.height() * 0.5;
    path.moveTo(xOf(first), mid);
    for (std::size_t i = first; i <= last; ++i)
        path.lineTo(xOf(i), mid + samples[i] * (rect.height() * -0.5));
    for (std::size_t i = last + 1; i-- > first;)
        path.lineTo(xOf(i), mid + samples[i] * (rect.height() * 0.5));
    path.closeSubpath();
    return path;
}

// The function is kept and asked again at each paint of the waveform, so a changed scale shows at
// the next repaint without another call here.
void AudioWaveformView::setTimeMapping(std::function<AudioLaneMapping()> mapping) {
    timeMapping_ = std::move(mapping);
    update();
}

QPainterPath AudioWaveformView::rulerPath(double width, int tickCount, const QRectF& rect) {
    QPainterPath path;
    if (tickCount <= 0)
        return path;
    const double step = width / tickCount;
    const double h = rect.height();
    // For a width of 200 and 10 ticks the step is 20, and the ticks at 0, 100 and 200 get the full
    // height.
    for (int i = 0; i <= tickCount; ++i) {
        const double tick = i % 5 == 0 ? h : h * 0.5;
        const double x = rect.left() + i * step;
        path.moveTo(x, rect.top() + h - tick);
        path.lineTo(x, rect.top() + h);
    }
    return path;
}

void AudioWaveformView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor_);
    p.drawRoundedRect(area, 4, 4);
    if (isLoading_) {
        // A ring that fills as the file is read.
        const QRectF ring(area.center() - QPointF(7, 7), QSizeF(14, 14));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Mid), 2));
        p.drawEllipse(ring);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: the arc
        // starts at twelve and its negative span runs clockwise. A progress of 0.25 spans 90
        // degrees, and the floor of 0.08 keeps a short arc visible at the start.
        p.drawArc(ring, 90 * 16, -int(std::max(0.08, loadProgress_) * 360 * 16));
        return;
    }
    if (error_) {
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        p.setFont(caption);
        const QFontMetricsF m(caption);
        const double total = 16 + 4 + 2 * m.height();
        double y = area.center().y() - total / 2;
        audioSymbolIcon(AudioSymbol::warningTriangle, systemOrange(), 16)
            .paint(&p, QRect(int(area.center().x()) - 8, int(y), 16, 16));
        y += 20;
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRectF(area.left(), y, area.width(), m.height()), Qt::AlignHCenter,
                   tr("Failed to load waveform"));
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(QRectF(area.left() + 8, y + m.height(), area.width() - 16, m.height()), Qt::AlignHCenter,
                   m.elidedText(error_->message, Qt::ElideRight, area.width() - 16));
        return;
    }
    const OutlineInputs inputs = outlineInputs();
    // A view without area would give a null image, which a QPainter cannot draw on.
    if (inputs.pixels.isEmpty())
        return;
    if (outline_.isNull() || !(inputs == outlineInputs_))
        drawOutline(inputs);
    p.drawImage(QPointF(0, 0), outline_);
}

AudioWaveformView::OutlineInputs AudioWaveformView::outlineInputs() const {
    OutlineInputs inputs;
    inputs.ratio = devicePixelRatioF();
    // Rounded up so that a partly covered last pixel has room: a width of 101 at a ratio of 1.5
    // needs 152 pixels.
    inputs.pixels = QSize(int(std::ceil(width() * inputs.ratio)), int(std::ceil(height() * inputs.ratio)));
    if (timeMapping_)
        inputs.mapping = timeMapping_();
    // The revision stands for the peaks, which spares comparing them one by one at each paint.
    inputs.samples = samplesRevision_;
    inputs.colour = waveformColor_;
    inputs.lineWidth = lineWidth_;
    if (showRuler_) {
        inputs.ruler = systemGray();
        inputs.ruler.setAlphaF(0.5);
    }
    return inputs;
}

void AudioWaveformView::drawOutline(const OutlineInputs& inputs) {
    outline_ = QImage(inputs.pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that drawing uses the same logical coordinates as the
    // widget, whatever the screen's scale.
    outline_.setDevicePixelRatio(inputs.ratio);
    // A new QImage holds uninitialised pixels, and the background painted beneath has to show
    // through.
    outline_.fill(Qt::transparent);
    outlineInputs_ = inputs;
    ++outlineDraws_;
    QPainter p(&outline_);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    QPen outline(inputs.colour, inputs.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    if (inputs.mapping) {
        p.setClipRect(area);
        p.drawPath(waveformPath(samples_, audioDuration_, *inputs.mapping, area));
        p.setClipping(false);
    } else {
        p.drawPath(waveformPath(samples_, area));
    }
    if (showRuler_) {
        p.setPen(QPen(inputs.ruler, 0.5));
        p.drawPath(rulerPath(area.width(), 10, QRectF(area.left(), area.bottom() - 10, area.width(), 10)));
    }
}

} // namespace tavrello
