#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

class QLabel;

namespace tavrello {

namespace account {
// Colours of the account screens, taken from the palette in force (the error red is chosen
// for the window's lightness so that it reads in both appearances).
QColor errorColor(const QPalette& palette);
QColor accentColor(const QPalette& palette);
QColor secondaryTextColor(const QPalette& palette);
// The font scaled by a factor, in the weight given (else its own).
QFont scaledFont(QFont font, qreal factor, std::optional<QFont::Weight> weight = std::nullopt);
// Draws a label's text (or any widget's foreground) in the colour given.
void setTextColor(QWidget* widget, const QColor& color);

// A panel with rounded corners, filled in the colour its function gives for the palette in
// force (the error banner, the profile card).
class RoundedPanel : public QWidget {
public:
    RoundedPanel(std::function<QColor(const QPalette&)> fill, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor(const QPalette&)> fill_;
    qreal radius_;
};
} // namespace account

// One input of the account sheets: a caption above, the input in a rounded frame whose border
// shows error, focus and pointer hover, and the validation message (else the hint) below.
class FormFieldContainer : public QWidget {
    Q_OBJECT
public:
    FormFieldContainer(std::optional<QString> label, std::optional<QString> helper, QWidget* content,
                       QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setHelper(const std::optional<QString>& helper);
    void setError(const std::optional<QString>& error);
    void setFocused(bool focused);
    bool isFocused() const { return focused_; }
    bool isHovered() const { return hovered_; }
    QWidget* content() const { return content_; }

    // What the border is drawn in now.
    QColor borderColor() const;
    // The line under the input: the error, else the hint, else empty.
    QString messageText() const;
    bool showsError() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    std::optional<QString> helper_;
    std::optional<QString> error_;
    bool focused_ = false;
    bool hovered_ = false;
    QWidget* content_ = nullptr;
    QLabel* label_ = nullptr;
    QFrame* frame_ = nullptr;
    QLabel* message_ = nullptr;
};

} // namespace tavrello
