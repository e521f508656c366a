#pragma once

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class QTextEdit;
class QToolButton;

namespace tavrello {

class InfoOverlayPanel;

// A popup panel over the whole window: a dimmer that covers the parent's top-level window (its menu
// bar included: the overlay moves there when it is presented) and a fixed-size panel with
// a title, a close button and the text in a monospaced font. It never closes itself: a click on the
// dimmer, on the close button or Escape asks its owner to set the visibility to false
// (visibilityWriteRequested(false)), and the owner then calls dismiss().
class InfoOverlayView : public QWidget {
    Q_OBJECT
public:
    InfoOverlayView(const QString& title, const QString& content, int width, int height, QWidget* parent);

    QString title() const { return title_; }
    QString content() const { return content_; }
    // Replaces the heading and the text in place.
    void setDocument(const QString& title, const QString& content);

    // Fades in over the parent's window (covering it whole) / fades out and hides.
    void present();
    void dismiss();
    bool isPresented() const { return presented_; }

    QWidget* panel() const;
    QTextEdit* textView() const { return text_; }
    QToolButton* closeButton() const { return close_; }

signals:
    void visibilityWriteRequested(bool visible);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPanel();
    // Makes the overlay a child of the window that holds the widget it was made for, so that
    // it can cover all of that window.
    void coverWholeWindow();

    QPointer<QWidget> anchor_;
    QString title_;
    QString content_;
    int panelWidth_;
    int panelHeight_;
    bool presented_ = false;
    double progress_ = 0.0;
    QVariantAnimation animation_;
    InfoOverlayPanel* panel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QToolButton* close_ = nullptr;
    QTextEdit* text_ = nullptr;
};

} // namespace tavrello
