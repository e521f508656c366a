#include "recording/RecordingWidgets.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tavrello {

FilledPanel::FilledPanel(QColor fill, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius) {}

void FilledPanel::setFill(QColor fill) {
    fill_ = fill;
    update();
}

void FilledPanel::setRadius(qreal radius) {
    radius_ = radius;
    update();
}

void FilledPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(path, fill_);
}

QLabel* panelLabel(const QString& text, QColor colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace tavrello
