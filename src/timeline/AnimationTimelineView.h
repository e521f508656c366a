#pragma once

#include "KeyframeEditorModel.h"
#include "TimelineGeometry.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace tavrello {

// The time ruler: half-second ticks (only those in view), beat-marker ticks and the
// playhead. Dragging scrubs the clock with snapping; the clock gets the dragged time at
// most once per 1/60 s tick and exactly once more at the end.
class TimelineRuler : public QWidget {
    Q_OBJECT

public:
    TimelineRuler(AnimationController& controller, KeyframeEditorModel& editor, QWidget* parent = nullptr);

    void setKeyframeTimes(std::vector<double> times) { keyframeTimes_ = std::move(times); }
    void setAudioMarkerTimes(std::vector<double> times);
    TimeMapping mapping() const;
    bool isDragging() const { return isDragging_; }
    double throttledTime() const { return throttledTime_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyThrottledTime();

    QPointer<AnimationController> controller_;
    QPointer<KeyframeEditorModel> editor_;
    std::vector<double> keyframeTimes_;
    std::vector<double> markerTimes_;
    bool isDragging_ = false;
    double throttledTime_ = 0.0;
    bool pendingWrite_ = false;
    QTimer scrubTimer_;
};

// The keyframe lane of one property: keyframes as circles on a line. A click near a
// keyframe selects it; a plain click elsewhere asks for a new keyframe there; a double
// click on a keyframe opens it for editing.
class KeyframeTimelineView : public QWidget {
    Q_OBJECT

public:
    KeyframeTimelineView(AnimationController& controller, KeyframeEditorModel& editor,
                         AnimatableProperty property, QWidget* parent = nullptr);

    std::vector<double> keyframeTimes() const;
    TimeMapping mapping() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointer<AnimationController> controller_;
    QPointer<KeyframeEditorModel> editor_;
    AnimatableProperty property_;
    QPointF pressPoint_;
    bool pressed_ = false;
};

// One property's timeline: the ruler over the lane, both following the editor's zoom,
// with a play/pause button that mirrors the clock. The lane's height follows the height
// the view is given (PropertyTimelineLimits), both ways.
class AnimationTimelineView : public QWidget {
    Q_OBJECT

public:
    AnimationTimelineView(AnimationController& controller, KeyframeEditorModel& editor,
                          const AnimatableProperty& property, QWidget* parent = nullptr);

    TimelineRuler* ruler() const { return ruler_; }
    KeyframeTimelineView* lane() const { return lane_; }
    const PropertyTimelineLimits& heightLimits() const { return heightLimits_; }
    void refresh();

    QSize sizeHint() const override { return QSize(400, minimumHeight()); }
    // Around the ruler and the lane, on every side.
    static constexpr int padding = 8;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncPlaying();

    QPointer<AnimationController> controller_;
    AnimatableProperty property_;
    QToolButton* playButton_ = nullptr;
    TimelineRuler* ruler_ = nullptr;
    KeyframeTimelineView* lane_ = nullptr;
    PropertyTimelineLimits heightLimits_;
};

} // namespace tavrello
