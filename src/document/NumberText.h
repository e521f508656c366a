#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <string>

namespace tavrello {

// The text of a number inside stored texts (keyframe values, easing curves): the shortest
// decimal that reads back as the same double, ".0" on integral values (640.0), exponent
// form below 1e-4 and from 1e15 up in magnitude (1e-05, 1e+20) — the same shape the JSON
// writer gives plain numbers. Locale-independent.
std::string numberText(double value);
QString numberQString(double value);
void appendNumberText(std::string& out, double value);

// Reads a whole text as a double, as a strict decimal parser does: no blanks or other
// characters before or after, an optional leading sign. Nothing for anything else, and
// nothing for values that are not finite ("nan", "inf", "1e999"): such a number would make
// every later save of the document fail.
std::optional<double> parseNumber(std::string_view text);
std::optional<double> parseNumber(QStringView text);

} // namespace tavrello
