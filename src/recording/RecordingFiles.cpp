#include "recording/RecordingFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QUuid>
#include <cmath>

namespace tavrello {

QString recordingTimeText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const double whole = std::trunc(seconds);
    const auto s = static_cast<long long>(whole);
    // The fraction is taken in hundredths first so that 75.35, stored as 75.3499…, keeps its 3.
    const auto tenths = static_cast<long long>(std::trunc(std::round((seconds - whole) * 1000.0) / 100.0));
    return QString::asprintf("%02lld:%02lld.%01lld", s / 60, s % 60, std::min(tenths, 9LL));
}

QString fileNameDateText(const QString& dateText) {
    QString text = dateText;
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    text.replace(QLatin1Char(':'), QLatin1Char('-'));
    text.remove(QLatin1Char(','));
    return text;
}

QString localizedRecordingDate(const QDateTime& when) {
    const QLocale locale;
    // Qt has no medium date style; the abbreviated month with day and year is the locale's
    // medium form in most languages.
    return QStringLiteral("%1 at %2")
        .arg(locale.toString(when.date(), QStringLiteral("MMM d, yyyy")),
             locale.toString(when.time(), QLocale::ShortFormat));
}

QString createUniqueFile(const QString& folder, const QString& stem, const QString& extension,
                         const QDateTime& when) {
    const QDir dir(folder);
    const QString candidates[] = {
        stem,
        stem + QStringLiteral(" ") + when.toString(QStringLiteral("HH-mm-ss.zzz")),
        stem + QStringLiteral(" ") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
    };
    for (const QString& name : candidates) {
        QFile file(dir.filePath(name + extension));
        // NewOnly fails when the name is taken, so an existing recording is never replaced.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
    }
    return {};
}

} // namespace tavrello
