#pragma once

#include "AudioLaneGeometry.h"
#include "AudioPlayer.h"
#include "symbols/AudioSymbols.h"

#include <QFont>
#include <QMargins>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QHBoxLayout;
class QToolButton;

namespace tavrello {

class AudioWaveformView;

// Pieces the audio views share.

// A flat button showing a symbol, found by objectName.
QToolButton* symbolButton(QWidget* parent, const QString& objectName, const QString& toolTip);
void setSymbol(QToolButton* button, AudioSymbol symbol, const QColor& color, int side = 16);

// Minutes and seconds as "%d:%02d" from the whole seconds; "--:--" for a duration that is
// not a finite number or lies beyond a whole number of seconds.
QString formatDuration(double seconds);
// Zero-padded minutes and seconds (65 s → "01:05"); "00:00" when there is no such text.
QString paddedDuration(double seconds);
// The volume as a whole percentage, truncated: 0.999 → "99%".
QString volumePercentText(double volume);

// The base font at a factor of its size, optionally bold (headline ≈ 1.0 bold, caption ≈ 0.85).
QFont scaledFont(const QFont& base, double factor, bool bold = false);

// A header strip on the control background; its row is returned through row.
QWidget* headerBar(QWidget* parent, const QString& objectName, const QMargins& margins, QHBoxLayout** row);

// The centred empty state: a waveform symbol, a bold title and a caption hint.
QWidget* emptyState(QWidget* parent, const QString& objectName, const QString& title, const QString& hint,
                    int iconSide, int minimumHeight);

// A popup panel of owner's: a window of its own, filled with the window colour inside a
// raised frame with a margin, so that over the lanes it reads as a panel rather than as more
// of the header; deleted when closed. Its contents go in its layout.
QFrame* popupPanel(QWidget* owner, const QString& objectName);

// Moves a popup under its anchor (over it when there is no room below), kept inside the
// anchor's screen.
void placePopup(QWidget* popup, const QWidget* anchor);

// The top layer of a lane of one audio file: the markers and the playhead at the clock's time,
// on the lane's time scale (mapping). It only draws. A move of the playhead (movePlayhead)
// repaints the strips of its old and new place alone, so that the waveform beneath is not
// drawn again every frame of playback.
class MarkerOverlay : public QWidget {
    Q_OBJECT

public:
    MarkerOverlay(AudioMarkerManager& markers, std::function<AudioLaneMapping()> mapping,
                  const QString& objectName);
    void movePlayhead();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<AudioMarkerManager> markers_;
    std::function<AudioLaneMapping()> mapping_;
    PlayheadStrips strips_;
};

// A lane of one audio file: a tinted background, the file's waveform (blue; with
// playbackControls, its own play/reset capsule) and an overlay on top that draws and lets
// the pointer through. The waveform lies on the lane's time scale once given the mapping its
// overlay draws the playhead and markers with.
class WaveformLane : public QWidget {
public:
    WaveformLane(const QUrl& url, const AudioPlayerFactory& factory, QWidget* overlay, bool playbackControls,
                 QWidget* parent);
    AudioWaveformView* waveform() const { return waveform_; }

    // The pointer in the lane, wherever it lands but on the waveform's own buttons (those
    // take their clicks); without a handler a press goes on to the parent. onPress: a press
    // of the left button at x in the lane of the width; onDrag: each move while it is held;
    // onTap: its release when it never moved beyond the platform's drag distance, so that
    // the end of a drag is no tap.
    std::function<void(double x, double width)> onPress;
    std::function<void(double x, double width)> onDrag;
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AudioWaveformView* waveform_;
    QWidget* overlay_;
    // Where the left button went down, while it is held.
    std::optional<QPointF> pressedAt_;
    bool movedAway_ = false;
};

} // namespace tavrello
