#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

namespace tavrello {

// The most characters of a value that a message quotes. A file or an answer can hold a value
// of megabytes where a short one belongs (an id, a number); quoted whole, the message would
// take as much, and an alert showing it lays it all out on the UI thread for minutes.
inline constexpr qsizetype maxQuotedLength = 80;

// The value as a message shows it: whole when it has at most maxQuotedLength characters,
// else its first ones followed by "…". Never splits a character written as two UTF-16 units.
QString valueExcerpt(QStringView value);
QString valueExcerpt(std::string_view utf8);

// valueExcerpt between single quotes: 'value'.
QString quotedValue(QStringView value);

} // namespace tavrello
