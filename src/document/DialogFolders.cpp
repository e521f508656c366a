/*
 * Remembers one folder per kind of file in QSettings and picks where a dialog opens. Writing and
 * reading meet in settingsKey, so a dialog must use the same kind for both. A remembered folder is
 * tested again at each use; one that is gone is passed over, not erased.
 */
#include "DialogFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tavrello {

namespace {

QString settingsKey(DialogFileKind kind) {
    switch (kind) {
    case DialogFileKind::movie:
        return QStringLiteral("dialogFolders/movie");
    case DialogFileKind::imageSequence:
        return QStringLiteral("dialogFolders/imageSequence");
    case DialogFileKind::sound:
        return QStringLiteral("dialogFolders/sound");
    case DialogFileKind::image:
        return QStringLiteral("dialogFolders/image");
    case DialogFileKind::project:
        // Leaves the switch for the final return, which thus also serves a value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("dialogFolders/project");
}

QString userFolder(DialogFileKind kind) {
    switch (kind) {
    case DialogFileKind::movie:
        return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    case DialogFileKind::imageSequence:
    case DialogFileKind::image:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case DialogFileKind::sound:
        return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    case DialogFileKind::project:
        break;
    }
    return projectsFolderPath();
}

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString projectsFolderPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Tavrello Projects"));
}

QString dialogStartFolder(DialogFileKind kind, const QString& preferred) {
    const QString last = QSettings().value(settingsKey(kind)).toString();
    if (isFolder(last))
        return last;
    if (isFolder(preferred))
        return preferred;
    const QString user = userFolder(kind);
    // The projects folder may not have been created yet; the home folder is then the answer.
    if (isFolder(user))
        return user;
    return QDir::homePath();
}

void rememberDialogFolder(DialogFileKind kind, const QString& chosenPath, bool isFolder) {
    if (chosenPath.isEmpty())
        return;
    // The file /data/Reel/a.mov is kept as /data/Reel, and it need not exist because only the path
    // text is used. The chosen folder /data/Reel/ loses its last slash.
    const QString folder = isFolder ? QDir::cleanPath(chosenPath) : QFileInfo(chosenPath).absolutePath();
    QSettings().setValue(settingsKey(kind), folder);
}

} // namespace tavrello
