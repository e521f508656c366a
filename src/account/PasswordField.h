#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tavrello {

// The password meter: four bars and a word for a score from 0 to 4 (5 or more reads as 4).
class PasswordStrengthView : public QWidget {
    Q_OBJECT
public:
    explicit PasswordStrengthView(QWidget* parent = nullptr);
    void setScore(int score);
    int score() const { return score_; }
    int filledBars() const;
    QString word() const;
    QColor scoreColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int score_ = 0;
};

// A password input with a show/hide toggle and, while it holds text, the strength meter
// below it (where a password is being chosen; setShowsStrength(false) leaves it out). It
// starts masked.
class PasswordField : public QWidget {
    Q_OBJECT
public:
    explicit PasswordField(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Empties the field and masks it again.
    void clear();
    bool isSecure() const { return secure_; }
    void setSecure(bool secure);
    bool showsStrength() const { return showsStrength_; }
    void setShowsStrength(bool shows);
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* toggleButton() const { return toggle_; }
    PasswordStrengthView* strengthView() const { return meter_; }

signals:
    void textChanged(const QString& text);
    void returnPressed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QLineEdit* edit_ = nullptr;
    QToolButton* toggle_ = nullptr;
    PasswordStrengthView* meter_ = nullptr;
    bool secure_ = true;
    bool showsStrength_ = true;
};

} // namespace tavrello
