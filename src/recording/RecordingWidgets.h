#pragma once

#include <QColor>
#include <QWidget>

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

} // namespace tavrello
