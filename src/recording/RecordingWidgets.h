#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;

namespace tavrello {

// A rounded panel filled with one colour; the recording sheets draw their dark picture areas
// with it (a picture area stays dark in light and dark appearance alike, like a video).
class FilledPanel : public QWidget {
    Q_OBJECT
public:
    FilledPanel(QColor fill, qreal radius, QWidget* parent = nullptr);
    void setFill(QColor fill);
    void setRadius(qreal radius);
    qreal radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    qreal radius_;
};

// A label in a fixed colour over a dark panel.
QLabel* panelLabel(const QString& text, QColor colour, QWidget* parent);

// The count of a recording sheet before its recording starts: 3, 2, 1, a second each, then
// the recording begins. A cancelled count starts nothing.
class RecordingCountdown : public QObject {
    Q_OBJECT
public:
    explicit RecordingCountdown(QObject* parent = nullptr);

    void start(std::function<void()> finished);
    void cancel();
    bool isRunning() const { return value_ > 0; }
    // 3, 2 or 1 while counting; 0 otherwise.
    int value() const { return value_; }

    // The big number a sheet shows over its picture area while counting.
    static QLabel* makeLabel(QWidget* parent);

signals:
    void changed();

private:
    QTimer timer_;
    int value_ = 0;
    std::function<void()> finished_;
};

} // namespace tavrello
