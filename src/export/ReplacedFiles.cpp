/*
 * Sets files aside by renaming them into a folder created on the first move, and records each move
 * as a pair of original and aside path. Both endings work from that list, one renaming back, the
 * other unlinking. Each then clears the list and the folder path, so a later call, the
 * destructor's included, finds nothing left to do.
 */
#include "ReplacedFiles.h"

#include "ExportLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrello {

AppError posixError(int errorNumber, const QString& what) {
    return AppError{QStringLiteral("POSIX"), errorNumber,
                    QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errorNumber)))};
}

ReplacedFiles::ReplacedFiles(QString folder, QString tag)
    : folder_(std::move(folder)), tag_(std::move(tag)) {}

ReplacedFiles::~ReplacedFiles() {
    restore();
}

std::optional<AppError> ReplacedFiles::moveAside(const QString& path) {
    const QByteArray source = QFile::encodeName(path);
    struct stat info {};
    // lstat does not follow links, so a symbolic link is moved as itself, even when its target is
    // gone.
    if (::lstat(source.constData(), &info) != 0)
        return std::nullopt; // nothing there to keep
    if (aside_.isEmpty()) {
        uuid_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString dir = QDir(folder_).filePath(replacedFolderName(tag_, uuid_));
        if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0)
            return posixError(errno,
                              QStringLiteral("Could not set aside the files to replace in %1").arg(folder_));
        aside_ = dir;
    }
    const QString target = QDir(aside_).filePath(QFileInfo(path).fileName());
    if (::rename(source.constData(), QFile::encodeName(target).constData()) != 0)
        return posixError(errno, QStringLiteral("Could not set aside %1").arg(path));
    // Recorded only once the rename succeeded: restore() must not touch a file that never left its
    // place.
    moved_.emplace_back(path, target);
    return std::nullopt;
}

void ReplacedFiles::restore() {
    // rename replaces what now has the original name, so a partly written new file gives way to
    // the older one.
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it)
        ::rename(QFile::encodeName(it->second).constData(), QFile::encodeName(it->first).constData());
    moved_.clear();
    // rmdir removes only an empty folder: a file that could not go back stays in it.
    if (!aside_.isEmpty())
        ::rmdir(QFile::encodeName(aside_).constData());
    aside_.clear();
}

void ReplacedFiles::discard() {
    // Renamed first, in one step: an export killed while deleting leaves a folder that says
    // its files are to go, never one that a later export would put back over finished frames.
    QString folder = aside_;
    if (!aside_.isEmpty()) {
        const QString discarded = QDir(folder_).filePath(discardedFolderName(tag_, uuid_));
        if (::rename(QFile::encodeName(aside_).constData(), QFile::encodeName(discarded).constData()) == 0)
            folder = discarded;
    }
    // The recorded paths may name the folder before its renaming, so only their file names are
    // used.
    for (const auto& [original, aside] : moved_)
        ::unlink(QFile::encodeName(QDir(folder).filePath(QFileInfo(aside).fileName())).constData());
    moved_.clear();
    if (!folder.isEmpty())
        ::rmdir(QFile::encodeName(folder).constData());
    aside_.clear();
}

} // namespace tavrello
