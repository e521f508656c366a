/*
 * Converts between a fraction and its whole-percent text, and supplies the step, drag and parsing
 * rules that StepperControl calls when the user acts. These methods only compute: the base class
 * writes the result and refreshes the field. Typed text passes through parsePercentage first, then
 * committedValue divides it by 100 and clamps it.
 */
#include "canvas_views/PercentageStepper.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tavrello {

PercentageStepper::PercentageStepper(const QString& label, double step, QWidget* parent)
    : StepperControl(label, 30, 45, true, parent), step_(step) {
    // Shown here because displayText is still pure virtual while the base constructor runs.
    showCurrentValue();
}

QString PercentageStepper::displayTextOf(double value) {
    const double percent = std::trunc(value * 100.0);
    // Outside this range the product has no 64-bit whole number.
    constexpr double limit = 9.2e18;
    if (!std::isfinite(percent) || percent < -limit || percent > limit)
        return QString();
    return QString::number(static_cast<long long>(percent));
}

std::optional<long long> PercentageStepper::parsePercentage(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    // all_of is true for an empty range, so empty text or a lone sign needs its own test.
    if (begin == end || !std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Read with the sign so that the most negative 64-bit number is accepted too.
    std::string digits = negative ? "-" : "";
    // from_chars reads a minus but no plus, so "+5" arrives here as "5".
    digits.append(begin, end);
    long long n = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || stop != digits.data() + digits.size())
        return std::nullopt;
    return n;
}

double PercentageStepper::minusValue(double value) const {
    return std::max(value - step_, 0.0);
}

double PercentageStepper::plusValue(double value) const {
    return std::min(value + step_, 1.0);
}

double PercentageStepper::dragValue(double start, double translationY) const {
    // Screen y grows downwards, hence the negative factor: 20 points up from 0.5 gives 0.6.
    return std::max(std::min(start + translationY * -0.005, 1.0), 0.0);
}

std::optional<double> PercentageStepper::committedValue(const QString& text) const {
    const std::optional<long long> n = parsePercentage(text);
    if (!n)
        return std::nullopt;
    // "150" gives 1.0 and "-5" gives 0.0.
    return std::max(std::min(static_cast<double>(*n) / 100.0, 1.0), 0.0);
}

} // namespace tavrello
