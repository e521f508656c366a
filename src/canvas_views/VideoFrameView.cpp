#include "canvas_views/VideoFrameView.h"

#include "export/ElementPainter.h"
#include "symbols/PlaceholderSymbols.h"

#include <QPainter>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

namespace tavrello {

namespace {

// The spinner turns one step per tick: twelve steps a turn, a turn a second.
constexpr int spinnerSteps = 12;
constexpr int spinnerTickMs = 1000 / spinnerSteps;

// An indeterminate spinner: twelve spokes, the leading one darkest, centred in the frame.
void paintSpinner(QPainter& painter, const QRectF& frame, int step) {
    const double side = std::min({frame.width(), frame.height(), 24.0});
    if (!(side > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(frame.center());
    const double width = std::max(1.0, side / 12);
    const double outer = (side - width) / 2; // round caps stay inside the square
    const double inner = outer * 0.45;
    for (int i = 0; i < spinnerSteps; ++i) {
        // Spoke i lags i steps behind the leading spoke.
        const double fade = 1.0 - double(i) / spinnerSteps;
        QPen pen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, float(0.2 + 0.8 * fade)), width, Qt::SolidLine,
                 Qt::RoundCap);
        painter.setPen(pen);
        const double angle = 2 * M_PI * double(step - i) / spinnerSteps;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(direction * inner, direction * outer);
    }
    painter.restore();
}

} // namespace

VideoFrameView::VideoFrameView(QWidget* parent)
    : VideoFrameView(&VideoFrameProvider::makeFfmpegSource, parent) {}

VideoFrameView::VideoFrameView(VideoFrameSourceFactory factory, QWidget* parent)
    : QWidget(parent), frameProvider_(new VideoFrameProvider(std::move(factory), this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    // The element's gestures own the pointer: presses fall through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    spinnerTimer_.setInterval(spinnerTickMs);
    connect(&spinnerTimer_, &QTimer::timeout, this, [this] {
        spinnerStep_ = (spinnerStep_ + 1) % spinnerSteps;
        contentDidChange();
    });
    connect(frameProvider_, &VideoFrameProvider::currentFrameChanged, this,
            &VideoFrameView::contentDidChange);
    connect(frameProvider_, &VideoFrameProvider::isLoadingChanged, this, [this] {
        updateSpinnerTimer();
        contentDidChange();
    });
}

void VideoFrameView::setVideoURL(const QUrl& url) {
    if (url == videoURL_)
        return;
    videoURL_ = url;
    // Another clip: load it now when on screen (otherwise when the view comes on screen).
    if (isVisible())
        startLoad();
}

void VideoFrameView::setCurrentTime(double time) {
    if (time == currentTime_ || (std::isnan(time) && std::isnan(currentTime_)))
        return;
    currentTime_ = time;
    if (std::abs(time - lastUpdateTime_) > updateThreshold) {
        lastUpdateTime_ = time;
        frameProvider_->generateFrame(time);
    }
}

void VideoFrameView::setSize(const QSizeF& size) {
    if (size == size_)
        return;
    size_ = size;
    const double w = std::isfinite(size.width()) ? std::clamp(size.width(), 0.0, 1e6) : 0.0;
    const double h = std::isfinite(size.height()) ? std::clamp(size.height(), 0.0, 1e6) : 0.0;
    resize(int(std::ceil(w)), int(std::ceil(h)));
    contentDidChange();
}

void VideoFrameView::setOpacity(double opacity) {
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    contentDidChange();
}

void VideoFrameView::setDrawsItself(bool draws) {
    drawsItself_ = draws;
    update();
}

void VideoFrameView::startLoad() {
    // The load also renders the frame at the current time, which counts as the last request.
    lastUpdateTime_ = currentTime_;
    frameProvider_->loadVideo(videoURL_, currentTime_);
}

void VideoFrameView::contentDidChange() {
    update();
    emit contentChanged();
}

void VideoFrameView::updateSpinnerTimer() {
    if (frameProvider_->isLoading() && isVisible())
        spinnerTimer_.start();
    else
        spinnerTimer_.stop();
}

void VideoFrameView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming on screen loads the clip; a window restored by the system shows the same view, and
    // a view only moved to another parent keeps its clip open with its frame (unless it has
    // none of this clip yet).
    if (!event->spontaneous() && (reloadsOnShow_ || frameProvider_->asset() != videoURL_))
        startLoad();
    updateSpinnerTimer();
}

void VideoFrameView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateSpinnerTimer();
}

QRectF VideoFrameView::placeholderIconRect(const QRectF& frame) {
    const double side = 0.5 * std::min(frame.width(), frame.height());
    return QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
}

void VideoFrameView::paintContent(QPainter& painter, const QRectF& frame) const {
    if (!std::isfinite(frame.width()) || !std::isfinite(frame.height()) || frame.isEmpty())
        return;
    const double opacity = std::clamp(std::isfinite(opacity_) ? opacity_ : 1.0, 0.0, 1.0);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    if (frameProvider_->isLoading()) {
        paintSpinner(painter, frame, spinnerStep_);
    } else if (!frameProvider_->currentFrame().isNull()) {
        paintAspectFill(painter, frameProvider_->currentFrame(), frame);
    } else {
        painter.setClipRect(frame, Qt::IntersectClip);
        painter.fillRect(frame, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f));
        paintPlaceholderSymbol(painter, PlaceholderSymbol::film, placeholderIconRect(frame),
                               QColor::fromRgbF(1, 1, 1, 0.7f));
    }
    painter.restore();
}

void VideoFrameView::paintEvent(QPaintEvent*) {
    if (!drawsItself_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintContent(painter, QRectF(QPointF(0, 0), size_));
}

} // namespace tavrello
