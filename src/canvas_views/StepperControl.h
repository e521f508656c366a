#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace tavrello {

// The row shared by the numeric and percentage steppers: a label, a text field, a
// minus/plus button pair and a small vertical drag handle, editing one number through a
// getter and a setter (the binding). Every change is written through the setter and the
// field then shows the value read back, so a binding that adjusts what it is given is
// shown as adjusted. The subclasses decide the bounds, the drag scale, the text format and
// how typed text is read.
class StepperControl : public QWidget {
    Q_OBJECT

public:
    // Replaces the binding (by default the stepper holds the number itself) and shows the
    // value it reads.
    void setBinding(std::function<double()> get, std::function<void(double)> set);

    // Told true when a gesture of the buttons or the drag handle starts and false when it
    // ends; typing never calls it.
    std::function<void(bool)> onEditingChanged;

    double value() const;
    QString displayValue() const;
    bool isDragging() const { return isDragging_; }
    double dragStartValue() const { return dragStartValue_; }

    // The value changed elsewhere: the field follows, except while the user types in it or
    // drags the handle.
    void valueChangedElsewhere();
    // Shows the current value, dropping typed text that was not committed.
    void showCurrentValue();
    // Reads the typed text (Return and focus loss run it): a readable number is written,
    // and in every case the field then shows the value read back.
    void commitText();
    // Ends a drag of the handle whose release will not come (the stepper was hidden).
    void cancelDrag();

    QString label() const { return label_->text(); }
    // What the stepper changes, as a screen reader says it ("Rotation"): the field's name and
    // the buttons' and handle's ("Decrease Rotation", "Drag to change Rotation"). By default
    // the label without its colon.
    void setSubject(const QString& subject);
    QString subject() const { return field_->accessibleName(); }
    QLineEdit* field() const { return field_; }
    QToolButton* minusButton() const { return minus_; }
    QToolButton* plusButton() const { return plus_; }
    QWidget* dragHandle() const { return handle_; }

protected:
    StepperControl(const QString& label, int fieldMinimumWidth, int fieldMaximumWidth, bool percentSign,
                   QWidget* parent);

    virtual QString displayText(double value) const = 0;
    virtual double minusValue(double value) const = 0;
    virtual double plusValue(double value) const = 0;
    // The value for a drag that has moved translationY points (positive downwards) since
    // the press, starting from start.
    virtual double dragValue(double start, double translationY) const = 0;
    // The value typed text asks for, or nothing when the text is not a number.
    virtual std::optional<double> committedValue(const QString& text) const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class StepperDragHandle;
    void write(double value);
    void stepBy(bool up);
    void editingChanged(bool editing);
    void handlePressed(double globalY);
    void handleMoved(double globalY);
    void handleReleased();

    std::function<double()> get_;
    std::function<void(double)> set_;
    double stored_ = 0.0;
    double dragStartValue_ = 0.0;
    bool isDragging_ = false;
    std::optional<double> pressY_;

    QLabel* label_;
    QLineEdit* field_;
    QToolButton* minus_;
    QToolButton* plus_;
    QWidget* handle_;
};

} // namespace tavrello
