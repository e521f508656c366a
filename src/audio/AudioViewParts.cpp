#include "AudioViewParts.h"

#include "AudioWaveformView.h"
#include "symbols/AudioSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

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

QToolButton* symbolButton(QWidget* parent, const QString& objectName, const QString& toolTip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void setSymbol(QToolButton* button, AudioSymbol symbol, const QColor& color, int side) {
    button->setIcon(audioSymbolIcon(symbol, color, side));
    button->setIconSize(QSize(side, side));
}

QString formatDuration(double seconds) {
    // Whole seconds must fit the format's integer: beyond about 68 years there is no text.
    if (!std::isfinite(seconds) || std::abs(seconds) >= 2147483648.0)
        return QStringLiteral("--:--");
    const int n = int(std::trunc(seconds));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d", n / 60, n % 60);
    return QString::fromLatin1(buffer);
}

QString paddedDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 2147483648.0)
        return QStringLiteral("00:00");
    const long long n = std::llround(seconds);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", n / 60, n % 60);
    return QString::fromLatin1(buffer);
}

QString volumePercentText(double volume) {
    const double percent = std::isfinite(volume) ? std::trunc(volume * 100.0 + 1e-9) : 0.0;
    return QString::number(int(percent)) + QStringLiteral("%");
}

} // namespace tavrello
