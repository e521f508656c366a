/*
 * Turns text typed into form fields into numbers and fractions into percentages. Parsing goes
 * through asciiText first and then std::from_chars, which ignores the locale, and success requires
 * that the whole text was consumed. Failures come back as an empty optional, so callers need no
 * error state.
 */
#include "NumberFields.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tavrello {

namespace {

// Only ASCII is ever a number: anything else makes the text no number before from_chars
// sees it.
std::optional<std::string> asciiText(const QString& text) {
    std::string bytes;
    bytes.reserve(std::size_t(text.size()));
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        bytes.push_back(char(c.unicode()));
    }
    return bytes;
}

template <class Float> std::optional<Float> parseFloating(const QString& text) {
    const std::optional<std::string> bytes = asciiText(text);
    if (!bytes || bytes->empty())
        return std::nullopt;
    const char* first = bytes->data();
    const char* last = first + bytes->size();
    // from_chars takes no "+"; a "+" before anything but a second sign is the C rule.
    if (*first == '+') {
        ++first;
        // Without the sign check "+-5" would be read as -5, because from_chars itself accepts a
        // minus. A lone "+" ends here too.
        if (first == last || *first == '+' || *first == '-')
            return std::nullopt;
    }
    Float value{};
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars stops at the first character it can't use, so "24,5" yields 24 with end at the
    // comma and is rejected here.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> parseWholeNumber(const QString& text) {
    const std::optional<std::string> bytes = asciiText(text);
    if (!bytes || bytes->empty())
        return std::nullopt;
    const char* first = bytes->data();
    const char* last = first + bytes->size();
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    if (first == last)
        return std::nullopt;
    // The sign has been skipped, so a second one, as in "--5", fails as a non-digit.
    for (const char* c = first; c != last; ++c)
        if (*c < '0' || *c > '9')
            return std::nullopt;
    // Parsed with the sign so that the most negative value fits.
    std::string digits = negative ? "-" : "";
    digits.append(first, last);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::optional<float> parseFrameRate(const QString& text) {
    return parseFloating<float>(text);
}

std::optional<double> parseFrameRateDouble(const QString& text) {
    return parseFloating<double>(text);
}

long long percentOf(float fraction) {
    // The product stays in single precision: 0.57f times 100 rounds to 57, while the same value
    // widened to double gives about 56.9999993 and would be cut to 56.
    const float product = fraction * 100.0f;
    // The negated comparison also catches NaN, which compares false. Converting NaN or a value
    // beyond the long long range would be undefined behaviour.
    if (!(std::fabs(product) < 9.2e18f))
        return 0;
    return static_cast<long long>(product);
}

long long percentOf(double fraction) {
    const double product = fraction * 100.0;
    if (!(std::fabs(product) < 9.2e18))
        return 0;
    return static_cast<long long>(product);
}

} // namespace tavrello
