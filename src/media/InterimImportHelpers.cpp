/*
 * Builds the media folder's path without creating the folder, and formats durations as clock text.
 */
#include "media/InterimImportHelpers.h"

#include <QDir>
#include <QStandardPaths>
#include <cmath>

namespace tavrello {

QString mediaFolderPath() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QString() : QDir(documents).filePath(QStringLiteral("Media"));
}

QString mediaDurationText(double seconds) {
    // The upper bound also gives the zero text and keeps the rounded value well within long long.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e12)
        return QStringLiteral("00:00:00");
    // Rounding once, before the split, carries over correctly: 59.6 becomes 60 and shows as
    // "0:01:00", not as 60 seconds.
    const auto total = static_cast<long long>(std::llround(seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tavrello
