/*
 * Turns doubles into text through appendNumberText and text back into doubles through the
 * string_view parseNumber, the other functions only converting string types around these two.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>

namespace tavrello {

void appendNumberText(std::string& out, double value) {
    char buffer[64];
    const double magnitude = std::abs(value);
    // The range also keeps the fixed text within buffer: 1e300 written out would need 301 digits.
    const bool fixed = value == 0.0 || (magnitude >= 1e-4 && magnitude < 1e15);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      fixed ? std::chars_format::fixed : std::chars_format::scientific);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    out.append(text);
    if (fixed && std::isfinite(value) && text.find('.') == std::string_view::npos)
        out.append(".0");
}

std::string numberText(double value) {
    std::string out;
    appendNumberText(out, value);
    return out;
}

QString numberQString(double value) {
    return QString::fromStdString(numberText(value));
}

std::optional<double> parseNumber(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // from_chars takes no '+'; a strict decimal parser does.
    if (text.front() == '+') {
        text.remove_prefix(1);
        // from_chars takes a minus itself, so +-5 would otherwise read as -5.
        if (text.empty() || text.front() == '-' || text.front() == '+')
            return std::nullopt;
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // 12px stops at the p, short of the end, and is refused; 1e999 is out of range and fails
    // through ec.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    // from_chars accepts inf and nan as words, so they get this far.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> parseNumber(QStringView text) {
    // Decimal numbers are ASCII; anything else is not a number.
    std::string ascii;
    ascii.reserve(std::size_t(text.size()));
    for (QChar c : text) {
        // Without this test the narrowing below would turn U+0131 into the digit 1.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(char(c.unicode()));
    }
    return parseNumber(std::string_view(ascii));
}

} // namespace tavrello
