// The session kept in a real desktop keyring: GNOME's keyring daemon (the Secret Service) on
// a private session bus, its keyrings in a throw-away folder. What the store put there is read
// back through the Secret Service's own interface.
#include "FakeAuthServer.h"
#include "account/ClerkClient.h"
#include "account/SessionTokenStore.h"
#include "support/PrivateKeyring.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;
using Place = KeyringSessionTokenStore::Place;

namespace {

// One keyring for the whole executable, on a bus set before anything asks Qt or GLib for the
// session bus (both read its address once).
class KeyringEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        keyring = std::make_unique<PrivateKeyring>();
        ASSERT_TRUE(keyring->isRunning()) << keyring->error().toStdString();
        qputenv("DBUS_SESSION_BUS_ADDRESS", keyring->busAddress().toUtf8());
    }
    void TearDown() override { keyring.reset(); }
    static inline std::unique_ptr<PrivateKeyring> keyring;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new KeyringEnvironment);

// The application's entry: QtKeychain files it under the service ("server") and key ("user").
std::vector<std::string> inKeyring() {
    std::vector<std::string> found;
    for (const QByteArray& secret :
         KeyringEnvironment::keyring->secrets({{QStringLiteral("server"), QStringLiteral("Tavrello")},
                                               {QStringLiteral("user"), QStringLiteral("session-token")}}))
        found.push_back(secret.toStdString());
    return found;
}

struct Stores {
    std::unique_ptr<KeyringSessionTokenStore> make() const {
        return std::make_unique<KeyringSessionTokenStore>(QStringLiteral("Tavrello"), file, 10000);
    }
    QTemporaryDir folder;
    std::shared_ptr<FileSessionTokenStore> file =
        std::make_shared<FileSessionTokenStore>(folder.filePath(QStringLiteral("keep/session-token")));
};

// Each call run to its answer.
std::optional<QString> load(SessionTokenStore& store) {
    std::optional<std::optional<QString>> loaded;
    store.load([&](std::optional<QString> token) { loaded = token; });
    if (!QTest::qWaitFor([&] { return loaded.has_value(); }, 20000)) {
        ADD_FAILURE() << "the store did not answer";
        return std::nullopt;
    }
    return *loaded;
}
std::optional<bool> save(SessionTokenStore& store, const QString& token) {
    std::optional<bool> saved;
    store.save(token, [&](bool ok) { saved = ok; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, 20000)) << "the store did not answer";
    return saved;
}
std::optional<bool> clear(SessionTokenStore& store) {
    std::optional<bool> cleared;
    store.clear([&](bool ok) { cleared = ok; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return cleared.has_value(); }, 20000)) << "the store did not answer";
    return cleared;
}

TEST(KeyringStore, TheSessionIsKeptInTheKeyringAndNeverInTheFile) {
    Stores s;
    auto store = s.make();
    EXPECT_EQ(load(*store), std::nullopt);
    EXPECT_EQ(save(*store, QStringLiteral("client-token-1")), true);
    EXPECT_EQ(store->lastPlace(), Place::keyring);
    EXPECT_EQ(inKeyring(), std::vector<std::string>{"client-token-1"});
    EXPECT_FALSE(QFile::exists(s.file->path()));

    // The next run finds it; a new token takes the old one's place.
    auto nextRun = s.make();
    EXPECT_EQ(load(*nextRun), QStringLiteral("client-token-1"));
    EXPECT_EQ(nextRun->lastPlace(), Place::keyring);
    EXPECT_EQ(save(*nextRun, QStringLiteral("client-token-2")), true);
    EXPECT_EQ(inKeyring(), std::vector<std::string>{"client-token-2"});

    // Calls take effect in order: a save followed at once by a clear leaves nothing.
    nextRun->save(QStringLiteral("client-token-3"));
    EXPECT_EQ(clear(*nextRun), true);
    EXPECT_TRUE(inKeyring().empty());
    EXPECT_EQ(load(*s.make()), std::nullopt);
    EXPECT_FALSE(QFile::exists(s.file->path()));
}

// A run without a keyring left the session in the file; once a keyring answers it moves
// there, over an older token of the keyring's own.
TEST(KeyringStore, ASessionLeftInTheFileMovesIntoTheKeyring) {
    for (const bool olderInKeyring : {false, true}) {
        SCOPED_TRACE(olderInKeyring ? "an older token in the keyring" : "nothing in the keyring");
        Stores s;
        auto store = s.make();
        if (olderInKeyring) {
            ASSERT_EQ(save(*store, QStringLiteral("older")), true);
        }
        ASSERT_TRUE(s.file->write(QStringLiteral("from-the-file")));

        EXPECT_EQ(load(*store), QStringLiteral("from-the-file"));
        EXPECT_EQ(store->lastPlace(), Place::keyring);
        EXPECT_EQ(inKeyring(), std::vector<std::string>{"from-the-file"});
        EXPECT_FALSE(QFile::exists(s.file->path()));
        EXPECT_EQ(clear(*store), true);
    }
}

// The sign-in client over the real keyring: an answer that is no success, or whose body does
// not read, leaves the keyring empty whatever token its headers carry; the successful one
// that follows is kept.
TEST(KeyringStore, OnlyASuccessfulAnswersTokenReachesTheKeyring) {
    Stores s;
    std::shared_ptr<KeyringSessionTokenStore> store = s.make();
    FakeAuthServer server;
    ClerkClient::Options options;
    options.baseUrl = server.baseUrl();
    options.tokenStore = store;
    ClerkClient client(options);
    client.configure(QStringLiteral("pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk"), {});
    const QByteArray good = R"({"response":{"id":"sia_1","status":"complete"},"client":null})";
    const struct {
        const char* name;
        int status;
        QByteArray body;
        const char* token;
    } answers[] = {
        {"a redirect", 302, good, "token-of-a-redirect"},
        {"a server error", 500, R"({"errors":[{"message":"Internal error"}]})", "token-of-an-error"},
        {"a success whose JSON is cut", 200, good.left(good.size() / 2), "token-of-a-cut-answer"},
        {"a success", 200, good, "token-of-a-success"},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        server.script("POST", "/v1/client/sign_ins", {answer.status, answer.body, answer.token});
        std::optional<bool> succeeded;
        client.createSignIn(QStringLiteral("ada@example.com"), QStringLiteral("pw"), std::nullopt,
                            [&](const AuthResult<SignInAttempt>& r) { succeeded = r.ok(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded.has_value(); }, 20000));
        EXPECT_EQ(*succeeded, answer.status == 200 && answer.body == good);
        // The store's calls run in order: once this load answers, any save the answer caused is done.
        load(*store);
        if (*succeeded)
            EXPECT_EQ(inKeyring(), std::vector<std::string>{answer.token});
        else
            EXPECT_TRUE(inKeyring().empty()) << inKeyring().size() << " tokens kept";
    }
    EXPECT_EQ(clear(*store), true);
}

// Last: it stops the keyring. Calls after that find none and use the private file.
TEST(KeyringStore, WhenTheKeyringStopsAnsweringTheFileTakesOver) {
    Stores s;
    auto store = s.make();
    ASSERT_EQ(save(*store, QStringLiteral("before")), true);
    KeyringEnvironment::keyring->stopKeyring();

    EXPECT_EQ(save(*store, QStringLiteral("after")), true);
    EXPECT_EQ(store->lastPlace(), Place::file);
    EXPECT_EQ(s.file->read(), QStringLiteral("after"));
    EXPECT_EQ(load(*store), QStringLiteral("after"));
    EXPECT_EQ(clear(*store), true);
    EXPECT_FALSE(QFile::exists(s.file->path()));
}

} // namespace
