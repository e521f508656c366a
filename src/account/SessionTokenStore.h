#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace QKeychain {
class Job;
}

namespace tavrello {

// Where the sign-in service client keeps its client token between runs. The token signs the
// user in: it never reaches a log, a setting or a file others can read.
//
// Every call answers once, on the thread that made it, later or before it returns; calls
// take effect in the order they were made (a save followed by a clear leaves nothing).
class SessionTokenStore {
public:
    using Loaded = std::function<void(std::optional<QString> token)>;
    using Done = std::function<void(bool succeeded)>;

    virtual ~SessionTokenStore() = default;
    virtual void load(Loaded loaded) = 0;
    virtual void save(const QString& token, Done done = {}) = 0;
    // Removes the token wherever it is kept.
    virtual void clear(Done done = {}) = 0;
};

// A file readable and writable by its owner only (0600) in a folder of the owner's (0700).
// Only a regular file is read or written: a symbolic link in its place (which would take
// the token to wherever it points) or anything else is refused and left as it is.
class FileSessionTokenStore : public SessionTokenStore {
public:
    explicit FileSessionTokenStore(QString path);

    // The same as load, save and clear, answered at once.
    std::optional<QString> read();
    bool write(const QString& token);
    // True when no token file is left (a refused file counts as none: it holds no token).
    bool remove();

    void load(Loaded loaded) override;
    void save(const QString& token, Done done = {}) override;
    void clear(Done done = {}) override;
    const QString& path() const { return path_; }

private:
    QString path_;
};

// The desktop keyring (the Secret Service of GNOME and others, or KWallet) through QtKeychain,
// under the service name given; the file only while no keyring answers. A token found in the
// file when a keyring answers is moved into it (the file is written only while the keyring is
// away, so it is the newer one), and a token put in the keyring removes the file. A keyring
// that refuses (the user turned down unlocking it) is not gone: the token is then not written
// into the file either. A keyring that has not answered after answerTimeoutMs counts as none.
class KeyringSessionTokenStore : public QObject, public SessionTokenStore {
    Q_OBJECT
public:
    // Where the token was found or put by the last call.
    enum class Place { none, keyring, file };

    KeyringSessionTokenStore(QString service, std::shared_ptr<FileSessionTokenStore> fallback,
                             int answerTimeoutMs = 25000, QObject* parent = nullptr);
    ~KeyringSessionTokenStore() override;

    void load(Loaded loaded) override;
    void save(const QString& token, Done done = {}) override;
    void clear(Done done = {}) override;

    Place lastPlace() const { return lastPlace_; }
    // The key of the entry in the keyring (and the file's name).
    static const QString key;

private:
    enum class Answer { ok, notFound, refused, none };
    using Answered = std::function<void(Answer answer, const QString& token)>;
    // Starts a keyring job and answers once: with its outcome (and for a read the token), or
    // with none when the keyring has not answered in time.
    void runJob(QKeychain::Job* job, Answered answered);
    static Answer answerOf(QKeychain::Job* job);
    // The three keyring calls.
    void readKeyring(Answered answered);
    void writeKeyring(const QString& token, Answered answered);
    void deleteKeyring(Answered answered);
    // Runs the calls one after another: each gets the function that starts the next.
    void enqueue(std::function<void(std::function<void()> next)> call);
    void runNext();
    // A token from the file, put into the keyring; answers the token either way.
    void moveIntoKeyring(const QString& token, std::function<void()> next, Loaded loaded);

    QString service_;
    std::shared_ptr<FileSessionTokenStore> fallback_;
    int answerTimeoutMs_;
    Place lastPlace_ = Place::none;
    bool toldOfFile_ = false;
    std::deque<std::function<void(std::function<void()>)>> queue_;
    bool running_ = false;
};

// The store of the application: the desktop keyring under "Tavrello", else "session-token" in
// the application's data folder.
std::unique_ptr<SessionTokenStore> makeDefaultSessionTokenStore();

} // namespace tavrello
