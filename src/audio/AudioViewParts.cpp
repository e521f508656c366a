#include "AudioViewParts.h"

#include "AudioWaveformView.h"
#include "symbols/AudioSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tavrello {

QFont scaledFont(const QFont& base, double factor, bool bold) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * factor);
    f.setBold(bold);
    return f;
}

QWidget* headerBar(QWidget* parent, const QString& objectName, const QMargins& margins, QHBoxLayout** row) {
    auto* header = new QWidget(parent);
    header->setObjectName(objectName);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Button);
    *row = new QHBoxLayout(header);
    (*row)->setContentsMargins(margins);
    return header;
}

QWidget* emptyState(QWidget* parent, const QString& objectName, const QString& title, const QString& hint,
                    int iconSide, int minimumHeight) {
    auto* empty = new QWidget(parent);
    empty->setObjectName(objectName);
    empty->setMinimumHeight(minimumHeight);
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(12);
    auto* icon = new QLabel(empty);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(
        audioSymbolIcon(AudioSymbol::waveform, systemGray(), iconSide).pixmap(iconSide, iconSide));
    column->addWidget(icon);
    auto* heading = new QLabel(title, empty);
    heading->setFont(scaledFont(empty->font(), 1.0, true));
    heading->setAlignment(Qt::AlignCenter);
    heading->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(heading);
    auto* caption = new QLabel(hint, empty);
    caption->setFont(scaledFont(empty->font(), 0.85));
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    caption->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(caption);
    return empty;
}

WaveformLane::WaveformLane(const QUrl& url, const AudioPlayerFactory& factory, QWidget* overlay,
                           QWidget* parent)
    : QWidget(parent), overlay_(overlay) {
    QColor blue = systemBlue();
    blue.setAlphaF(0.7);
    waveform_ = new AudioWaveformView(url, blue, Qt::transparent, 1.5, false, true, factory, this);
    overlay_->setParent(this);
}

void WaveformLane::mousePressEvent(QMouseEvent* event) {
    // The waveform and the overlay leave presses to the lane.
    if (event->button() != Qt::LeftButton || !onPress) {
        QWidget::mousePressEvent(event);
        return;
    }
    onPress(event->position().x(), width());
}

void WaveformLane::resizeEvent(QResizeEvent*) {
    waveform_->setGeometry(rect());
    overlay_->setGeometry(rect());
    overlay_->raise();
}

void WaveformLane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor background = palette().color(QPalette::Button);
    background.setAlphaF(0.2);
    p.fillRect(rect(), background);
}

} // namespace tavrello
