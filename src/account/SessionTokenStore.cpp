/*
 * Keeps the session token between runs, in the desktop keyring or in a private file. The file
 * store does its work at once and answers before it returns. The keyring store puts each load,
 * save and clear into a queue, and each step runs keyring jobs whose answer decides whether the
 * file is used, moved or removed. A step ends by calling the function that starts the next one, so
 * a path that left this out would stall all later calls. Jobs and their time limit need a running
 * event loop on the store's thread.
 */
#include "account/SessionTokenStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavrello {

Q_LOGGING_CATEGORY(lcTokenStore, "com.app.Tavrello.SessionTokenStore")

namespace {

// Mode 0600; write() adds the owner's execute bit for the folder, which makes 0700.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A path that names something other than a regular file or nothing: a symbolic link (even
// one pointing at a regular file), a folder, a pipe, a device.
bool namesSomethingElse(const QString& path) {
    // The link test has to stand by itself: exists() and isFile() look at the link's target, so a
    // link to a regular file would pass as one and a dangling link would look like nothing at all.
    const QFileInfo info(path);
    return info.isSymLink() || (info.exists() && !info.isFile());
}

} // namespace

// --- the private file --------------------------------------------------------------------

FileSessionTokenStore::FileSessionTokenStore(QString path) : path_(std::move(path)) {}

std::optional<QString> FileSessionTokenStore::read() {
    // Opened without following a link and without waiting on a pipe, then checked on the
    // opened file itself: nothing can be swapped in between the check and the read.
    const int fd =
        ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // No file is the normal state before the first save, so it is not worth a warning. A
        // symbolic link fails here because of O_NOFOLLOW.
        if (errno != ENOENT)
            qCWarning(lcTokenStore) << "The session file is not a regular file of its own; it is not read.";
        return std::nullopt;
    }
    struct stat status {};
    // O_NONBLOCK lets a pipe open without a writer, and this check then turns it away, along with
    // folders and devices.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        qCWarning(lcTokenStore) << "The session file is not a regular file of its own; it is not read.";
        return std::nullopt;
    }
    // A token file others can read may have been copied: it is not trusted.
    if ((status.st_mode & 07777 & ~mode_t(0600)) != 0) {
        ::close(fd);
        // The test keeps the mode bits outside 0600. Mode 0644 leaves 0044 and ends up here; 0600
        // and 0400 leave 0 and go on to the read.
        qCWarning(lcTokenStore) << "The stored session is readable by others; it is discarded.";
        remove();
        return std::nullopt;
    }
    QFile file;
    // Once open() succeeds, file owns the descriptor and closes it on every return below. When it
    // fails the descriptor is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // At most 65536 bytes are read. Space around the token is dropped, and a file with nothing
    // else in it counts as holding no token.
    const QString token = QString::fromUtf8(file.read(64 * 1024)).trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

bool FileSessionTokenStore::write(const QString& token) {
    // A link would take the token to wherever it points (the save follows it).
    if (namesSomethingElse(path_)) {
        qCWarning(lcTokenStore)
            << "The session file is not a regular file of its own; the session is not kept.";
        return false;
    }
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // Set at every save, so a folder that existed before with wider permissions is narrowed too.
    QFile::setPermissions(info.absolutePath(), ownerOnly | QFileDevice::ExeOwner);
    // The token goes into a temporary file that commit() renames over the old one. A save that
    // fails on the way leaves the previous token file as it was.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file is the owner's alone before the token is written into it.
    file.setPermissions(ownerOnly);
    // The result needs no check here: QSaveFile remembers a failed write and commit() then returns
    // false.
    file.write(token.toUtf8());
    if (!file.commit()) {
        qCWarning(lcTokenStore) << "The session could not be kept:" << file.errorString();
        return false;
    }
    return true;
}

bool FileSessionTokenStore::remove() {
    // Something that is not the store's own file is left alone: it holds no token of ours.
    if (namesSomethingElse(path_) || !QFileInfo::exists(path_))
        return true;
    if (QFile::remove(path_))
        return true;
    qCWarning(lcTokenStore) << "The session file could not be removed.";
    return false;
}

void FileSessionTokenStore::load(Loaded loaded) {
    // loaded is called without a test, so it must hold a function; the done callbacks of save()
    // and clear() may be empty.
    loaded(read());
}

void FileSessionTokenStore::save(const QString& token, Done done) {
    const bool kept = write(token);
    if (done)
        done(kept);
}

void FileSessionTokenStore::clear(Done done) {
    const bool removed = remove();
    if (done)
        done(removed);
}

// --- the desktop keyring -----------------------------------------------------------------

const QString KeyringSessionTokenStore::key = QStringLiteral("session-token");

// fallback is used without a null check in every load and clear, so it must point to a store.
KeyringSessionTokenStore::KeyringSessionTokenStore(QString service,
                                                   std::shared_ptr<FileSessionTokenStore> fallback,
                                                   int answerTimeoutMs, QObject* parent)
    : QObject(parent), service_(std::move(service)), fallback_(std::move(fallback)),
      answerTimeoutMs_(answerTimeoutMs) {}

// Keyring calls still running finish on their own (QtKeychain deletes its jobs); their
// answers no longer reach anyone.
KeyringSessionTokenStore::~KeyringSessionTokenStore() = default;

KeyringSessionTokenStore::Answer KeyringSessionTokenStore::answerOf(QKeychain::Job* job) {
    switch (job->error()) {
    case QKeychain::NoError:
        return Answer::ok;
    case QKeychain::EntryNotFound:
        return Answer::notFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    // An entry that could not be deleted counts as a refusal, so clear() reports failure for it.
    case QKeychain::CouldNotDeleteEntry:
        qCInfo(lcTokenStore).noquote() << "The desktop keyring refused:" << job->errorString();
        return Answer::refused;
    default:
        // The usual answer where there is no keyring at all: said once, when the file is used.
        qCDebug(lcTokenStore).noquote() << "No desktop keyring answered:" << job->errorString();
        return Answer::none;
    }
}

// Two handlers compete for the one answer: the timer's and the job's. Both hold the same shared
// pending function, and whichever comes first takes it out and leaves it empty, so the other finds
// nothing to call. Both connections have this store as their context and end with it.
void KeyringSessionTokenStore::runJob(QKeychain::Job* job, Answered answered) {
    job->setKey(key);
    // The job deletes itself after it has finished, so its error and text are read inside the
    // finished handler and not kept for later.
    job->setAutoDelete(true);
    // QtKeychain's own fallback would write the token in plain text into the settings.
    job->setInsecureFallback(false);
    auto pending = std::make_shared<Answered>(std::move(answered));
    // The pointer turns null when the timer is deleted, which may happen long before a slow job
    // finishes; the handler below tests it for that reason.
    QPointer<QTimer> timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [pending, timer] {
        timer->deleteLater();
        if (Answered answer = std::exchange(*pending, nullptr)) {
            qCInfo(lcTokenStore) << "The desktop keyring did not answer in time.";
            answer(Answer::none, QString());
        }
    });
    connect(job, &QKeychain::Job::finished, this, [pending, timer](QKeychain::Job* done) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
        Answered answer = std::exchange(*pending, nullptr);
        if (!answer)
            return; // answered as none already
        Answer outcome = answerOf(done);
        QString token;
        // Only a read job carries a token; writes and deletes answer with an empty string. A blank
        // entry becomes notFound, so load() treats it like a missing one and turns to the file.
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done); read && outcome == Answer::ok) {
            token = read->textData().trimmed();
            if (token.isEmpty())
                outcome = Answer::notFound;
        }
        answer(outcome, token);
    });
    // Started ahead of the job, so that a job finishing at once would find the timer running and
    // stop it.
    timer->start(answerTimeoutMs_);
    job->start();
}

void KeyringSessionTokenStore::readKeyring(Answered answered) {
    runJob(new QKeychain::ReadPasswordJob(service_), std::move(answered));
}

void KeyringSessionTokenStore::writeKeyring(const QString& token, Answered answered) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setTextData(token);
    runJob(job, std::move(answered));
}

void KeyringSessionTokenStore::deleteKeyring(Answered answered) {
    runJob(new QKeychain::DeletePasswordJob(service_), std::move(answered));
}

// A call made while the store is idle starts before this returns. With a save under way running_
// is true, so a following clear waits in queue_ until the save calls its next.
void KeyringSessionTokenStore::enqueue(std::function<void(std::function<void()>)> call) {
    queue_.push_back(std::move(call));
    if (!running_)
        runNext();
}

void KeyringSessionTokenStore::runNext() {
    if (queue_.empty()) {
        running_ = false;
        return;
    }
    running_ = true;
    // The step is moved out and removed before it runs, because it may add further steps to the
    // queue from a callback.
    auto call = std::move(queue_.front());
    queue_.pop_front();
    // A user's callback may destroy the store just before next is called; the guarded pointer
    // makes that call do nothing.
    QPointer<KeyringSessionTokenStore> self(this);
    call([self] {
        if (self)
            self->runNext();
    });
}

// Runs inside the step of load(), and therefore has to call its next. The file is removed only
// after the keyring has taken the token, so a failed move leaves it where it was for another try
// at the next load.
void KeyringSessionTokenStore::moveIntoKeyring(const QString& token, std::function<void()> next,
                                               Loaded loaded) {
    writeKeyring(token,
                 [this, token, next, loaded](Answer answer, const QString&) {
                     if (answer == Answer::ok) {
                         fallback_->remove();
                         lastPlace_ = Place::keyring;
                         qCInfo(lcTokenStore)
                             << "The session kept in the private file was moved into the desktop keyring.";
                     } else {
                         lastPlace_ = Place::file;
                     }
                     loaded(token);
                     next();
                 });
}

void KeyringSessionTokenStore::load(Loaded loaded) {
    enqueue([this, loaded](std::function<void()> next) {
        readKeyring([this, loaded, next](Answer answer, const QString& stored) {
            // The file is read whatever the keyring answered. With "A" in the keyring and "B" in
            // the file, B is moved in and returned; with "A" in both, the file is merely removed.
            // If the keyring refuses or stays silent, the file's token is the answer.
            const std::optional<QString> inFile = fallback_->read();
            if (answer == Answer::ok || answer == Answer::notFound) {
                // The file is written only while the keyring is away: its token is the newer.
                if (inFile && (answer == Answer::notFound || *inFile != stored)) {
                    moveIntoKeyring(*inFile, next, loaded);
                    return;
                }
                if (inFile)
                    fallback_->remove();
                lastPlace_ = answer == Answer::ok ? Place::keyring : Place::none;
                loaded(answer == Answer::ok ? std::optional(stored) : std::nullopt);
            } else {
                lastPlace_ = inFile ? Place::file : Place::none;
                loaded(inFile);
            }
            next();
        });
    });
}

void KeyringSessionTokenStore::save(const QString& token, Done done) {
    enqueue([this, token, done](std::function<void()> next) {
        writeKeyring(token, [this, token, done, next](Answer answer, const QString&) {
            bool kept = false;
            if (answer == Answer::ok) {
                // An older token left in the file must not outlive this one.
                fallback_->remove();
                // The place is set before done is called, so a callback that asks lastPlace() sees
                // the result of this save.
                lastPlace_ = Place::keyring;
                kept = true;
            } else if (answer == Answer::refused) {
                lastPlace_ = Place::none;
                qCWarning(lcTokenStore) << "The desktop keyring refused the session; it is not kept.";
            } else {
                kept = fallback_->write(token);
                lastPlace_ = kept ? Place::file : Place::none;
                if (kept && !toldOfFile_)
                    qCInfo(lcTokenStore)
                        << "No desktop keyring answers; the session is kept in a private file.";
                // Stays true after the first token kept in the file, so the notice appears once
                // per store and not at each save.
                toldOfFile_ = toldOfFile_ || kept;
            }
            if (done)
                done(kept);
            next();
        });
    });
}

void KeyringSessionTokenStore::clear(Done done) {
    enqueue([this, done](std::function<void()> next) {
        deleteKeyring([this, done, next](Answer answer, const QString&) {
            // The file goes whatever the keyring answered. A missing keyring entry counts as
            // cleared, but a refusal is reported as failure because the entry may still be there.
            const bool fileGone = fallback_->remove();
            if (answer == Answer::refused)
                qCWarning(lcTokenStore) << "The desktop keyring refused to remove the session.";
            lastPlace_ = Place::none;
            if (done)
                done(fileGone && answer != Answer::refused);
            next();
        });
    });
}

// The keyring entry and the file share the name in key, a static built at program start, so this
// must not be called from another static's initializer. The store has no QObject parent: the
// returned pointer is its sole owner.
std::unique_ptr<SessionTokenStore> makeDefaultSessionTokenStore() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    auto file = std::make_shared<FileSessionTokenStore>(QDir(folder).filePath(KeyringSessionTokenStore::key));
    return std::make_unique<KeyringSessionTokenStore>(QStringLiteral("Tavrello"), std::move(file));
}

} // namespace tavrello
