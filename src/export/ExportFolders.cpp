/*
 * Makes missing folders level by level, takes them away again and tests whether a folder accepts
 * new files, with direct POSIX calls whose errno becomes the error code. The list that
 * createFolders fills is the one removeCreatedFolders walks backwards.
 */
#include "ExportFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrello {

AppError posixError(int errorNumber, const QString& what) {
    return AppError{QStringLiteral("POSIX"), errorNumber,
                    QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errorNumber)))};
}

std::optional<AppError> createFolders(const QString& path, QStringList& created) {
    QStringList missing;
    // Climbs from the cleaned absolute path to the first folder that exists. With only /a present,
    // /a/b/c gives the list /a/b, /a/b/c, the order mkdir needs.
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!current.isEmpty() && !QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString& dir : missing) {
        // Another process may make the folder after the check above, so EEXIST is accepted. On
        // failure the levels already made stay in created for the caller to undo.
        if (::mkdir(QFile::encodeName(dir).constData(), 0777) != 0 && errno != EEXIST)
            return posixError(errno, QStringLiteral("Could not create %1").arg(dir));
        created.append(dir);
    }
    return std::nullopt;
}

void removeCreatedFolders(const QStringList& created) {
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        ::rmdir(QFile::encodeName(*it).constData());
}

bool probeFolder(const QString& path, bool* probeRemoved) {
    if (probeRemoved)
        *probeRemoved = false;
    const int unnamed = ::open(QFile::encodeName(path).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (unnamed >= 0) {
        ::close(unnamed);
        if (probeRemoved)
            *probeRemoved = true;
        return true;
    }
    // Refused for want of room or rights: a named file would be refused too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    const QByteArray probe = QFile::encodeName(QDir(path).filePath(QStringLiteral(".test_access")));
    int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // O_EXCL lets the first open succeed only if it made the file, so only a file made here is
    // unlinked below.
    const bool ours = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::open(probe.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    if (ours && ::unlink(probe.constData()) == 0 && probeRemoved)
        *probeRemoved = true;
    return true;
}

} // namespace tavrello
