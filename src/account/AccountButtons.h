#pragma once

#include <QPushButton>

class QTimer;

namespace tavrello {

// The primary button of the account sheets: its title on the accent colour across the full
// width, with a turning spinner before the title while busy. A disabled button keeps its
// look, a little dimmed.
class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& title, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool busy_ = false;
    int angle_ = 0;
    QTimer* spin_ = nullptr;
};

// A text button drawn as a link in the accent colour.
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& title, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
};

} // namespace tavrello
