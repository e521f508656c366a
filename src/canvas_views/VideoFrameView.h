#pragma once

#include "canvas_views/VideoFrameProvider.h"

#include <QSizeF>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QPainter;

namespace tavrello {

// One still frame of a video clip in an element's size and opacity: the frame at
// currentTime (seconds into the clip), a spinner while the clip loads, or a grey film
// placeholder when there is no frame. Owns its frame provider, loads the clip when it comes
// on screen or its URL changes, and asks for a new frame when the time moves more than
// updateThreshold from the last request. Moved to another parent on the same screen (a canvas's
// layers), it keeps its clip and frame: see setReloadsOnShow.
//
// Takes no pointer input of its own: presses anywhere in its rectangle go on to the widget
// beneath it (the element's view, whose gestures they are). A host that paints many
// elements in one pass turns drawsItself off and draws paintContent where the element lies.
class VideoFrameView : public QWidget {
    Q_OBJECT

public:
    // Just under 1/30 s: playback and scrubbing do not ask for a frame per tiny step.
    static constexpr double updateThreshold = 0.033;

    explicit VideoFrameView(QWidget* parent = nullptr);
    // Decodes with sources made by the factory.
    explicit VideoFrameView(VideoFrameSourceFactory factory, QWidget* parent = nullptr);

    void setVideoURL(const QUrl& url);
    QUrl videoURL() const { return videoURL_; }
    void setCurrentTime(double time);
    double currentTime() const { return currentTime_; }
    // The element's size in points; the widget takes it (rounded up).
    void setSize(const QSizeF& size);
    QSizeF contentSize() const { return size_; }
    // 0 to 1, applied to whatever the view shows.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

    VideoFrameProvider* frameProvider() const { return frameProvider_; }
    // The time of the last frame request, made by a load or a time change.
    double lastUpdateTime() const { return lastUpdateTime_; }

    void setDrawsItself(bool draws);
    // Whether coming on screen loads the clip again. Turned off while the view is only moved to
    // another parent, which hides and shows it without it ever leaving the screen: a clip
    // already loaded is then kept, open, with its frame.
    void setReloadsOnShow(bool reloads) { reloadsOnShow_ = reloads; }
    // Draws the content (spinner, frame or placeholder) faded to the opacity, filling frame.
    void paintContent(QPainter& painter, const QRectF& frame) const;

    // Where the placeholder's film symbol goes: half the smaller side wide, centred.
    static QRectF placeholderIconRect(const QRectF& frame);

signals:
    // What paintContent draws has changed (a frame, the loading state, the spinner turning).
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startLoad();
    void contentDidChange();
    void updateSpinnerTimer();

    VideoFrameProvider* frameProvider_ = nullptr;
    QUrl videoURL_;
    double currentTime_ = 0.0;
    QSizeF size_;
    double opacity_ = 1.0;
    double lastUpdateTime_ = 0.0;
    bool drawsItself_ = true;
    bool reloadsOnShow_ = true;
    QTimer spinnerTimer_;
    int spinnerStep_ = 0;
};

} // namespace tavrello
