#pragma once

#include <QString>
#include <QVariantMap>
#include <mutex>
#include <optional>

namespace tavrello {

// The sign-in service's publishable key, read from the resource "Config.plist" under
// "ClerkPublishableKey". The resource is read once per instance; the process uses the one
// shared instance, so editing the file takes effect at the next start.
class PublishableKeyConfig {
public:
    // The value that the resource template ships with: it means "not configured".
    static constexpr const char* placeholder = "YOUR_CLERK_PUBLISHABLE_KEY_HERE";
    static constexpr const char* keyName = "ClerkPublishableKey";

    // plistPath: where the resource lies (it need not exist).
    explicit PublishableKeyConfig(QString plistPath);

    // The process's configuration: Config.plist in the application's resources folder.
    static PublishableKeyConfig& shared();
    // share/tavrello/ beside the folder of the executable.
    static QString resourcesFolder();

    // The resource's root dictionary; empty when the resource is missing or unusable. The
    // first call reads the file, later calls return the same map.
    const QVariantMap& configDictionary();
    // The key as stored, or none when it is missing, not text, empty or the placeholder.
    std::optional<QString> publishableKeyFromConfig();

    // Parses an XML property list whose root is a dictionary; none when it is not one.
    static std::optional<QVariantMap> parsePlist(const QByteArray& xml);

private:
    QString path_;
    std::once_flag loaded_;
    QVariantMap dictionary_;
};

} // namespace tavrello
