#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace tavrello {

// Reading the numbers users type into the export forms. The rules are fixed and never
// follow the user's locale: a comma is never a decimal separator, whatever LC_NUMERIC says.

// An optional "+" or "-" and one or more ASCII digits, nothing else; the value must fit a
// signed 64-bit integer.
std::optional<std::int64_t> parseWholeNumber(const QString& text);

// A floating-point number by the C locale's rules (point, optional sign and exponent,
// "inf" and "nan" included); the whole text must be the number and it may not start with
// white space. Out-of-range texts are no number.
std::optional<float> parseFrameRate(const QString& text);
std::optional<double> parseFrameRateDouble(const QString& text);

// "%lld" of a value × 100 with the fraction dropped: single precision for progress
// fractions (0.57f shows 57), double precision for qualities (0.555 shows 55).
long long percentOf(float fraction);
long long percentOf(double fraction);

} // namespace tavrello
