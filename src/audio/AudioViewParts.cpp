#include "AudioViewParts.h"

#include "AudioSymbols.h"
#include "AudioWaveformView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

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

void placePopup(QWidget* popup, const QWidget* anchor) {
    // Its size as it will be shown: styled, its layout done.
    popup->ensurePolished();
    if (popup->layout())
        popup->layout()->activate();
    popup->adjustSize();
    const QPoint top = anchor->mapToGlobal(QPoint(0, 0));
    QPoint at(top.x(), top.y() + anchor->height());
    if (QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + popup->height() > room.bottom() + 1)
            at.setY(top.y() - popup->height());
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - popup->width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - popup->height())));
    }
    popup->move(at);
}

WaveformLane::WaveformLane(const QUrl& url, const AudioPlayerFactory& factory, QWidget* overlay,
                           bool playbackControls, QWidget* parent)
    : QWidget(parent), overlay_(overlay) {
    QColor blue = systemBlue();
    blue.setAlphaF(0.7);
    waveform_ =
        new AudioWaveformView(url, blue, Qt::transparent, 1.5, false, playbackControls, factory, this);
    overlay_->setParent(this);
    // The overlay only draws: the pointer reaches the waveform's buttons beneath it, and
    // everything else comes here through the waveform, which leaves the pointer to its parent.
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WaveformLane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !(onPress || onDrag || onTap)) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressedAt_ = event->position();
    movedAway_ = false;
    if (onPress)
        onPress(event->position().x(), width());
}

void WaveformLane::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if ((event->position() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance())
        movedAway_ = true;
    if (onDrag)
        onDrag(event->position().x(), width());
}

void WaveformLane::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressedAt_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool tap = !movedAway_ &&
                     (event->position() - *pressedAt_).manhattanLength() < QApplication::startDragDistance();
    pressedAt_.reset();
    movedAway_ = false;
    if (tap && onTap)
        onTap();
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
