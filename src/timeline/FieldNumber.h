#pragma once

#include <QString>
#include <optional>

namespace tavrello {

// Numbers in the keyframe views' text fields: C locale whatever the user's locale (a
// decimal comma would not read back), whole numbers without decimals ("120"), others with
// at least three decimals ("0.500") and more where needed to show the value exactly, up to
// six ("0.123457" for 0.1234567).
QString formatFieldNumber(double value);

// Reads a whole field text: C-locale syntax, an optional sign, no blanks before or after,
// finite values only.
std::optional<double> parseFieldNumber(const QString& text);

} // namespace tavrello
