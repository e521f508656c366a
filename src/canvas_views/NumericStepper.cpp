/*
 * Supplies the number rules for the stepper base class: how a value is written, how typed text is
 * read, and where the buttons and drags lead. The methods only compute results; none of them
 * stores a value.
 */
#include "canvas_views/NumericStepper.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tavrello {

NumericStepper::NumericStepper(const QString& label, std::optional<Range> range, double step, QWidget* parent)
    : StepperControl(label, 40, 60, false, parent), range_(range), step_(step) {
    // Called here because virtual calls reach this class's overrides only after the base
    // constructor is done.
    showCurrentValue();
}

QString NumericStepper::displayTextOf(double value) {
    // The largest double has 309 digits, so any finite value fits with its sign and terminator.
    char buffer[400];
    const int n = std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return QString::fromLatin1(buffer, std::clamp(n, 0, int(sizeof buffer) - 1));
}

std::optional<double> NumericStepper::parseNumber(const QString& text) {
    std::string s = text.trimmed().toStdString();
    if (!s.empty() && s.front() == '+') {
        s.erase(0, 1);
        // "+-5" and "++5" are not numbers.
        if (s.empty() || s.front() == '-' || s.front() == '+')
            return std::nullopt;
    }
    if (s.empty())
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Parsing stops at the first unusable character, so "1,5" fails the end test; "inf" and "nan"
    // do parse and need the finite test.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double NumericStepper::clamped(double value) const {
    return range_ ? std::max(range_->lower, std::min(value, range_->upper)) : value;
}

// A value above the range steps down normally: with 0 to 100 and step 10, 150 becomes 140.
double NumericStepper::minusValue(double value) const {
    const double v = value - step_;
    return range_ ? std::max(v, range_->lower) : v;
}

double NumericStepper::plusValue(double value) const {
    const double v = value + step_;
    return range_ ? std::min(v, range_->upper) : v;
}

double NumericStepper::dragValue(double start, double translationY) const {
    // Up is negative: from 10 with step 5, a translation of -6 gives 10 + 15 = 25 before clamping.
    return clamped(start + translationY * -0.5 * step_);
}

std::optional<double> NumericStepper::committedValue(const QString& text) const {
    const std::optional<double> v = parseNumber(text);
    if (!v)
        return std::nullopt;
    return clamped(*v);
}

} // namespace tavrello
