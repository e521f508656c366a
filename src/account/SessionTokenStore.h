#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace tavrello {

// Where the sign-in service client keeps its client token between runs. The token signs the
// user in: it never reaches a log, a setting or a file others can read.
class SessionTokenStore {
public:
    virtual ~SessionTokenStore() = default;
    virtual std::optional<QString> load() = 0;
    virtual bool save(const QString& token) = 0;
    virtual void clear() = 0;
};

// A file readable and writable by its owner only (0600) in a folder of the owner's (0700).
class FileSessionTokenStore : public SessionTokenStore {
public:
    explicit FileSessionTokenStore(QString path);
    std::optional<QString> load() override;
    bool save(const QString& token) override;
    void clear() override;
    const QString& path() const { return path_; }

private:
    QString path_;
};

// The token file of the application: "session-token" in the application's data folder.
std::unique_ptr<SessionTokenStore> makeDefaultSessionTokenStore();

} // namespace tavrello
