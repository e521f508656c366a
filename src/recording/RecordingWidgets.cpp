/*
 * Paints the rounded one-colour panels and runs the count that comes before a take. One repeating
 * timer drives the count: start stores a callback and the value 3, a tick lowers the value and
 * emits changed, and the tick that reaches 0 stops the timer and then calls the callback.
 */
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

RecordingCountdown::RecordingCountdown(QObject* parent) : QObject(parent) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The value goes 3, 2, 1, 0: the ticks after one and two seconds only announce it, the
        // third ends the count.
        if (--value_ > 0) {
            emit changed();
            return;
        }
        timer_.stop();
        emit changed();
        // Taken out first: the recording it starts may count again.
        const std::function<void()> finished = std::move(finished_);
        // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
        finished_ = nullptr;
        if (finished)
            finished();
    });
}

void RecordingCountdown::start(std::function<void()> finished) {
    // A start during a count replaces the callback and begins a full second again.
    finished_ = std::move(finished);
    value_ = 3;
    timer_.start();
    emit changed();
}

void RecordingCountdown::cancel() {
    // Without a running count there is nothing to undo, and changed is not emitted.
    if (!isRunning())
        return;
    timer_.stop();
    value_ = 0;
    finished_ = nullptr;
    emit changed();
}

QLabel* RecordingCountdown::makeLabel(QWidget* parent) {
    QLabel* label = panelLabel(QString(), Qt::white, parent);
    label->setObjectName(QStringLiteral("recording-countdown"));
    QFont font = label->font();
    font.setPointSize(72);
    font.setBold(true);
    label->setFont(font);
    label->hide();
    return label;
}

} // namespace tavrello
