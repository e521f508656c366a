/*
 * Draws and handles one property's timeline: a ruler for scrubbing, a lane of keyframes below it
 * and a play button. Ruler and lane each build a TimeMapping from the controller's duration and
 * the editor's zoom and offset, and convert between times and x positions with it. Dragging on the
 * ruler writes to the controller's clock at a limited rate, while clicks in the lane only select a
 * keyframe or send a request to the KeyframeEditorModel. AnimationTimelineView lines the two up,
 * hands the ruler the keyframe times used while scrubbing, and sets the lane's height on each
 * resize.
 */
#include "AnimationTimelineView.h"

#include "PropertyTracks.h"
#include "symbols/PaletteFollower.h"
#include "symbols/ToolbarSymbols.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace tavrello {

namespace {
constexpr double rulerHeight = 30;
const QColor laneBlue(10, 132, 255);
} // namespace

// ---------------------------------------------------------------------------------------
// Ruler

TimelineRuler::TimelineRuler(AnimationController& controller, KeyframeEditorModel& editor, QWidget* parent)
    : QWidget(parent), controller_(&controller), editor_(&editor) {
    setObjectName(QStringLiteral("timeline-ruler"));
    setAccessibleName(tr("Time ruler"));
    setFixedHeight(int(rulerHeight));
    setMinimumWidth(100);
    // 17 ms: never more than 60 writes a second.
    scrubTimer_.setInterval(17);
    // Qt's default coarse timers may drift by about 5 percent to save wakeups, which would make
    // the scrubbing rate uneven.
    scrubTimer_.setTimerType(Qt::PreciseTimer);
    connect(&scrubTimer_, &QTimer::timeout, this, &TimelineRuler::applyThrottledTime);
    // The ruler draws the playhead, so it repaints on each change of the time. The lane draws none
    // and leaves this signal out.
    connect(&controller, &AnimationController::currentTimeChanged, this, qOverload<>(&QWidget::update));
    connect(&controller, &AnimationController::durationChanged, this, qOverload<>(&QWidget::update));
    connect(&editor, &KeyframeEditorModel::zoomChanged, this, qOverload<>(&QWidget::update));
}

// The markers are drawn, hence the repaint. The keyframe times only take part in scrubbing, so
// their setter needs none.
void TimelineRuler::setAudioMarkerTimes(std::vector<double> times) {
    markerTimes_ = std::move(times);
    update();
}

// Built anew on each call, so a change of zoom, duration or width needs no cache to be cleared.
// Painting and scrubbing test isUsable() before they convert anything with it.
TimeMapping TimelineRuler::mapping() const {
    return TimeMapping{controller_ ? controller_->duration() : 0.0, editor_ ? editor_->timelineScale() : 1.0,
                       editor_ ? editor_->timelineOffset() : 0.0, double(width())};
}

void TimelineRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor background = palette().color(QPalette::Button);
    background.setAlphaF(0.5);
    p.fillRect(rect(), background);
    const TimeMapping m = mapping();
    if (!m.isUsable())
        return;
    // A half-second tick is half a point wide; on a screen where that is less than a device
    // pixel it takes one whole pixel, since without antialiasing a narrower rectangle covers no
    // pixel at all.
    const double pixel = 1.0 / std::max(1.0, p.device()->devicePixelRatioF());
    const double halfWidth = std::max(0.5, pixel);
    for (const RulerTick& tick : visibleRulerTicks(m)) {
        const double x = m.x(tick.time);
        if (tick.wholeSecond) {
            p.fillRect(QRectF(x - 0.5, 5, 1, 10), Qt::gray);
        } else {
            // Snaps the tick's left edge to the device pixel grid. At a ratio of 1 and x = 20.3
            // the width is 1 and the edge floor(19.8 + 0.5) = 20; at a ratio of 2 the width is 0.5
            // and the edge floor(40.1 + 0.5) * 0.5 = 20.
            const double left = std::floor((x - halfWidth / 2) / pixel + 0.5) * pixel;
            p.fillRect(QRectF(left, 5.5, halfWidth, 5), Qt::gray);
        }
    }
    for (double t : markerTimes_)
        if (m.isTimeVisible(t))
            p.fillRect(QRectF(m.x(t) - 1.5, 2, 3, 6), QColor(255, 149, 0));
    // During a drag the playhead follows the pointer's time, which can be ahead of the clock until
    // the next timer tick writes it.
    const double playhead = isDragging_ ? throttledTime_ : (controller_ ? controller_->currentTime() : 0.0);
    p.fillRect(QRectF(m.x(playhead) - 1, 0, 2, rulerHeight), Qt::red);
}

void TimelineRuler::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !controller_)
        return;
    isDragging_ = true;
    // Gives the playhead a sensible place if the mapping is unusable and the move handler below
    // returns without setting a time.
    throttledTime_ = controller_->currentTime();
    scrubTimer_.start();
    // Treats the press as a first move, so a click without dragging also moves the playhead.
    // isDragging_ has to be set by now, or the handler would ignore the call.
    mouseMoveEvent(event);
}

void TimelineRuler::mouseMoveEvent(QMouseEvent* event) {
    if (!isDragging_)
        return;
    const TimeMapping m = mapping();
    if (!m.isUsable())
        return;
    // Only remembers the time, adjusted against the keyframes and markers. The clock is left to
    // applyThrottledTime(), so several moves within one 17 ms tick cost a single write of the
    // latest time.
    throttledTime_ = scrubTimeAt(m, event->position().x(), keyframeTimes_, markerTimes_).time;
    pendingWrite_ = true;
    update();
}

void TimelineRuler::mouseReleaseEvent(QMouseEvent* event) {
    if (!isDragging_)
        return;
    isDragging_ = false;
    // Stopping the timer and dropping the waiting write keeps an older drag time from reaching the
    // clock after the final one below.
    scrubTimer_.stop();
    pendingWrite_ = false;
    const TimeMapping m = mapping();
    if (!controller_ || !m.isUsable())
        return;
    // The last position is worked out from the release itself and written at once, whatever the
    // timer had already sent. The time is set first so that the properties are updated for it.
    controller_->setCurrentTimeValue(
        scrubTimeAt(m, event->position().x(), keyframeTimes_, markerTimes_).time);
    controller_->updateAnimatedProperties();
    update();
}

void TimelineRuler::applyThrottledTime() {
    // One write per tick, and none while the pointer has not moved since the last one.
    if (!controller_ || !pendingWrite_)
        return;
    pendingWrite_ = false;
    controller_->setCurrentTimeValue(throttledTime_);
    controller_->updateAnimatedProperties();
}

// ---------------------------------------------------------------------------------------
// Lane

KeyframeTimelineView::KeyframeTimelineView(AnimationController& controller, KeyframeEditorModel& editor,
                                           AnimatableProperty property, QWidget* parent)
    : QWidget(parent), controller_(&controller), editor_(&editor), property_(std::move(property)) {
    setObjectName(QStringLiteral("keyframe-lane"));
    setAccessibleName(tr("Keyframe lane"));
    connect(&editor, &KeyframeEditorModel::zoomChanged, this, qOverload<>(&QWidget::update));
    connect(&editor, &KeyframeEditorModel::selectionChanged, this, qOverload<>(&QWidget::update));
    connect(&editor, &KeyframeEditorModel::tracksChanged, this, qOverload<>(&QWidget::update));
    connect(&controller, &AnimationController::durationChanged, this, qOverload<>(&QWidget::update));
}

// Reads the track on each call, so painting and hit tests work with the current keyframes, whereas
// the ruler holds a copy that refresh() has to renew.
std::vector<double> KeyframeTimelineView::keyframeTimes() const {
    if (!controller_)
        return {};
    return propertyKeyframeTimes(*controller_, property_.id, property_.type);
}

TimeMapping KeyframeTimelineView::mapping() const {
    return TimeMapping{controller_ ? controller_->duration() : 0.0, editor_ ? editor_->timelineScale() : 1.0,
                       editor_ ? editor_->timelineOffset() : 0.0, double(width())};
}

void KeyframeTimelineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height());
    QColor base = palette().color(QPalette::Button);
    gradient.setColorAt(0, base);
    base.setAlphaF(0.8);
    gradient.setColorAt(1, base);
    p.fillRect(rect(), gradient);
    const TimeMapping m = mapping();
    if (!m.isUsable())
        return;
    // Keyframes outside the view are dropped here, so the line joins only the visible ones and
    // does not run on to the edges of the lane.
    std::vector<double> visible;
    for (double t : keyframeTimes())
        if (m.isTimeVisible(t))
            visible.push_back(t);
    const double y = height() / 2.0;
    if (visible.size() >= 2) {
        QPainterPath line;
        line.moveTo(m.x(visible.front()), y);
        for (std::size_t i = 1; i < visible.size(); ++i)
            line.lineTo(m.x(visible[i]), y);
        p.setPen(QPen(laneBlue, 2));
        p.drawPath(line);
    }
    const std::optional<double> selected = editor_ ? editor_->selectedKeyframeTime() : std::nullopt;
    for (double t : visible) {
        // An exact comparison: a circle shows as selected only if the editor holds the very time
        // stored in the track. With nothing selected the empty optional equals no time.
        const bool isSelected = selected == t;
        const double radius = isSelected ? 6 : 5;
        p.setPen(QPen(laneBlue, 2));
        p.setBrush(isSelected ? laneBlue : QColor(Qt::white));
        // The border lies inside the circle's edge.
        p.drawEllipse(QPointF(m.x(t), y), radius - 1, radius - 1);
    }
}

// Only records where the press happened. The choice between selecting and adding waits for the
// release, when both points are known.
void KeyframeTimelineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    pressPoint_ = event->position();
}

void KeyframeTimelineView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton || !editor_)
        return;
    pressed_ = false;
    // An action other than select or add does nothing. Adding is only a request to the editor; the
    // lane itself never changes the track.
    const LaneClick click = laneClick(mapping(), keyframeTimes(), pressPoint_, event->position());
    if (click.action == LaneClick::Action::select)
        editor_->setSelectedKeyframeTime(click.time);
    else if (click.action == LaneClick::Action::add)
        editor_->requestAdd(click.time);
}

void KeyframeTimelineView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of the pair already selected the keyframe under the pointer.
    const TimeMapping m = mapping();
    // The base class would pass a double click on to mousePressEvent(). Leaving that out keeps
    // pressed_ false, so the second release is not taken as another click.
    if (!editor_ || !m.isUsable())
        return;
    for (double t : keyframeTimes()) {
        // Only the horizontal distance counts, up to 6, the outer radius of a selected circle.
        // With a keyframe at x = 100 a double click at 105 opens it and one at 107 does not. If
        // two are in reach, the first in the list wins.
        if (std::abs(m.x(t) - event->position().x()) <= 6) {
            editor_->setSelectedKeyframeTime(t);
            editor_->requestEdit(t);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Property timeline

AnimationTimelineView::AnimationTimelineView(AnimationController& controller, KeyframeEditorModel& editor,
                                             const AnimatableProperty& property, QWidget* parent)
    : QWidget(parent), controller_(&controller), property_(property) {
    setObjectName(QStringLiteral("property-timeline"));
    // Tall enough, with its padding, for the limits to leave the lane whole: the editor area
    // scrolls rather than squeezing the lane away.
    setMinimumHeight(std::max(100, int(PropertyTimelineLimits::heightForWholeLane()) + 2 * padding));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(4);
    auto* rulerRow = new QHBoxLayout;
    playButton_ = new QToolButton(this);
    playButton_->setAutoRaise(true);
    // Only switches the clock. The icon changes in syncPlaying() when isPlayingChanged arrives, so
    // it also follows playback started or stopped elsewhere.
    connect(playButton_, &QToolButton::clicked, this, [this] {
        if (!controller_)
            return;
        if (controller_->isPlaying())
            controller_->pause();
        else
            controller_->play();
    });
    rulerRow->addWidget(playButton_);
    ruler_ = new TimelineRuler(controller, editor, this);
    rulerRow->addWidget(ruler_, 1);
    column->addLayout(rulerRow);
    lane_ = new KeyframeTimelineView(controller, editor, property, this);
    auto* laneRow = new QHBoxLayout;
    // Indents the lane by the button and the gap beside it, so that it starts under the ruler and
    // gets the same width. Both mappings depend on the width, so a time would otherwise land at
    // different x positions in the two.
    laneRow->addSpacing(playButton_->sizeHint().width() + rulerRow->spacing());
    laneRow->addWidget(lane_, 1);
    column->addLayout(laneRow);
    column->addStretch();
    connect(&controller, &AnimationController::isPlayingChanged, this, &AnimationTimelineView::syncPlaying);
    connect(&editor, &KeyframeEditorModel::tracksChanged, this, &AnimationTimelineView::refresh);
    // The icon is painted in the button's text colour, so a palette change has to draw it again.
    followPalette(playButton_, [this] { syncPlaying(); });
    refresh();
}

// Renews the ruler's copy of the keyframe times; without this, scrubbing would still use the old
// times after the tracks change.
void AnimationTimelineView::refresh() {
    if (controller_)
        ruler_->setKeyframeTimes(propertyKeyframeTimes(*controller_, property_.id, property_.type));
    lane_->update();
}

void AnimationTimelineView::syncPlaying() {
    const bool playing = controller_ && controller_->isPlaying();
    playButton_->setIcon(toolbarSymbolIcon(playing ? ToolbarSymbol::pause : ToolbarSymbol::play,
                                           playButton_->palette().color(QPalette::ButtonText), 16));
    playButton_->setToolTip(playing ? tr("Pause") : tr("Play"));
    // Copies the tooltip, so it has to follow the line that sets it.
    playButton_->setAccessibleName(playButton_->toolTip());
    // The object name changes with the state, so code that looks the button up by name has to ask
    // for the one that fits the moment.
    playButton_->setObjectName(playing ? QStringLiteral("property-pause-button")
                                       : QStringLiteral("property-play-button"));
}

void AnimationTimelineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The height inside the padding is the space the limits are taken from.
    const QMargins m = layout()->contentsMargins();
    // With the padding of 8 on each side, a view 200 high passes on 184.
    heightLimits_.updateHeightLimits(height() - m.top() - m.bottom());
    // A fixed height keeps the layout from stretching or squeezing the lane away from the computed
    // limit; the cast drops any fraction.
    lane_->setFixedHeight(int(heightLimits_.laneHeight()));
}

} // namespace tavrello
