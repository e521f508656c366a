#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QToolButton;
class QWidget;

namespace tavrello {

// Line symbols of the audio views, drawn in one colour (the platform has no symbol font).
enum class AudioSymbol {
    waveform,
    eye,
    eyeSlash,
    speakerWave,
    speakerSlash,
    trash,
    pin,
    pinFill,
    key,
    play,
    pause,
    backwardToStart,
    headphones,
    headphonesFill,
    speakerCircle,
    speakerSlashCircleFill,
    listBullet,
    sliders,
    slidersBelowRectangle,
    chevronUp,
    chevronDown,
    warningTriangle,
};

QIcon audioSymbolIcon(AudioSymbol symbol, const QColor& color, int side = 16);

// The system colours the audio views name.
QColor systemBlue();
QColor systemRed();
QColor systemOrange();
QColor systemYellow();
QColor systemGray();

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

} // namespace tavrello
