#pragma once

#include <QLineEdit>
#include <optional>

namespace tavrello {

// A text field for one number. Shows the exact value it was given in the C locale (see
// formatFieldNumber) and reports a number only when the user commits (Return or leaving
// the field) a text that differs from what it shows, so a value the display shortened is
// never written back. Text that is not a number is refused and the value shown again.
class NumberField : public QLineEdit {
    Q_OBJECT

public:
    explicit NumberField(const QString& objectName, QWidget* parent = nullptr);

    std::optional<double> value() const { return value_; }
    // Shows the value; a field the user has typed in keeps its text until committed (also
    // where no focus change told it the typing ended, as in a window without the keyboard).
    void setValue(std::optional<double> value);

    // Commits typed text that Return or leaving the field has not committed yet (a
    // shortcut that confirms a sheet comes before both).
    void commit();

signals:
    void valueCommitted(double value);

private:
    void showValue();

    std::optional<double> value_;
};

} // namespace tavrello
