#pragma once

#include "AudioPlayer.h"
#include "symbols/AudioSymbols.h"

#include <QFont>
#include <QMargins>
#include <QUrl>
#include <QWidget>
#include <functional>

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

// A lane of one audio file: a tinted background, the file's waveform (blue, its own
// playback capsule) and an overlay on top. The waveform lies on the lane's time scale once
// given the mapping its overlay draws the playhead and markers with.
class WaveformLane : public QWidget {
public:
    WaveformLane(const QUrl& url, const AudioPlayerFactory& factory, QWidget* overlay, QWidget* parent);
    AudioWaveformView* waveform() const { return waveform_; }

    // A press of the left button at x in the lane of the width, wherever in the lane it
    // lands but on the waveform's own buttons; without it a press goes on to the parent.
    std::function<void(double x, double width)> onPress;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AudioWaveformView* waveform_;
    QWidget* overlay_;
};

} // namespace tavrello
