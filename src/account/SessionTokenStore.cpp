#include "account/SessionTokenStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

namespace tavrello {

Q_LOGGING_CATEGORY(lcTokenStore, "com.app.Tavrello.SessionTokenStore")

namespace {
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

FileSessionTokenStore::FileSessionTokenStore(QString path) : path_(std::move(path)) {}

std::optional<QString> FileSessionTokenStore::load() {
    QFile file(path_);
    if (!file.exists())
        return std::nullopt;
    // A token file others can read may have been copied: it is not trusted.
    if ((file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0) {
        qCWarning(lcTokenStore) << "The stored session is readable by others; it is discarded.";
        clear();
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString token = QString::fromUtf8(file.read(64 * 1024)).trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

bool FileSessionTokenStore::save(const QString& token) {
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QFile::setPermissions(info.absolutePath(), ownerOnly | QFileDevice::ExeOwner);
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file is the owner's alone before the token is written into it.
    file.setPermissions(ownerOnly);
    file.write(token.toUtf8());
    if (!file.commit()) {
        qCWarning(lcTokenStore) << "The session could not be kept:" << file.errorString();
        return false;
    }
    return true;
}

void FileSessionTokenStore::clear() {
    QFile::remove(path_);
}

std::unique_ptr<SessionTokenStore> makeDefaultSessionTokenStore() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return std::make_unique<FileSessionTokenStore>(QDir(folder).filePath(QStringLiteral("session-token")));
}

} // namespace tavrello
