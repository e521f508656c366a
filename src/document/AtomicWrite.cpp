#include "AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrello {

namespace {

const QString& workingSuffix() {
    static const QString suffix = QStringLiteral(".saving");
    return suffix;
}

constexpr qsizetype uuidLength = 36;

// ".<name>.": the file name is shortened (never inside a character) so that the working
// file's name fits where the file's own name does.
QString workingPrefix(const QString& fileName) {
    const qsizetype room = NAME_MAX - 2 - uuidLength - workingSuffix().size();
    QString stem = fileName;
    while (!stem.isEmpty() && QFile::encodeName(stem).size() > room) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return QLatin1Char('.') + stem + QLatin1Char('.');
}

bool isWorkingFileName(const QString& name, const QString& prefix) {
    if (name.size() != prefix.size() + uuidLength + workingSuffix().size() || !name.startsWith(prefix) ||
        !name.endsWith(workingSuffix()))
        return false;
    const QString uuid = name.mid(prefix.size(), uuidLength);
    return uuid == uuid.toUpper() && !QUuid::fromString(uuid).isNull();
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The reason of a failed system call; a full disk is named as such rather than by the
// system's terse text alone.
QString reasonText(int error) {
    if (error == ENOSPC)
        return QStringLiteral("the disk is full (%1)").arg(qt_error_string(error));
    if (error == EDQUOT)
        return QStringLiteral("the disk quota is used up (%1)").arg(qt_error_string(error));
    return qt_error_string(error);
}

// The file a write to path replaces: the end of a chain of links, as QSaveFile resolves it.
QString replacedFile(const QString& path) {
    QFileInfo info(path);
    int links = 0;
    while (info.isSymLink() && ++links < 128)
        info.setFile(info.symLinkTarget());
    return links < 128 ? info.absoluteFilePath() : QFileInfo(path).absoluteFilePath();
}

// A working file of its own for one write, created and locked. The lock is what tells a
// later write the leftovers of one that was killed from the file of one still running.
struct WorkingFile {
    QString path;
    QByteArray name;
    int fd = -1;
    int error = 0;

    WorkingFile(const QString& target, mode_t mode) {
        // A starting write may remove an unlocked file between its creation and its lock:
        // then the name is no longer ours, and another is taken.
        for (int attempt = 0; attempt < 3; ++attempt) {
            path = workingFilePath(target, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            name = QFile::encodeName(path);
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0) {
                error = errno;
                return;
            }
            struct stat opened {};
            struct stat named {};
            if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 &&
                ::lstat(name.constData(), &named) == 0 && sameFile(opened, named))
                return;
            ::close(fd);
            fd = -1;
        }
        error = EAGAIN;
    }

    // Closing ends the lock; a file not renamed away goes.
    void discard() {
        if (fd < 0)
            return;
        ::unlink(name.constData());
        ::close(fd);
        fd = -1;
    }

    ~WorkingFile() { discard(); }
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;
};

// Writes all bytes; 0 or the error.
int writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(std::min<qint64>(left, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        data += written;
        left -= written;
    }
    return 0;
}

} // namespace

bool removeFileIfUnlocked(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(name.constData(), &named) == 0 && sameFile(opened, named))
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

QString workingFilePath(const QString& path, const QString& uuid) {
    const QFileInfo info(path);
    return info.absoluteDir().filePath(workingPrefix(info.fileName()) + uuid + workingSuffix());
}

QStringList removeStaleWorkingFiles(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = workingPrefix(info.fileName());
    const QDir folder = info.absoluteDir();
    QStringList removed;
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!isWorkingFileName(name, prefix))
            continue;
        const QString working = folder.filePath(name);
        if (removeFileIfUnlocked(working))
            removed.append(working);
    }
    return removed;
}

std::optional<AppError> writeFileAtomically(const QUrl& url, const QByteArray& bytes, const QString& domain,
                                            int code) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    auto failure = [&](const QString& reason) {
        return AppError{domain, code, QStringLiteral("Could not write \"%1\": %2").arg(path, reason)};
    };
    if (!url.isLocalFile())
        return failure(QStringLiteral("only local files can be written"));

    const QString target = replacedFile(path);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing {};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return failure(QStringLiteral("it is a folder"));
    // A named pipe, device or socket is something else's: the rename would put a file in its
    // place.
    if (exists && !S_ISREG(existing.st_mode))
        return failure(QStringLiteral("it is not a regular file"));
    if (const QString problem = writeProblem(target); !problem.isEmpty())
        return failure(problem);

    // What a killed write left is no use to anyone, and it takes room this write may need.
    removeStaleWorkingFiles(target);

    // Until its permissions are the old file's, nobody else reads the new one.
    WorkingFile working(target, exists ? 0600 : 0666);
    if (working.fd < 0)
        return failure(reasonText(working.error));
    if (exists)
        ::fchmod(working.fd, existing.st_mode & 07777);
    if (const int error = writeAll(working.fd, bytes))
        return failure(reasonText(error));
    // A file system may report a full disk or a lost write only now (NFS, delayed
    // allocation); one that cannot sync says so with EINVAL.
    if (::fsync(working.fd) != 0 && errno != EINVAL)
        return failure(reasonText(errno));
    if (::rename(working.name.constData(), targetName.constData()) != 0)
        return failure(reasonText(errno));
    ::close(working.fd);
    working.fd = -1;
    // The rename itself lasts once the folder is synced too.
    const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

QString writeProblem(const QString& path) {
    const QString target = replacedFile(path);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing {};
    if (::stat(targetName.constData(), &existing) == 0) {
        // Marked read-only by its owner: kept so even where the permissions would let this
        // process write (root), as the file manager shows it.
        if (S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0)
            return QStringLiteral("the file is read-only");
        if (::access(targetName.constData(), W_OK) != 0)
            return QStringLiteral("the file is not writable (%1)").arg(qt_error_string(errno));
    }
    // The new file is written beside the old one and renamed over it: its folder must take
    // a file. A read-only file system refuses even root here.
    const QString folder = QFileInfo(target).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0 && errno != ENOENT) {
        const QString reason = qt_error_string(errno);
        // The message names the path: its folder is named again only when a link leads
        // elsewhere.
        if (folder == QFileInfo(path).absolutePath())
            return QStringLiteral("its folder cannot be written (%1)").arg(reason);
        return QStringLiteral("the folder \"%1\" it links into cannot be written (%2)").arg(folder, reason);
    }
    return {};
}

int renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

} // namespace tavrello
