#pragma once

#include <QColor>
#include <QPushButton>

namespace tavrello {

// A colour picker button: shows a swatch of the colour (a checkerboard shows through its
// opacity) and opens the colour dialog, opacity included, when pressed.
class ColorWell : public QPushButton {
    Q_OBJECT
public:
    ColorWell(const QString& title, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    // Shows a colour without reporting it.
    void setColor(const QColor& color);
    // Takes a colour as if the user had chosen it in the dialog.
    void pick(const QColor& color);

signals:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QColor color_;
};

} // namespace tavrello
