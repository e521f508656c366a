#include "QuotedValue.h"

#include <algorithm>

namespace tavrello {

namespace {
// The first maxQuotedLength characters of text and "…".
QString cut(QStringView text) {
    qsizetype kept = std::min(text.size(), maxQuotedLength);
    if (kept > 0 && text[kept - 1].isHighSurrogate())
        --kept;
    return text.left(kept).toString() + QChar(0x2026);
}
} // namespace

QString valueExcerpt(QStringView value) {
    if (value.size() <= maxQuotedLength)
        return value.toString();
    return cut(value);
}

QString valueExcerpt(std::string_view utf8) {
    // Only the start is decoded: at most four bytes a character, and one more tells a cut.
    const std::size_t head = std::min<std::size_t>(utf8.size(), std::size_t(maxQuotedLength) * 4 + 1);
    const QString start = QString::fromUtf8(utf8.data(), qsizetype(head));
    if (head == utf8.size())
        return valueExcerpt(QStringView(start));
    return cut(start);
}

QString quotedValue(QStringView value) {
    return QLatin1Char('\'') + valueExcerpt(value) + QLatin1Char('\'');
}

} // namespace tavrello
