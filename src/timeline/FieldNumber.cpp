/*
 * Turns doubles into field text and back, independent of the user's locale; non-finite values give
 * an empty string, and parsing goes through the document's parseNumber.
 */
#include "FieldNumber.h"

#include "document/NumberText.h"

#include <charconv>
#include <cmath>

namespace tavrello {

QString formatFieldNumber(double value) {
    if (!std::isfinite(value))
        return QString();
    if (value == std::trunc(value) && std::abs(value) < 1e15) {
        char buffer[32];
        const auto [end, ec] =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
        if (ec == std::errc())
            return QString::fromLatin1(buffer, int(end - buffer));
    }
    // Room for the largest double in fixed notation: a sign, 309 digits, the point and six
    // decimals.
    char buffer[400];
    for (int decimals = 3; decimals <= 6; ++decimals) {
        const auto [end, ec] =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        if (ec != std::errc())
            break;
        double back = 0;
        std::from_chars(buffer, end, back);
        if (back == value || decimals == 6) {
            // Keep three decimals at least, drop zeros beyond them.
            const char* point = std::find(buffer, end, '.');
            const char* last = end;
            // Zeros past the third decimal arise from rounding at six: 0.12349999 prints as
            // "0.123500" and is cut to "0.1235".
            while (last > point + 4 && *(last - 1) == '0')
                --last;
            return QString::fromLatin1(buffer, int(last - buffer));
        }
    }
    return numberQString(value);
}

std::optional<double> parseFieldNumber(const QString& text) {
    return parseNumber(QStringView(text));
}

} // namespace tavrello
