#pragma once

#include <QColor>
#include <QIcon>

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

} // namespace tavrello
