#include "SequenceSwap.h"

#include "ExportFolders.h"
#include "ExportLeftovers.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrello {

namespace {

Q_LOGGING_CATEGORY(lcSwap, "com.app.Tavrello.SequenceSwap", QtInfoMsg)

const QString incomingState = QStringLiteral("incoming");
const QString swappingState = QStringLiteral("swapping");
const QString publishingState = QStringLiteral("publishing");

QString journalName(const QString& base, const QString& state, const QString& uuid) {
    return QStringLiteral(".%1.%2-%3").arg(base, state, uuid);
}

const QRegularExpression& journalPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^\\..*\\.(incoming|swapping|publishing)-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"));
    return pattern;
}

QByteArray pathBytes(const QString& path) {
    return QFile::encodeName(path);
}

bool isFolderNotLink(const QString& path) {
    struct stat info {};
    return ::lstat(pathBytes(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Renames; without replace, a name that is taken meanwhile (the user's new file) is kept and
// the move fails with EEXIST.
bool moveEntry(const QString& from, const QString& to, bool replace) {
    const QByteArray source = pathBytes(from), target = pathBytes(to);
    if (replace)
        return ::rename(source.constData(), target.constData()) == 0;
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: the check and the move are two steps.
    struct stat info {};
    if (::lstat(target.constData(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Frame names sort by their index: a longer index is a larger one (no leading zeros past four
// digits), base and extension being the same.
bool byIndex(const QString& a, const QString& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The frames a journal's folder holds, by index.
QStringList framesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::System);
    std::sort(names.begin(), names.end(), byIndex);
    return names;
}

// Deletes the files of one of the journal's folders, then the folder.
void removeFilesAndFolder(const QString& folder, QStringList& log) {
    for (const QString& name : filesIn(folder)) {
        const QString path = QDir(folder).filePath(name);
        if (::unlink(pathBytes(path).constData()) == 0)
            log << QStringLiteral("Removed %1").arg(path);
    }
    ::rmdir(pathBytes(folder).constData());
}

void removeJournal(const QString& journal, QStringList& log) {
    if (::rmdir(pathBytes(journal).constData()) == 0)
        log << QStringLiteral("Removed %1").arg(journal);
}

// Moves the frames of one of the journal's folders into the output folder, first frame first:
// the new ones over whatever has their names, the older ones only onto free names.
void moveFramesInto(const QString& folder, const QString& from, bool replace, QStringList& log) {
    for (const QString& name : framesIn(from)) {
        const QString target = QDir(folder).filePath(name);
        if (moveEntry(QDir(from).filePath(name), target, replace))
            log << QStringLiteral("Put back %1").arg(target);
        else
            qCWarning(lcSwap).noquote()
                << QStringLiteral("Could not put back %1: %2").arg(target, qt_error_string(errno));
    }
}

// The older frames set aside go back, first frame first, each to its own name; the new frames
// go. The folder shows the older sequence whole.
void rollBack(const QString& folder, const QString& journal, QStringList& log) {
    const QString old = QDir(journal).filePath(QStringLiteral("old"));
    moveFramesInto(folder, old, false, log);
    // A file that could not go back stays set aside, never deleted.
    ::rmdir(pathBytes(old).constData());
    removeFilesAndFolder(QDir(journal).filePath(QStringLiteral("new")), log);
    removeJournal(journal, log);
}

// The new frames still set aside go in; the older ones go. The folder shows the new sequence
// whole.
void rollForward(const QString& folder, const QString& journal, QStringList& log) {
    const QString fresh = QDir(journal).filePath(QStringLiteral("new"));
    moveFramesInto(folder, fresh, true, log);
    // Unfinished frame files of the run go; a frame that did not move in keeps the older ones
    // for a later attempt.
    for (const QString& name : filesIn(fresh))
        if (name.startsWith(QLatin1Char('.')))
            ::unlink(pathBytes(QDir(fresh).filePath(name)).constData());
    if (::rmdir(pathBytes(fresh).constData()) != 0 && errno != ENOENT)
        return;
    removeFilesAndFolder(QDir(journal).filePath(QStringLiteral("old")), log);
    removeJournal(journal, log);
}

} // namespace

bool isSequenceFrameName(const QString& name, const QString& base, ImageFormat format) {
    const QString prefix = base + QLatin1Char('_');
    const QString suffix = QLatin1Char('.') + rawValue(format);
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    const QStringView digits =
        QStringView(name).mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() < 4 || (digits.size() > 4 && digits.front() == QLatin1Char('0')))
        return false;
    return std::all_of(digits.begin(), digits.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QStringList sequenceFrameNames(const QString& folder, const QString& base, ImageFormat format) {
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden))
        if (isSequenceFrameName(name, base, format))
            names << name;
    std::sort(names.begin(), names.end(), byIndex);
    return names;
}

SequenceSwap::SequenceSwap(QString folder, QString base, ImageFormat format)
    : folder_(std::move(folder)), base_(std::move(base)), format_(format) {}

SequenceSwap::~SequenceSwap() {
    abandon();
}

std::optional<AppError> SequenceSwap::begin() {
    uuid_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Listed before the journal exists, so that no journal is ever unlisted.
    folderLock_ = std::make_unique<FolderExportLock>(folder_);
    listing_ = std::make_unique<UnfinishedExportEntry>(folder_);
    const QString journal = QDir(folder_).filePath(journalName(base_, incomingState, uuid_));
    if (::mkdir(pathBytes(journal).constData(), 0700) != 0) {
        const int e = errno;
        listing_.reset();
        folderLock_.reset();
        return posixError(e, QStringLiteral("Could not prepare the export in %1").arg(folder_));
    }
    journal_ = journal;
    staging_ = QDir(journal).filePath(QStringLiteral("new"));
    // old/ is made now: the swap itself then needs no new space on the disk.
    for (const QString& sub : {staging_, QDir(journal).filePath(QStringLiteral("old"))})
        if (::mkdir(pathBytes(sub).constData(), 0700) != 0) {
            const int e = errno;
            abandon();
            return posixError(e, QStringLiteral("Could not prepare the export in %1").arg(folder_));
        }
    return std::nullopt;
}

void SequenceSwap::abandon() {
    if (!journal_.isEmpty()) {
        QStringList log;
        rollBack(folder_, journal_, log);
        journal_.clear();
        staging_.clear();
    }
    listing_.reset();
    folderLock_.reset();
}

ExportResult<QStringList> SequenceSwap::commit() {
    if (journal_.isEmpty())
        return posixError(ENOENT, QStringLiteral("Could not put the frames in place in %1").arg(folder_));
    QStringList fresh = sequenceFrameNames(staging_, base_, format_);
    const QDir folder(folder_);
    // A frame's name taken by a folder would stop the swap half-way: refused before it starts.
    for (const QString& name : fresh)
        if (isFolderNotLink(folder.filePath(name)))
            return posixError(EISDIR, QStringLiteral("Could not write %1").arg(folder.filePath(name)));

    const auto step = [&](const QString& state) {
        const QString next = folder.filePath(journalName(base_, state, uuid_));
        if (::rename(pathBytes(journal_).constData(), pathBytes(next).constData()) != 0)
            return false;
        journal_ = next;
        staging_ = QDir(next).filePath(QStringLiteral("new"));
        return true;
    };
    if (!step(swappingState)) {
        const int e = errno;
        abandon();
        return posixError(e, QStringLiteral("Could not put the frames in place in %1").arg(folder_));
    }
    const QString old = QDir(journal_).filePath(QStringLiteral("old"));
    // The older frames go last first: a sequence cut short here is still the older one's start.
    const QStringList older = sequenceFrameNames(folder_, base_, format_);
    for (auto it = older.rbegin(); it != older.rend(); ++it)
        if (!moveEntry(folder.filePath(*it), QDir(old).filePath(*it), false)) {
            const int e = errno;
            abandon();
            return posixError(e, QStringLiteral("Could not set aside %1").arg(folder.filePath(*it)));
        }
    if (!step(publishingState)) {
        const int e = errno;
        abandon();
        return posixError(e, QStringLiteral("Could not put the frames in place in %1").arg(folder_));
    }
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        if (moveEntry(QDir(staging_).filePath(fresh[i]), folder.filePath(fresh[i]), true))
            continue;
        const int e = errno;
        // Back as it was: the frames moved in return, then the older ones.
        bool back = true;
        for (qsizetype j = i - 1; j >= 0 && back; --j)
            back = moveEntry(folder.filePath(fresh[j]), QDir(staging_).filePath(fresh[j]), false);
        if (back && step(swappingState)) {
            abandon();
        } else {
            // Left for the next export or start to complete; its listing stays.
            journal_.clear();
            staging_.clear();
            listing_->keep();
            listing_.reset();
            folderLock_.reset();
        }
        return posixError(e, QStringLiteral("Could not write %1").arg(folder.filePath(fresh[i])));
    }
    QStringList log;
    rollForward(folder_, journal_, log);
    journal_.clear();
    staging_.clear();
    listing_.reset();
    folderLock_.reset();
    qCInfo(lcSwap).noquote() << QStringLiteral("Put %1 frames in place in %2, %3 older frames removed")
                                    .arg(fresh.size())
                                    .arg(folder_)
                                    .arg(older.size());
    return older;
}

QStringList recoverSequenceSwaps(const QString& folderPath) {
    QStringList log;
    const QDir folder(folderPath);
    for (const QString& name : filesIn(folderPath)) {
        const QRegularExpressionMatch match = journalPattern().match(name);
        const QString path = folder.filePath(name);
        if (!match.hasMatch() || !isFolderNotLink(path))
            continue;
        if (match.captured(1) == publishingState)
            rollForward(folderPath, path, log);
        else
            rollBack(folderPath, path, log);
    }
    return log;
}

} // namespace tavrello
