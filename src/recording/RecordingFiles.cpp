#include "recording/RecordingFiles.h"

#include "document/AtomicWrite.h"
#include "recording/TakeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

namespace {
// "the microphone “name”", or "the microphone" when its name is not known.
QString lostMicrophone(const MovieWriter::SoundLoss& loss) {
    return loss.input.isEmpty() ? QStringLiteral("the microphone")
                                : QStringLiteral("the microphone \u201C%1\u201D").arg(loss.input);
}
} // namespace

QString soundLossNotice(const MovieWriter::SoundLoss& loss) {
    const QString gone =
        QStringLiteral("T%1 went away at %2").arg(lostMicrophone(loss).mid(1), recordingTimeText(loss.at));
    return loss.replacement.isEmpty()
               ? gone + QStringLiteral(": the rest of the take has no sound.")
               : gone + QStringLiteral(": the take goes on with \u201C%1\u201D.").arg(loss.replacement);
}

QString soundLossSavedNote(const MovieWriter::SoundLoss& loss) {
    return loss.replacement.isEmpty()
               ? QStringLiteral("The take has no sound from %1: %2 went away then.")
                     .arg(recordingTimeText(loss.at), lostMicrophone(loss))
               : QStringLiteral("From %1 the take's sound is from \u201C%2\u201D: %3 went away then.")
                     .arg(recordingTimeText(loss.at), loss.replacement, lostMicrophone(loss));
}

QString screenStreamEndNote(double seconds, const QString& why) {
    return QStringLiteral("The screen stream stopped at %1 (%2): the take was kept up to there.")
        .arg(recordingTimeText(seconds), why);
}

QString cameraRecordingStem(const QDateTime& when) {
    return QStringLiteral("Camera Recording - ") + fileNameDateText(localizedRecordingDate(when));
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

namespace {

AppError keepError(const QString& message) {
    return {QStringLiteral("RecordingFiles"), 1, message};
}

// The candidate names of a recording, in the order createUniqueFile tries them.
QStringList candidateNames(const QString& stem, const QString& extension, const QDateTime& when) {
    return {stem + extension,
            stem + QStringLiteral(" ") + when.toString(QStringLiteral("HH-mm-ss.zzz")) + extension,
            stem + QStringLiteral(" ") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                extension};
}

// A new empty file for a take at path, locked and held; refused when the name is taken.
std::optional<AppError> makeTakeFile(const QString& path) {
    int error = 0;
    TakeLock lock = TakeLock::createFile(path, error);
    if (lock.held()) {
        // Held from its first moment: a start looking for leftover takes (another window's, or
        // this one's own as it opens) never takes the new, still empty file for one.
        holdTake(path, std::move(lock));
        return std::nullopt;
    }
    return AppError{QStringLiteral("RecordingFiles"), 3,
                    QStringLiteral("Cannot create the recording's file %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error)))};
}

} // namespace

QString createUniqueFile(const QString& folder, const QString& stem, const QString& extension,
                         const QDateTime& when) {
    const QDir dir(folder);
    // A name that is taken is passed over, so an existing recording is never replaced.
    for (const QString& name : candidateNames(stem, extension, when))
        if (!makeTakeFile(dir.filePath(name)))
            return dir.filePath(name);
    return {};
}

std::optional<AppError> claimTakeFile(QString& path) {
    std::optional<AppError> error = makeTakeFile(path);
    if (!error)
        return std::nullopt;
    // The name was free when the start chose it: another process's take (or another file) took
    // it meanwhile. This take gets the next free one rather than fail.
    const QFileInfo info(path);
    const QString unique =
        createUniqueFile(info.absolutePath(), info.completeBaseName(),
                         info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix());
    if (unique.isEmpty())
        return error;
    path = unique;
    return std::nullopt;
}

void removeTakeFile(const QString& path) {
    // A name is only this start's while it holds the file: another process's take of the same
    // second stays, whether it was made before the start failed or after.
    const bool held = holdsTake(path);
    std::optional<TakeLock> unheld;
    if (!held)
        unheld.emplace(path);
    const bool ours = held || (unheld->held() && QFileInfo(path).size() == 0);
    if (ours && QFile::remove(path))
        qCInfo(lcTakeFiles).noquote() << "Removed the file of a recording that did not start: " + path;
    letGoOfTake(path);
}

QString freeFileName(const QString& folder, const QString& stem, const QString& extension,
                     const QStringList& taken, const QDateTime& when) {
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable())
        return {};
    const QDir dir(folder);
    for (const QString& name : candidateNames(stem, extension, when)) {
        const QString path = dir.filePath(name);
        if (!taken.contains(path) && !QFileInfo::exists(path))
            return path;
    }
    return {};
}

namespace {

// Copies source into a new hidden file in folder; its path, or empty with the reason.
QString copyToHiddenFile(const QString& source, const QString& folder, QString* problem) {
    const QString hidden = QDir(folder).filePath(
        QStringLiteral(".recording.%1.partial").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *problem = in.errorString();
        return {};
    }
    QFile out(hidden);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *problem = out.errorString();
        return {};
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0 || (got > 0 && out.write(buffer.constData(), got) != got)) {
            *problem = got < 0 ? in.errorString() : out.errorString();
            out.close();
            QFile::remove(hidden);
            return {};
        }
        if (got == 0)
            break;
    }
    // The copy is on the disk before the source may go.
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        *problem = out.errorString();
        out.close();
        QFile::remove(hidden);
        return {};
    }
    out.close();
    return hidden;
}

} // namespace

KeptRecording keepRecording(const QString& source, const QString& folder, const QString& stem,
                            const QString& extension, bool moveSource, const QDateTime& when) {
    if (!QFileInfo(source).isFile())
        return {{}, keepError(QStringLiteral("The recording %1 is missing").arg(source))};
    if (!QDir().mkpath(folder))
        return {{}, keepError(QStringLiteral("Cannot create the folder %1").arg(folder))};
    const QDir dir(folder);
    const QByteArray from = QFile::encodeName(source);
    QString copy;
    for (const QString& name : candidateNames(stem, extension, when)) {
        const QString destination = dir.filePath(name);
        const QByteArray to = QFile::encodeName(destination);
        if (moveSource && copy.isEmpty()) {
            const int status = renameWithoutReplacing(from, to);
            if (status == 0) {
                letGoOfTake(source);
                qCInfo(lcTakeFiles).noquote() << "Moved the recording " + source + " to " + destination;
                return {destination, std::nullopt};
            }
            if (status == EEXIST)
                continue;
            if (status != EXDEV && status != EPERM)
                return {{},
                        keepError(QStringLiteral("Cannot move the recording to %1: %2")
                                      .arg(destination, QString::fromLocal8Bit(std::strerror(status))))};
        }
        // Across file systems, or to keep the source: a complete copy first, then its name.
        if (copy.isEmpty()) {
            QString problem;
            copy = copyToHiddenFile(source, folder, &problem);
            if (copy.isEmpty())
                return {
                    {},
                    keepError(QStringLiteral("Cannot copy the recording to %1: %2").arg(folder, problem))};
        }
        const int status = renameWithoutReplacing(QFile::encodeName(copy), to);
        if (status == EEXIST)
            continue;
        if (status != 0) {
            QFile::remove(copy);
            return {{},
                    keepError(QStringLiteral("Cannot copy the recording to %1: %2")
                                  .arg(destination, QString::fromLocal8Bit(std::strerror(status))))};
        }
        if (moveSource) {
            QFile::remove(source);
            letGoOfTake(source);
        }
        qCInfo(lcTakeFiles).noquote() << "Copied the recording " + source + " to " + destination;
        return {destination, std::nullopt};
    }
    if (!copy.isEmpty())
        QFile::remove(copy);
    return {{}, keepError(QStringLiteral("Cannot find a free name for the recording in %1").arg(folder))};
}

} // namespace tavrello
