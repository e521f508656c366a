#include "FollowedFile.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrello {

namespace {

bool sameIdentity(const struct stat& info, dev_t device, ino_t inode) {
    return info.st_dev == device && info.st_ino == inode;
}

} // namespace

FollowedFile::~FollowedFile() {
    clear();
}

void FollowedFile::clear() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    path_.clear();
}

void FollowedFile::follow(const QString& path) {
    clear();
    // O_PATH opens nothing of the content: a named pipe never blocks here and no read
    // permission is needed. The descriptor goes on naming the file however it is renamed.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        ::close(descriptor);
        return;
    }
    descriptor_ = descriptor;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    path_ = path;
}

FollowedFile::Whereabouts FollowedFile::whereabouts() const {
    if (descriptor_ < 0)
        return {};
    struct stat info {};
    if (::stat(QFile::encodeName(path_).constData(), &info) == 0 && sameIdentity(info, device_, inode_))
        return {};
    // The kernel names the file a descriptor holds by its current path, with " (deleted)" once
    // its last name is gone.
    const QString link = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor_)).symLinkTarget();
    if (!link.isEmpty() && !link.endsWith(QLatin1String(" (deleted)")) &&
        ::stat(QFile::encodeName(link).constData(), &info) == 0 && sameIdentity(info, device_, inode_))
        return {State::moved, link};
    return {State::gone, {}};
}

} // namespace tavrello
