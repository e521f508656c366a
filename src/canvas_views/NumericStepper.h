#pragma once

#include "canvas_views/StepperControl.h"

#include <optional>

namespace tavrello {

// A compact field for a number shown as a whole number, with an optional closed range:
// typing and dragging are clamped into it, minus stops at its lower bound and plus at its
// upper bound (each button applies only its own bound). Moving the drag handle up two
// points adds one step. Typed text is read in the C locale; anything that is not a finite
// number leaves the value alone and restores the field.
class NumericStepper : public StepperControl {
    Q_OBJECT

public:
    struct Range {
        double lower = 0.0;
        double upper = 0.0;
    };

    NumericStepper(const QString& label, std::optional<Range> range, double step, QWidget* parent = nullptr);

    std::optional<Range> range() const { return range_; }
    double step() const { return step_; }

    // "%.0f": no decimals, printf rounding, no grouping.
    static QString displayTextOf(double value);
    // A finite decimal number, optionally signed and surrounded by blanks, in the C locale
    // ("12", "-3.5", "+4", "1e3"); nothing for any other text ("nan", "inf", "abc", "1,5").
    static std::optional<double> parseNumber(const QString& text);

protected:
    QString displayText(double value) const override { return displayTextOf(value); }
    double minusValue(double value) const override;
    double plusValue(double value) const override;
    double dragValue(double start, double translationY) const override;
    std::optional<double> committedValue(const QString& text) const override;

private:
    double clamped(double value) const;

    std::optional<Range> range_;
    double step_;
};

} // namespace tavrello
