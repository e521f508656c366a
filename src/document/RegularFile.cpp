/*
 * Gives paths one resolved name and tells by stat() whether they name regular files. The checks
 * build on one another: the bare reason comes first, the problem text adds the path to it, and the
 * yes-or-no answer is that text being empty.
 */
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace tavrello {

QString filePlace(const QString& path) {
    const QFileInfo info(path);
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    // A file not made yet has no canonical path: with /a linking to /b, a new /a/x becomes /b/x.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

QString regularFileReason(const QString& path) {
    if (path.isEmpty())
        return QStringLiteral("No file given");
    struct stat status {};
    // stat() reads the directory entry only: it follows links but never opens the file.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("No such file");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("Not a regular file");
    return {};
}

QString regularFileProblem(const QString& path) {
    const QString reason = regularFileReason(path);
    // An empty path has nothing to append, so its reason stands alone.
    return reason.isEmpty() || path.isEmpty() ? reason : reason + QStringLiteral(": ") + path;
}

bool isRegularFile(const QString& path) {
    return regularFileProblem(path).isEmpty();
}

} // namespace tavrello
