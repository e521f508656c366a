#include "ProjectFileLock.h"
#include "RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace tavrello {

namespace {

Q_LOGGING_CATEGORY(lcProjectFileLock, "com.app.Tavrello.ProjectFileLock")

// The holds of this process, by lock file: one QLockFile per file, shared by its holders.
QHash<QString, std::weak_ptr<ProjectFileLock>>& holds() {
    static QHash<QString, std::weak_ptr<ProjectFileLock>> all;
    return all;
}

QString locksFolder() {
    // The session's runtime folder; without one (a start outside a desktop session) the user's
    // own data folder, which every instance of the user shares too. A lock left there by the
    // boot before is stale: QLockFile records the boot.
    QString base;
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Tavrello/open-projects");
}

std::unique_ptr<QLockFile> lockFor(const QString& lockPath) {
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    auto lock = std::make_unique<QLockFile>(lockPath);
    // A project stays open for hours: only a holder that is gone makes a lock stale.
    lock->setStaleLockTime(0);
    return lock;
}

QString holderText(const QLockFile& lock) {
    qint64 pid = 0;
    QString host, application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return QStringLiteral("another process");
    return QStringLiteral("%1 (process %2)").arg(application, QString::number(pid));
}

} // namespace

ProjectFileLock::ProjectFileLock(QString file, QString lockPath, std::unique_ptr<QLockFile> lock)
    : file_(std::move(file)), lockPath_(std::move(lockPath)), lock_(std::move(lock)) {}

ProjectFileLock::~ProjectFileLock() {
    lock_->unlock();
    holds().remove(lockPath_);
    qCInfo(lcProjectFileLock).noquote() << QStringLiteral("Let go of ") + file_;
}

QString ProjectFileLock::lockFilePath(const QString& path) {
    const QByteArray key = QCryptographicHash::hash(filePlace(path).toUtf8(), QCryptographicHash::Sha256);
    return locksFolder() + '/' + QString::fromLatin1(key.toHex().left(40)) + QStringLiteral(".lock");
}

ProjectFileLock::Result ProjectFileLock::acquire(const QString& path) {
    const QString lockPath = lockFilePath(path);
    if (std::shared_ptr<ProjectFileLock> shared = holds().value(lockPath).lock())
        return {Outcome::held, shared, {}};
    std::unique_ptr<QLockFile> lock = lockFor(lockPath);
    if (lock->tryLock(0)) {
        std::shared_ptr<ProjectFileLock> held(
            new ProjectFileLock(filePlace(path), lockPath, std::move(lock)));
        holds().insert(lockPath, held);
        qCInfo(lcProjectFileLock).noquote() << QStringLiteral("Holding ") + held->file();
        return {Outcome::held, held, {}};
    }
    if (lock->error() == QLockFile::LockFailedError) {
        const QString detail = QStringLiteral("%1 is held by %2").arg(path, holderText(*lock));
        qCInfo(lcProjectFileLock).noquote() << detail;
        return {Outcome::heldElsewhere, nullptr, detail};
    }
    // Without a lock the file still opens: refusing it would keep the user from their work
    // for a fault of the runtime folder.
    const QString detail = QStringLiteral("no lock could be made at %1").arg(lockPath);
    qCWarning(lcProjectFileLock).noquote() << detail;
    return {Outcome::unavailable, nullptr, detail};
}

bool ProjectFileLock::isHeldElsewhere(const QString& path) {
    const QString lockPath = lockFilePath(path);
    if (!holds().value(lockPath).expired())
        return false;
    std::unique_ptr<QLockFile> probe = lockFor(lockPath);
    if (probe->tryLock(0)) {
        probe->unlock();
        return false;
    }
    return probe->error() == QLockFile::LockFailedError;
}

} // namespace tavrello
