#pragma once

#include "canvas_views/StepperControl.h"

#include <optional>

namespace tavrello {

// A compact field for a fraction from 0 to 1 shown as a whole percentage (truncated, so
// 0.57 shows 56). The buttons, the drag and typing keep the value within 0...1; moving the
// drag handle up two points adds one percentage point. Typed text must be an optionally
// signed run of ASCII digits.
class PercentageStepper : public StepperControl {
    Q_OBJECT

public:
    PercentageStepper(const QString& label, double step, QWidget* parent = nullptr);

    double step() const { return step_; }

    // value × 100 truncated toward zero; empty for a value that has no whole percentage.
    static QString displayTextOf(double value);
    // The whole number of an optionally signed run of ASCII digits within 64 bits.
    static std::optional<long long> parsePercentage(const QString& text);

protected:
    QString displayText(double value) const override { return displayTextOf(value); }
    double minusValue(double value) const override;
    double plusValue(double value) const override;
    double dragValue(double start, double translationY) const override;
    std::optional<double> committedValue(const QString& text) const override;

private:
    double step_;
};

} // namespace tavrello
