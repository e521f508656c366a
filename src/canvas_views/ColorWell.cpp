/*
 * Paints a button as a colour swatch and keeps the colour it shows. A click runs the colour dialog
 * and hands an accepted choice to pick, which stores it through setColor, asks for a repaint and
 * only then emits, so a slot reading color() gets the new value.
 */
#include "canvas_views/ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace tavrello {

ColorWell::ColorWell(const QString& title, QWidget* parent) : QPushButton(parent), title_(title) {
    setAccessibleName(title);
    setFixedSize(48, 24);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(color_, this, title_, QColorDialog::ShowAlphaChannel);
        // A cancelled dialog returns an invalid colour; the old one then stays and nothing is
        // emitted.
        if (chosen.isValid())
            pick(chosen);
    });
}

void ColorWell::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ColorWell::pick(const QColor& color) {
    setColor(color);
    emit colorPicked(color);
}

void ColorWell::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    const QRect swatch = rect().adjusted(5, 5, -5, -5);
    // The 48 by 24 button leaves a 38 by 14 swatch, so the last column and row of 4-pixel squares
    // are cut to 2 pixels.
    for (int y = 0; y < swatch.height(); y += 4)
        for (int x = 0; x < swatch.width(); x += 4)
            painter.fillRect(QRect(swatch.x() + x, swatch.y() + y, 4, 4).intersected(swatch),
                             ((x + y) / 4) % 2 ? QColor(0xCC, 0xCC, 0xCC) : Qt::white);
    QColor shown = color_;
    if (!isEnabled())
        shown.setAlphaF(shown.alphaF() * 0.4f);
    painter.fillRect(swatch, shown);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

} // namespace tavrello
