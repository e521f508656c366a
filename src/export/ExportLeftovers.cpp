/*
 * Tells the traces of running exports from those of dead ones by flock, which the kernel releases
 * when a process ends, however it ends. Working files, folders and listings are each locked
 * through an open descriptor, and the cleanup functions act on what they can lock without waiting.
 * recoverUnfinishedExports reads a listing, locks the folder it names and hands that folder to
 * recoverInterruptedSequence, which settles sequence swaps first and then goes through the
 * remaining hidden names.
 */
#include "ExportLeftovers.h"

#include "ExportFolders.h"
#include "SequenceSwap.h"
#include "document/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrello {

namespace {

// The result has 36 characters in upper case. removeStaleTemporaries accepts no other form, so a
// change here would leave dead working files unrecognised.
QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString temporaryName(const QString& destinationName, const QString& uuid) {
    return QStringLiteral(".%1.%2.partial").arg(destinationName, uuid);
}

// Inode numbers repeat across file systems, so the device has to match as well.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const QRegularExpression& asideFolderPattern() {
    // Group 1 captures "replaced" or "discarded", which recoverInterruptedSequence reads to choose
    // between restoring and deleting.
    static const QRegularExpression pattern(
        QStringLiteral("^\\..*\\.(replaced|discarded)-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"));
    return pattern;
}

// The unfinished frame files of an image sequence: ".<frame file>.<8 hex digits>.partial".
const QRegularExpression& framePartialPattern() {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9A-F]{8}\\.partial$"));
    return pattern;
}

bool isDirectoryNotLink(const QString& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link with a matching name is not taken for a
    // folder and no files are moved out of its target.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularNotLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

HiddenTemporary::HiddenTemporary(const QString& destination) {
    const QFileInfo target(destination);
    const QDir folder(target.absolutePath());
    // A starting export may remove an unlocked file between its creation and its lock: then
    // the name is no longer ours, and another is taken.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString path = folder.filePath(temporaryName(target.fileName(), newUuid()));
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error_ = posixError(
                errno,
                QStringLiteral("Could not create a working file beside %1").arg(target.absoluteFilePath()));
            return;
        }
        struct stat opened {};
        struct stat named {};
        // A descriptor stays usable after its file is unlinked, so holding the lock proves nothing
        // about the name. Only when the descriptor and the name lead to the same inode is the file
        // still in place.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 &&
            ::lstat(name.constData(), &named) == 0 && sameFile(opened, named)) {
            fd_ = fd;
            path_ = path;
            error_.reset();
            return;
        }
        ::close(fd);
    }
    // Reached after three files in a row could not be locked or lost their name. No descriptor is
    // kept, so isValid() is false.
    error_ = posixError(
        EAGAIN, QStringLiteral("Could not keep a working file beside %1").arg(target.absoluteFilePath()));
}

HiddenTemporary::~HiddenTemporary() {
    if (fd_ < 0)
        return;
    // Still under its own name: the export did not put it in place, so it goes.
    struct stat opened {};
    // After a rename onto the destination the old name is gone or belongs to another file, and
    // nothing is deleted. The unlink comes before the close, so the file does not appear unlocked
    // in between.
    struct stat named {};
    const QByteArray name = QFile::encodeName(path_);
    if (::fstat(fd_, &opened) == 0 && ::lstat(name.constData(), &named) == 0 && sameFile(opened, named))
        ::unlink(name.constData());
    ::close(fd_);
}

QStringList removeStaleTemporaries(const QString& destination) {
    const QFileInfo target(destination);
    const QString prefix = QStringLiteral(".%1.").arg(target.fileName());
    const QString suffix = QStringLiteral(".partial");
    QStringList removed;
    const QDir folder(target.absolutePath());
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix))
            continue;
        // For destination a.mp4 the prefix has 7 characters and the suffix 8, which leaves the 36
        // of the UUID. In ".a.partial" with prefix ".a." both share a dot, the length is -1 and
        // mid() returns the rest, which the size test refuses.
        const QString uuid = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        // The size test also keeps files of a destination "a.b" out of the cleanup for "a",
        // because "b." would stand before the UUID. QUuid reads lower case too, hence the separate
        // comparison.
        if (uuid.size() != 36 || QUuid::fromString(uuid).isNull() || uuid != uuid.toUpper())
            continue;
        const QString path = folder.filePath(name);
        if (removeFileIfUnlocked(path))
            removed.append(path);
    }
    return removed;
}

FolderExportLock::FolderExportLock(const QString& folder) {
    // The shared lock waits while another export holds the folder exclusively for its cleanup. If
    // the folder cannot be opened, tryExclusive() returns false and share() does nothing.
    fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0)
        ::flock(fd_, LOCK_SH);
}

FolderExportLock::~FolderExportLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FolderExportLock::tryExclusive() {
    // Linux changes the kind of a flock by dropping the old lock first, so a failed attempt can
    // leave no lock at all. Calling share() afterwards takes the shared lock again.
    return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

void FolderExportLock::share() {
    if (fd_ >= 0)
        ::flock(fd_, LOCK_SH);
}

QStringList recoverInterruptedSequence(const QString& folderPath) {
    // Runs before the names are read, so the loop below sees the folder as the swap recovery left
    // it.
    QStringList done = recoverSequenceSwaps(folderPath);
    const QDir folder(folderPath);
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        // Matches names such as ".img_0007.png.1A2B3C4D.partial". The working file of a
        // HiddenTemporary does not match, since 36 characters stand where this pattern wants 8.
        if (framePartialPattern().match(name).hasMatch()) {
            if (isRegularNotLink(path) && ::unlink(QFile::encodeName(path).constData()) == 0)
                done.append(QStringLiteral("Removed %1").arg(path));
            continue;
        }
        const QRegularExpressionMatch aside = asideFolderPattern().match(name);
        if (!aside.hasMatch() || !isDirectoryNotLink(path))
            continue;
        // An export that finished had begun deleting what it replaced: the rest goes too.
        // Otherwise it stopped before the end, and the user's files win over its frames.
        const bool finished = aside.captured(1) == QLatin1String("discarded");
        const QDir kept(path);
        const QStringList files =
            kept.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& file : files) {
            // rename replaces a frame of the same name in one step. If it fails, the file stays
            // where it is and keeps the rmdir below from removing its folder, as does a subfolder,
            // which is not listed here.
            const QByteArray from = QFile::encodeName(kept.filePath(file));
            if (finished) {
                if (::unlink(from.constData()) == 0)
                    done.append(QStringLiteral("Removed %1").arg(kept.filePath(file)));
            } else if (::rename(from.constData(), QFile::encodeName(folder.filePath(file)).constData()) ==
                       0) {
                done.append(QStringLiteral("Restored %1").arg(folder.filePath(file)));
            }
        }
        if (::rmdir(QFile::encodeName(path).constData()) == 0)
            done.append(QStringLiteral("Removed %1").arg(path));
    }
    return done;
}

QString unfinishedExportsFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Tavrello/Unfinished Exports"));
}

UnfinishedExportEntry::UnfinishedExportEntry(const QString& folder, const QString& listing) {
    // On this and the later early returns fd_ stays -1, so the destructor leaves the disk alone.
    if (listing.isEmpty() || !QDir().mkpath(listing))
        return;
    const QString uuid = newUuid();
    // Written and locked under a hidden name, then named: a listing a start can see is whole
    // and locked.
    const QString writing = QDir(listing).filePath(QStringLiteral(".%1.writing").arg(uuid));
    const QString named = QDir(listing).filePath(uuid);
    const int fd =
        ::open(QFile::encodeName(writing).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // The path is stored as absolute because the process that reads it later may have another
    // working directory.
    const QByteArray text = QFile::encodeName(QFileInfo(folder).absoluteFilePath());
    if (::flock(fd, LOCK_EX) != 0 || ::write(fd, text.constData(), size_t(text.size())) != text.size() ||
        ::rename(QFile::encodeName(writing).constData(), QFile::encodeName(named).constData()) != 0) {
        ::unlink(QFile::encodeName(writing).constData());
        ::close(fd);
        return;
    }
    fd_ = fd;
    path_ = named;
}

UnfinishedExportEntry::~UnfinishedExportEntry() {
    if (fd_ < 0)
        return;
    // The unlink happens under the lock, so no start can pick up a listing about to vanish. A kept
    // listing is unlocked by the close and open to the next start.
    if (!keep_)
        ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
}

QStringList recoverUnfinishedExports(const QString& listing) {
    QStringList done;
    const QDir entries(listing);
    for (const QString& name :
         entries.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = entries.filePath(name);
        if (name.startsWith(QLatin1Char('.'))) { // a listing never finished by an export that died
            if (name.endsWith(QLatin1String(".writing")))
                removeFileIfUnlocked(path);
            continue;
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) { // its export is running
            ::close(fd);
            continue;
        }
        QFile file;
        QByteArray text;
        // DontCloseHandle leaves the descriptor open when the QFile closes. Closing it there would
        // release the lock before the folder is dealt with.
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            text = file.read(64 * 1024);
        file.close();
        const QString folder = QFile::decodeName(text);
        // A listing without text, or one whose folder is gone, has nothing to recover and is
        // dropped. If another export holds the folder, settled stays false and the listing waits
        // for a later start.
        bool settled = folder.isEmpty() || !QFileInfo(folder).isDir();
        if (!settled) {
            FolderExportLock lock(folder);
            if (lock.tryExclusive()) {
                done << recoverInterruptedSequence(folder);
                settled = true;
            }
        }
        if (settled)
            ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
    }
    return done;
}

} // namespace tavrello
