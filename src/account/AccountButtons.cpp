/*
 * Draws the two buttons of the account forms: a filled one that can show a spinner beside its
 * title, and a flat one that looks like a link. The filled button paints itself, with a timer
 * advancing an angle that the next paint reads. The link button leaves painting to a style sheet,
 * rebuilt from the palette whenever that changes.
 */
#include "account/AccountButtons.h"

#include "account/FormFieldContainer.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tavrello {

PrimaryButton::PrimaryButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    spin_ = new QTimer(this);
    // Thirty degrees every 50 ms makes a full turn in 12 ticks, or 600 ms.
    spin_->setInterval(50);
    connect(spin_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void PrimaryButton::setBusy(bool busy) {
    if (busy_ == busy)
        return;
    busy_ = busy;
    busy ? spin_->start() : spin_->stop();
    update();
}

// Busy or not, the hint is the same, so starting the spinner does not shift the layout. With a
// font height of 20 the spinner and gap take 24 of the 60 spare pixels.
QSize PrimaryButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 60, metrics.height() + 20};
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.6);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    QColor fill = account::accentColor(palette());
    if (isDown())
        fill = fill.darker(115);
    p.fillPath(shape, fill);
    const QColor ink = palette().color(QPalette::HighlightedText);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int spinner = busy_ ? metrics.height() * 0.8 : 0;
    const int gap = busy_ ? 8 : 0;
    // Centres spinner, gap and title as one group. At width 200, title 80 and font height 20, the
    // spinner is 16 and the gap 8, so the ring starts at 48 and the title at 72.
    int x = (width() - textWidth - spinner - gap) / 2;
    if (busy_) {
        const QRectF ring(x, (height() - spinner) / 2.0, spinner, spinner);
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the minus sign makes
        // the three-quarter ring turn clockwise.
        p.drawArc(ring, -angle_ * 16, 270 * 16);
        x += spinner + gap;
    }
    p.setPen(ink);
    p.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) {
        p.setPen(QPen(ink, 1, Qt::DotLine));
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 6, 6);
    }
}

LinkButton::LinkButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setFlat(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    restyle();
}

void LinkButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // The sheet holds literal colours, so a new palette reaches the text only by building it
    // again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void LinkButton::restyle() {
    // Drawn as text only, in the accent colour (dimmed when disabled).
    const QColor accent = account::accentColor(palette());
    QColor dim = accent;
    dim.setAlphaF(0.5);
    const QString sheet =
        (QStringLiteral("QPushButton { border: none; padding: 2px; color: %1; background: transparent; }"
                        "QPushButton:disabled { color: %2; }")
             .arg(accent.name(QColor::HexArgb), dim.name(QColor::HexArgb)));
    if (styleSheet() != sheet) // the style sheet's own palette change must not restyle again
        setStyleSheet(sheet);
}

} // namespace tavrello
