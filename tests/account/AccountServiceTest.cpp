// Every account flow over HTTP against a scripted service on 127.0.0.1: what is sent (form
// fields, the client token, the native flag), what the manager shows for each answer, and
// how the session is kept between runs.
#include "AccountSecrets.h"
#include "FakeAuthServer.h"
#include "account/AuthControls.h"
#include "account/AuthenticationManager.h"
#include "account/ClerkClient.h"
#include "account/SessionTokenStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <iostream>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Each test builds a fixture that joins the real manager, HTTP client and token stores to a local
// scripted server. It scripts the answers first, then calls the manager, spins the Qt event loop
// until the completion arrives, and checks both the manager's state and the requests the server
// recorded. A few tests drive the client or a token store without the manager. Scripts have to be
// in place before the call that needs them, and most flows start by bringing the service online
// without a session.
const QByteArray noClient = R"({"response":null,"client":null})";

// A null pointer becomes a JSON null, while a given name is put in quotes without any escaping.
// The primary identifier matches the one address in the list, so the user has a primary email.
QByteArray userJson(const char* first, const char* last) {
    return QByteArray(R"({"id":"user_1","first_name":)") + (first ? '"' + QByteArray(first) + '"' : "null") +
           R"(,"last_name":)" + (last ? '"' + QByteArray(last) + '"' : "null") +
           R"(,"primary_email_address_id":"idn_1","email_addresses":[{"id":"idn_1","email_address":"ada@example.com"}]})";
}

// A client record with one active session of the user, and the given pending attempts.
QByteArray signedInClient(const QByteArray& user = userJson("Ada", "Lovelace")) {
    // The last active session names the single session in the list, and that session carries the
    // user. A sign-in is complete for the manager when an answer holds this record.
    return R"({"id":"client_1","sign_in":null,"sign_up":null,"last_active_session_id":"sess_1","sessions":[{"id":"sess_1","status":"active","user":)" +
           user + "}]}";
}

// Both arguments are pasted in as raw JSON, so "null" or a deliberately malformed text can be
// passed too.
QByteArray answer(const QByteArray& response, const QByteArray& client) {
    return R"({"response":)" + response + R"(,"client":)" + client + "}";
}

// One complete account stack with its own folder and server, so no token, script or error message
// passes from one test to another. The callback that makes the client captures this object's
// address, so the fixture has to stay where it was built.
struct Service {
    // By default the request limit is longer than the set-up limit, so a service that stays silent
    // during set-up runs into the set-up limit first. Tests shorten one of the two to choose which
    // one is hit.
    explicit Service(int requestTimeoutMs = 15000, int setUpTimeoutMs = 5000) {
        // The "keep" folder does not exist yet; writing a token has to create it.
        file = std::make_shared<FileSessionTokenStore>(folder.filePath(QStringLiteral("keep/session-token")));
        // The application's own store. No session bus here, so no keyring answers: the token
        // goes to the private file.
        store = std::make_shared<KeyringSessionTokenStore>(QStringLiteral("Tavrello"), file, 5000);
        AuthenticationManager::Services services;
        services.publishableKey = [] {
            return std::optional<QString>(QStringLiteral("pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk"));
        };
        // The address is looked up when the manager asks for its client, not when the fixture is
        // built. That is why a test can still set baseUrl after constructing the fixture.
        services.makeClient = [this, requestTimeoutMs]() -> std::unique_ptr<AuthClient> {
            ClerkClient::Options options;
            options.baseUrl = baseUrl ? *baseUrl : server.baseUrl();
            options.tokenStore = store;
            options.requestTimeoutMs = requestTimeoutMs;
            return std::make_unique<ClerkClient>(options);
        };
        services.initializationTimeoutMs = setUpTimeoutMs;
        services.bundleIdentifier = QStringLiteral("com.app.Tavrello");
        manager = std::make_unique<AuthenticationManager>(services);
    }

    // Sets the service up (its client answers "no session") and waits for it.
    bool online() {
        // The answer has to be scripted before the set-up starts, because the set-up sends this
        // request.
        server.script("GET", "/v1/client", {200, noClient, {}});
        manager->initializeAuthentication();
        // The end of loading alone does not mean success, since a failed set-up also stops loading
        // and leaves the manager offline. Availability is therefore checked as well.
        return QTest::qWaitFor([&] { return !manager->isLoading(); }) && manager->isAuthenticationAvailable();
    }

    // Runs one operation to its end; returns what its completion reported.
    template <class Call> std::optional<bool> run(Call call) {
        // Stays empty until the completion is called, which keeps an operation that never ended
        // apart from one that reported failure. A caller expecting true or false fails on the
        // empty value.
        std::optional<bool> result;
        call([&](bool succeeded) { result = succeeded; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            return std::nullopt;
        return result;
    }

    // Members are destroyed in reverse order: the manager goes first, while the stores and the
    // server its client uses still exist, and the folder is removed last.
    QTemporaryDir folder;
    FakeAuthServer server;
    // Empty means the fixture's own server; a value sends the client elsewhere.
    std::optional<QUrl> baseUrl;
    std::shared_ptr<FileSessionTokenStore> file;
    std::shared_ptr<KeyringSessionTokenStore> store;
    std::unique_ptr<AuthenticationManager> manager;
};

TEST(AccountService, SignInByPasswordKeepsTheSessionPrivatelyAndSignOutEndsIt) {
    Service s;
    ASSERT_TRUE(s.online());
    EXPECT_FALSE(s.manager->isAuthenticated());
    EXPECT_FALSE(s.manager->isOfflineMode());

    // The third value of a scripted reply is the client token that the answer carries in its
    // headers, apart from the JSON body.
    s.server.script(
        "POST", "/v1/client/sign_ins",
        {200, answer(R"({"id":"sia_1","status":"complete"})", signedInClient()), secrets::clientToken});
    EXPECT_EQ(s.run([&](auto done) { s.manager->signIn("ada@example.com", secrets::password, done); }), true);
    EXPECT_TRUE(s.manager->isAuthenticated());
    ASSERT_TRUE(s.manager->user());
    EXPECT_EQ(s.manager->user()->firstName, QStringLiteral("Ada"));
    EXPECT_EQ(s.manager->errorMessage(), std::nullopt);

    // Gives a null pointer when no such request was recorded, so it is checked before use. Other
    // tests use that null to show that a request was not sent.
    const RecordedRequest* signIn = s.server.last("POST", "/v1/client/sign_ins");
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->query.queryItemValue("_is_native"), "1");
    EXPECT_EQ(signIn->headers.value("content-type"), "application/x-www-form-urlencoded");
    // The password's "&", "+", "=" and space survive the form encoding.
    EXPECT_EQ(signIn->form().value("password"), QString::fromLatin1(secrets::password));
    EXPECT_EQ(signIn->form().value("identifier"), "ada@example.com");
    EXPECT_EQ(signIn->form().value("strategy"), "password");

    // The client token is kept in a file of the owner's alone, and sent with the next call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(s.file->path()); }));
    // The wait before this is needed because the sign-in may report its end before the store has
    // written the file.
    QFile token(s.file->path());
    ASSERT_TRUE(token.exists());
    // The mask picks out the four group and other permissions, and a result of zero means none of
    // them is set.
    EXPECT_EQ(token.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              0);
    ASSERT_TRUE(token.open(QIODevice::ReadOnly));
    EXPECT_EQ(token.readAll(), QByteArray(secrets::clientToken));

    // The answer lists no sessions and brings no new token.
    s.server.script(
        "DELETE", "/v1/client/sessions",
        {200, answer(R"({"id":"client_1","sign_in":null,"sign_up":null,"sessions":[]})", "null"), {}});
    EXPECT_EQ(s.run([&](auto done) { s.manager->signOut(done); }), true);
    EXPECT_FALSE(s.manager->isAuthenticated());
    EXPECT_FALSE(s.manager->user());
    // The header holds the bare token with no scheme such as "Bearer" before it, and the
    // comparison is with the whole value.
    EXPECT_EQ(s.server.last("DELETE", "/v1/client/sessions")->headers.value("authorization"),
              QByteArray(secrets::clientToken));
    // Nothing of the session is kept after it: the store is empty, the file gone.
    std::optional<std::optional<QString>> kept;
    // The outer optional tells whether the store has answered, the inner one whether it had a
    // token. With a single optional, "no token" would look like "no answer yet".
    s.store->load([&](std::optional<QString> stored) { kept = stored; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.has_value(); }));
    EXPECT_EQ(*kept, std::nullopt);
    EXPECT_FALSE(QFile::exists(s.file->path()));
}

TEST(AccountService, AStoredSessionSignsInAtTheNextStart) {
    Service s;
    // The token is put into the file directly, as an earlier run would have left it. It has to be
    // there before the set-up, which loads it for its first request.
    ASSERT_TRUE(s.file->write(QString::fromLatin1(secrets::clientToken)));
    // Here the client record is the response itself and the "client" field is null, the other way
    // round from the answers to sign-in attempts.
    s.server.script("GET", "/v1/client", {200, answer(signedInClient(), "null"), {}});
    s.manager->initializeAuthentication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.manager->isLoading(); }));
    EXPECT_TRUE(s.manager->isAuthenticated());
    EXPECT_EQ(s.server.last("GET", "/v1/client")->headers.value("authorization"),
              QByteArray(secrets::clientToken));
}

TEST(AccountService, RefusalsShowTheServicesOwnMessage) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString shown;
    };
    // The rows go down the order of preference: the long message, then the short one, then a
    // general text with the HTTP status when the body cannot be read as JSON.
    const Case cases[] = {
        {"wrong password: the long message", 422,
         R"({"errors":[{"message":"is incorrect","long_message":"Password is incorrect. Try again, or use another method.","code":"form_password_incorrect"}]})",
         "Password is incorrect. Try again, or use another method."},
        {"422 with a short message only", 422,
         R"({"errors":[{"message":"Identifier is invalid.","code":"form_param_format_invalid"}]})",
         "Identifier is invalid."},
        {"an answer that is no JSON", 502, "<html>bad gateway</html>",
         "The sign-in service could not complete the request (HTTP 502)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, so an error message left by one case cannot satisfy the
        // next.
        Service s;
        ASSERT_TRUE(s.online());
        s.server.script("POST", "/v1/client/sign_ins", {c.status, c.body, {}});
        EXPECT_EQ(s.run([&](auto done) { s.manager->signIn("ada@example.com", secrets::password, done); }),
                  false);
        EXPECT_EQ(s.manager->errorMessage(), c.shown);
        EXPECT_FALSE(s.manager->isAuthenticated());
        EXPECT_FALSE(s.manager->isLoading());
    }
}

// An answer that is no success, or whose body does not read, carries a client token in its
// headers: it is not taken, not sent with the next call, and nothing reaches the keyring or
// the private file.
TEST(AccountService, OnlyASuccessfulWellFormedAnswerSetsTheClientToken) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString shown;
    };
    const QString unreadable = "The sign-in service sent an answer that could not be read.";
    // With status 200 this body would sign the user in. In the redirect row the status alone makes
    // the difference, and in the cut row the missing half.
    const QByteArray complete = answer(R"({"id":"sia_1","status":"complete"})", signedInClient());
    const Case cases[] = {
        {"a redirect", 302, complete, unreadable},
        {"a server error", 500, R"({"errors":[{"message":"Internal error"}]})", "Internal error"},
        {"a success whose JSON is cut", 200, complete.left(complete.size() / 2), unreadable},
        {"a success that is no JSON object", 200, "[1,2,3]", unreadable},
        {"a success whose attempt has no identifier", 200,
         answer(R"({"status":"complete"})", signedInClient()), unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Service s;
        ASSERT_TRUE(s.online());
        // Every row carries the token, so its absence afterwards comes from the client's decision
        // and not from the script.
        s.server.script("POST", "/v1/client/sign_ins", {c.status, c.body, secrets::clientToken});
        EXPECT_EQ(s.run([&](auto done) { s.manager->signIn("ada@example.com", secrets::password, done); }),
                  false);
        EXPECT_EQ(s.manager->errorMessage(), c.shown);
        EXPECT_FALSE(s.manager->isAuthenticated());

        std::optional<std::optional<QString>> kept;
        // The store answers in the order it was asked, so a save started by the refused answer
        // would be finished before this load and would show up in it.
        s.store->load([&](std::optional<QString> stored) { kept = stored; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return kept.has_value(); }));
        EXPECT_FALSE(kept->has_value()) << "a token was kept"; // never print the token
        EXPECT_FALSE(QFile::exists(s.file->path()));

        // An empty store does not prove that the client forgot the token, as it could still hold
        // it in memory. Another request from the same client shows what it would send.
        s.server.script("GET", "/v1/client", {200, noClient, {}});
        std::optional<bool> loaded;
        s.manager->clerk()->load([&](const AuthResult<AuthDone>& r) { loaded = r.ok(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }));
        EXPECT_FALSE(s.server.last("GET", "/v1/client")->headers.contains("authorization"));
    }
}

// A body far larger than any answer of the service is cut off as soon as it shows, whether
// its length is announced or it just keeps coming; the sign-in ends at once with a short
// message, long before the request's time-out.
TEST(AccountService, AHugeAnswerIsAbortedAfterABoundedRead) {
    // 256 shifted by 20 bits is 268,435,456 bytes, or 256 MiB. The multiplication is done in 64
    // bits by starting from qint64.
    const qint64 huge = qint64(256) << 20;
    const struct Case {
        const char* name;
        bool announceLength;
    } cases[] = {{"with its length announced", true}, {"sent until the connection closes", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request limit of 60 seconds is longer than the 10 seconds run() waits. If only the
        // time-out ended the request, run() would return an empty value and the comparison with
        // false would fail.
        Service s(60000);
        ASSERT_TRUE(s.online());
        ScriptedReply reply{200, {}, secrets::clientToken};
        reply.streamedBytes = huge;
        // With the length announced the client can refuse from the headers; without it, it has to
        // count what arrives. The two rows cover both ways.
        reply.announceLength = c.announceLength;
        s.server.script("POST", "/v1/client/sign_ins", reply);
        EXPECT_EQ(s.run([&](auto done) { s.manager->signIn("ada@example.com", secrets::password, done); }),
                  false);
        ASSERT_TRUE(s.manager->errorMessage());
        EXPECT_EQ(*s.manager->errorMessage(),
                  "The sign-in service sent an answer far larger than expected, so it was not read.");
        EXPECT_FALSE(s.manager->isAuthenticated());
        // The server notices the closed connection later than the client reports its failure, so
        // its byte count is final only after this wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.server.streamCutOff(); }));
        // What the client took is its limit and what the two sides' socket buffers hold.
        EXPECT_LT(s.server.streamedBytesTaken(), ClerkClient::Options{}.maxAnswerBytes + (qint64(8) << 20))
            << s.server.streamedBytesTaken();
        std::cout << "[ figure ] " << c.name << ": " << s.server.streamedBytesTaken() << " bytes taken of "
                  << huge << "\n";
        EXPECT_FALSE(QFile::exists(s.file->path()));
    }
}

// A service message of any length is shown cut to a few lines.
TEST(AccountService, ALongServiceMessageIsShownCutShort) {
    Service s;
    ASSERT_TRUE(s.online());
    // 614,400 characters: far more than may be shown, yet still within what the client reads,
    // since the message itself and not the "far larger than expected" text has to appear.
    const QByteArray longMessage = QByteArray(600 * 1024, 'x');
    s.server.script("POST", "/v1/client/sign_ins",
                    {422, R"({"errors":[{"long_message":")" + longMessage + R"("}]})", {}});
    EXPECT_EQ(s.run([&](auto done) { s.manager->signIn("ada@example.com", secrets::password, done); }),
              false);
    ASSERT_TRUE(s.manager->errorMessage());
    // The ellipsis U+2026 checked below is counted in this size, so the message itself keeps one
    // character less than the maximum.
    EXPECT_EQ(s.manager->errorMessage()->size(), AuthenticationManager::maxErrorMessageLength);
    EXPECT_TRUE(s.manager->errorMessage()->startsWith("xxxx"));
    EXPECT_TRUE(s.manager->errorMessage()->endsWith(QChar(0x2026)));
}

TEST(AccountService, RefusedConnectionAtSetUpGoesOfflineAndInAnOperationSaysSo) {
    // Port 0 lets the system choose a free port. Once the listener is closed nothing answers
    // there, and a connection is refused at once instead of timing out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();

    Service atSetUp;
    // Has to be set before the set-up starts, because the client is made with the address it finds
    // then.
    atSetUp.baseUrl = nowhere;
    atSetUp.manager->initializeAuthentication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return atSetUp.manager->isOfflineMode(); }, 5000));
    EXPECT_FALSE(atSetUp.manager->isAuthenticationAvailable());
    EXPECT_FALSE(atSetUp.manager->isLoading());
    EXPECT_EQ(atSetUp.manager->errorMessage(), AuthenticationManager::offlineText);

    // A client without the manager and without a token store, so the kind of error can be checked
    // before it is turned into text. The values fill Options by position: address, request limit,
    // store.
    ClerkClient client({nowhere, 15000, {}});
    client.configure("pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk", {});
    std::optional<AuthError> error;
    client.createSignIn("ada@example.com", QString::fromLatin1(secrets::password), std::nullopt,
                        [&](const AuthResult<SignInAttempt>& r) { error = r.error(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return error.has_value(); }));
    EXPECT_EQ(error->kind, AuthError::Kind::cannotConnect);
    EXPECT_EQ(AuthenticationManager::authenticationErrorMessage(*error),
              "Cannot connect to authentication service. Please try again later.");
}

// Qt's answer for a host name that cannot be looked up, as on a computer without a network.
TEST(AccountService, AHostThatCannotBeFoundSaysTheComputerIsOffline) {
    // The top-level domain "invalid" is reserved and does not resolve, so the look-up fails with
    // or without a network.
    ClerkClient client({QUrl(QStringLiteral("http://tavrello-sign-in.invalid")), 15000, {}});
    client.configure("pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk", {});
    std::optional<AuthError> error;
    client.createSignIn("ada@example.com", QString::fromLatin1(secrets::password), std::nullopt,
                        [&](const AuthResult<SignInAttempt>& r) { error = r.error(); });
    // A name look-up can take the system's resolver several seconds before it gives up, so the
    // wait is longer than elsewhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return error.has_value(); }, 20000));
    EXPECT_EQ(error->kind, AuthError::Kind::notConnected) << error->description.toStdString();
    EXPECT_EQ(AuthenticationManager::authenticationErrorMessage(*error),
              "No internet connection. Please check your network and try again.");
}

// A network blip at the first "Sign in" is not final: the next press sets the service up again.
TEST(AccountService, SignInAfterAFailedSetUpSetsTheServiceUpAgain) {
    Service s;
    s.server.setDropping(true);
    QWidget window;
    // The window owns the controls. It is declared after the fixture and so destroyed before it,
    // while the manager the controls refer to is still alive.
    auto* controls = new AuthControls(*s.manager, &window);
    window.show();
    QTest::mouseClick(controls->signInButton(), Qt::LeftButton);
    // Offline mode is awaited together with the end of loading, so that the second press does not
    // fall into a set-up still under way.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return s.manager->isOfflineMode() && !s.manager->isLoading(); }, 10000));
    EXPECT_FALSE(s.manager->isAuthenticationAvailable());
    EXPECT_EQ(s.manager->errorMessage(), AuthenticationManager::offlineText);
    ASSERT_TRUE(controls->presentedSheet());
    // The sheet opens even though the set-up failed. It is closed here so that the next click
    // starts from the same state as the first.
    controls->presentedSheet()->reject();

    s.server.setDropping(false);
    s.server.script("GET", "/v1/client", {200, noClient, {}});
    // Taken just before the second press: one request more afterwards shows that the press set the
    // service up once, without repeats.
    const qsizetype asked = s.server.requests().size();
    QTest::mouseClick(controls->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return s.manager->isAuthenticationAvailable() && !s.manager->isLoading(); }, 10000));
    EXPECT_FALSE(s.manager->isOfflineMode());
    EXPECT_EQ(s.manager->errorMessage(), std::nullopt);
    EXPECT_EQ(s.server.requests().size(), asked + 1);
    EXPECT_EQ(s.server.requests().last().path, "/v1/client");

    // The service is usable: the sign-in goes through.
    s.server.script(
        "POST", "/v1/client/sign_ins",
        {200, answer(R"({"id":"sia_1","status":"complete"})", signedInClient()), secrets::clientToken});
    EXPECT_EQ(s.run([&](auto done) { s.manager->signIn("ada@example.com", secrets::password, done); }), true);
    EXPECT_TRUE(s.manager->isAuthenticated());
}

TEST(AccountService, ASilentServiceHitsTheSetUpTimeOutAndTheRequestTimeOut) {
    // The set-up limit of 300 ms is far below the request limit of 15 seconds, so the set-up limit
    // is the one that ends the wait.
    Service atSetUp(15000, 300);
    atSetUp.server.setSilent(true);
    atSetUp.manager->initializeAuthentication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return atSetUp.manager->isOfflineMode(); }, 5000));
    EXPECT_FALSE(atSetUp.manager->isAuthenticationAvailable());
    EXPECT_EQ(atSetUp.manager->errorMessage(), AuthenticationManager::offlineText);

    // Now the request limit is the short one. The service has to come online first and fall silent
    // afterwards, or this would be a second failure at set-up.
    Service inOperation(300);
    ASSERT_TRUE(inOperation.online());
    inOperation.server.setSilent(true);
    EXPECT_EQ(inOperation.run([&](auto done) {
        inOperation.manager->signIn("ada@example.com", secrets::password, done);
    }),
              false);
    EXPECT_EQ(inOperation.manager->errorMessage(), "Request timed out. Please try again.");
    EXPECT_FALSE(inOperation.manager->isLoading());
}

TEST(AccountService, SignUpSendsTheNamesAndVerifiesTheEmailedCode) {
    Service s;
    ASSERT_TRUE(s.online());
    // The email address still listed as unverified is what leads the manager to ask for a code.
    const QByteArray pending =
        R"({"id":"sua_1","status":"missing_requirements","unverified_fields":["email_address"]})";
    const QByteArray clientWithSignUp =
        R"({"id":"client_1","sign_in":null,"sign_up":)" + pending + R"(,"sessions":[]})";
    s.server.script("POST", "/v1/client/sign_ups",
                    {200, answer(pending, clientWithSignUp), secrets::clientToken});
    // Signing up makes three requests in a row: create, add the names, send the code. All three
    // answers are scripted in advance because a single call to signUp() runs through them.
    s.server.script("PATCH", "/v1/client/sign_ups/sua_1", {200, answer(pending, clientWithSignUp), {}});
    s.server.script("POST", "/v1/client/sign_ups/sua_1/prepare_verification",
                    {200, answer(pending, clientWithSignUp), {}});
    // Success here means that the code is on its way. The session begins only with
    // verifySignUpCode(), so the manager is still signed out below.
    EXPECT_EQ(s.run([&](auto done) {
        s.manager->signUp("ada@example.com", secrets::password, "Ada", "Lovelace", done);
    }),
              true);
    EXPECT_FALSE(s.manager->isAuthenticated());
    EXPECT_EQ(s.manager->errorMessage(), std::nullopt);
    const RecordedRequest* created = s.server.last("POST", "/v1/client/sign_ups");
    EXPECT_EQ(created->form().value("email_address"), "ada@example.com");
    // The names are not part of the first request; they follow in the PATCH checked next.
    EXPECT_FALSE(created->form().contains("first_name"));
    const RecordedRequest* names = s.server.last("PATCH", "/v1/client/sign_ups/sua_1");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->form().value("first_name"), "Ada");
    EXPECT_EQ(names->form().value("last_name"), "Lovelace");
    EXPECT_EQ(
        s.server.last("POST", "/v1/client/sign_ups/sua_1/prepare_verification")->form().value("strategy"),
        "email_code");

    // The path contains the identifier from the sign-up answer, so the manager has to remember the
    // pending attempt between the two calls.
    s.server.script(
        "POST", "/v1/client/sign_ups/sua_1/attempt_verification",
        {200, answer(R"({"id":"sua_1","status":"complete","unverified_fields":[]})", signedInClient()), {}});
    EXPECT_EQ(s.run([&](auto done) { s.manager->verifySignUpCode("424242", done); }), true);
    EXPECT_TRUE(s.manager->isAuthenticated());
    EXPECT_EQ(s.server.last("POST", "/v1/client/sign_ups/sua_1/attempt_verification")->form().value("code"),
              "424242");
}

TEST(AccountService, ASignUpThatNeedsMoreStepsSaysSo) {
    Service s;
    ASSERT_TRUE(s.online());
    // Requirements are missing but no field is waiting for verification, so a code would not
    // complete this sign-up. The call reports failure with a message instead of asking for one.
    s.server.script(
        "POST", "/v1/client/sign_ups",
        {200,
         answer(R"({"id":"sua_2","status":"missing_requirements","unverified_fields":[]})", "null"),
         {}});
    EXPECT_EQ(s.run([&](auto done) {
        s.manager->signUp("ada@example.com", secrets::password, "Ada", std::nullopt, done);
    }),
              false);
    EXPECT_TRUE(s.manager->errorMessage().has_value());
    EXPECT_TRUE(s.manager->errorMessage()->startsWith("Sign up incomplete"));
    // With the last name absent the PATCH is left out altogether, which is why no answer is
    // scripted for it.
    EXPECT_FALSE(s.server.last("PATCH", "/v1/client/sign_ups/sua_2")) << "one name alone is not sent";
}

TEST(AccountService, PasswordResetByEmailedCode) {
    Service s;
    ASSERT_TRUE(s.online());
    // The identifier sia_7 returns in the paths of the two requests that finish the reset.
    const QByteArray attempt = R"({"id":"sia_7","status":"needs_first_factor"})";
    const QByteArray clientWithSignIn =
        R"({"id":"client_1","sign_in":)" + attempt + R"(,"sign_up":null,"sessions":[]})";
    s.server.script("POST", "/v1/client/sign_ins",
                    {200, answer(attempt, clientWithSignIn), secrets::clientToken});
    EXPECT_EQ(s.run([&](auto done) { s.manager->sendPasswordResetCode("ada@example.com", done); }), true);
    EXPECT_EQ(s.server.last("POST", "/v1/client/sign_ins")->form().value("strategy"),
              "reset_password_email_code");
    // At this point the user has no usable password, so the request may carry only the address and
    // the strategy.
    EXPECT_FALSE(s.server.last("POST", "/v1/client/sign_ins")->form().contains("password"));

    // One call to resetPassword() makes both requests: the code moves the attempt to
    // needs_new_password, and only then is the new password sent. Both answers have to be ready
    // beforehand.
    s.server.script("POST", "/v1/client/sign_ins/sia_7/attempt_first_factor",
                    {200, answer(R"({"id":"sia_7","status":"needs_new_password"})", clientWithSignIn), {}});
    s.server.script("POST", "/v1/client/sign_ins/sia_7/reset_password",
                    {200, answer(R"({"id":"sia_7","status":"complete"})", signedInClient()), {}});
    EXPECT_EQ(s.run([&](auto done) { s.manager->resetPassword("123456", secrets::newPassword, done); }),
              true);
    EXPECT_TRUE(s.manager->isAuthenticated());
    EXPECT_EQ(s.server.last("POST", "/v1/client/sign_ins/sia_7/attempt_first_factor")->form().value("code"),
              "123456");
    const RecordedRequest* reset = s.server.last("POST", "/v1/client/sign_ins/sia_7/reset_password");
    EXPECT_EQ(reset->form().value("password"), QString::fromLatin1(secrets::newPassword));
    // Setting a new password also asks the service to end the user's other sessions.
    EXPECT_EQ(reset->form().value("sign_out_of_other_sessions"), "true");
}

TEST(AccountService, SignInByEmailedCode) {
    Service s;
    ASSERT_TRUE(s.online());
    const QByteArray attempt = R"({"id":"sia_3","status":"needs_first_factor"})";
    s.server.script("POST", "/v1/client/sign_ins",
                    {200, answer(attempt, R"({"id":"c","sign_in":)" + attempt + R"(,"sessions":[]})"), {}});
    EXPECT_EQ(s.run([&](auto done) { s.manager->sendSignInCode("ada@example.com", done); }), true);
    EXPECT_EQ(s.server.last("POST", "/v1/client/sign_ins")->form().value("strategy"), "email_code");
    // A wrong code does not use up the attempt: after this refusal the same sia_3 takes the second
    // code, and no new sign-in is created in between.
    s.server.script(
        "POST", "/v1/client/sign_ins/sia_3/attempt_first_factor",
        {422,
         R"({"errors":[{"message":"Incorrect code","long_message":"Incorrect code","code":"form_code_incorrect"}]})",
         {}});
    EXPECT_EQ(s.run([&](auto done) { s.manager->verifySignInCode("000000", done); }), false);
    EXPECT_EQ(s.manager->errorMessage(), "Incorrect code");
    // Scripting the same method and path again makes this the answer to the next try.
    s.server.script("POST", "/v1/client/sign_ins/sia_3/attempt_first_factor",
                    {200, answer(R"({"id":"sia_3","status":"complete"})", signedInClient()), {}});
    EXPECT_EQ(s.run([&](auto done) { s.manager->verifySignInCode("424242", done); }), true);
    EXPECT_TRUE(s.manager->isAuthenticated());
}

TEST(AccountService, AnAnswerNestedTooDeeplyIsUnreadableAndNothingCrashes) {
    // Qt's JSON parser refuses nesting of 1,024 levels and more ("too deeply nested
    // document") before it builds anything; 50,000 brackets before the next key in 100 KB are
    // an answer that could not be read like any other.
    Service s;
    ASSERT_TRUE(s.online());
    // 50,000 opening and 50,000 closing brackets are balanced, so the text is valid JSON and the
    // depth is the one reason to refuse it.
    const QByteArray deep = QByteArray(50000, '[') + QByteArray(50000, ']');
    // The client half of the answer would sign the user in. The whole answer has to be rejected,
    // not just the part that is nested.
    s.server.script("POST", "/v1/client/sign_ins", {200, answer(deep, signedInClient()), {}});
    EXPECT_EQ(s.run([&](auto done) { s.manager->signIn("ada@example.com", secrets::password, done); }),
              false);
    EXPECT_EQ(s.manager->errorMessage(), "The sign-in service sent an answer that could not be read.");
    EXPECT_FALSE(s.manager->isAuthenticated());
}

TEST(AccountService, ProfileUpdateSendsOnlyTheGivenNamesAndAFailureIsShown) {
    Service s;
    ASSERT_TRUE(s.online());
    s.server.script(
        "POST", "/v1/client/sign_ins",
        {200, answer(R"({"id":"sia_1","status":"complete"})", signedInClient()), secrets::clientToken});
    // Asserted and not just expected, because the steps below read the user, which exists only
    // after a sign-in.
    ASSERT_EQ(s.run([&](auto done) { s.manager->signIn("ada@example.com", secrets::password, done); }), true);

    s.server.script("PATCH", "/v1/me", {200, answer(userJson("Augusta", "Lovelace"), "null"), {}});
    // An absent name means "leave as it is" and is not sent as an empty field, which is checked
    // below.
    EXPECT_EQ(s.run([&](auto done) { s.manager->updateProfile("Augusta", std::nullopt, done); }), true);
    EXPECT_EQ(s.manager->user()->firstName, QStringLiteral("Augusta"));
    const RecordedRequest* update = s.server.last("PATCH", "/v1/me");
    // The identifier comes from the session in the sign-in answer, so the update names the session
    // it acts for.
    EXPECT_EQ(update->query.queryItemValue("_clerk_session_id"), "sess_1");
    EXPECT_EQ(update->form().value("first_name"), "Augusta");
    EXPECT_FALSE(update->form().contains("last_name"));

    s.server.script(
        "PATCH", "/v1/me",
        {422, R"({"errors":[{"message":"too long","long_message":"First name is too long."}]})", {}});
    EXPECT_EQ(s.run([&](auto done) { s.manager->updateProfile(QString(300, 'A'), std::nullopt, done); }),
              false);
    EXPECT_EQ(s.manager->errorMessage(), "First name is too long.");
    // A refused update leaves the user as the last successful answer gave it, not with the name
    // that was tried.
    EXPECT_EQ(s.manager->user()->firstName, QStringLiteral("Augusta"));
}

// Where no keyring answers (no session bus here) the session goes to the private file, and
// clearing the store removes it.
TEST(AccountService, WithoutAKeyringTheSessionIsKeptInThePrivateFile) {
    QTemporaryDir folder;
    // The test keeps its own pointer to the file store, so that it can look behind the keyring
    // store that shares it.
    auto file = std::make_shared<FileSessionTokenStore>(folder.filePath("keep/session-token"));
    KeyringSessionTokenStore store(QStringLiteral("Tavrello"), file, 5000);
    std::optional<bool> saved, cleared;
    std::optional<std::optional<QString>> loaded;
    // Save and load are started one after the other without waiting between them. Only the load is
    // awaited, so the check of the saved flag also shows that requests are answered in order.
    store.save(QString::fromLatin1(secrets::clientToken), [&](bool ok) { saved = ok; });
    store.load([&](std::optional<QString> token) { loaded = token; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 15000));
    EXPECT_EQ(saved, true);
    EXPECT_EQ(*loaded, QString::fromLatin1(secrets::clientToken));
    // Tells where the token last went, so the test does not pass by way of a keyring that happens
    // to answer.
    EXPECT_EQ(store.lastPlace(), KeyringSessionTokenStore::Place::file);
    EXPECT_EQ(file->read(), QString::fromLatin1(secrets::clientToken));

    store.clear([&](bool ok) { cleared = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return cleared.has_value(); }, 15000));
    EXPECT_EQ(cleared, true);
    EXPECT_FALSE(QFile::exists(file->path()));
    // Without this the next wait would end at once on the earlier answer.
    loaded.reset();
    store.load([&](std::optional<QString> token) { loaded = token; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 15000));
    EXPECT_EQ(*loaded, std::nullopt);
}

TEST(AccountService, ATokenFileOthersCanReadOrThatIsALinkIsNotTrusted) {
    QTemporaryDir folder;
    auto store = std::make_shared<FileSessionTokenStore>(folder.filePath("session-token"));
    ASSERT_TRUE(store->write("abc"));
    EXPECT_EQ(store->read(), QStringLiteral("abc"));
    // Read permission for others is added to a file that was readable a moment ago, so the
    // permission alone causes the refusal below.
    QFile::setPermissions(store->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_EQ(store->read(), std::nullopt);
    // Reading such a file also deletes it, which leaves the path free for the link made further
    // down.
    EXPECT_FALSE(QFile::exists(store->path()));

    // A link in the file's place, to a file of the user's: the token is not written into it,
    // its text is not taken for a token, and it stays where it is.
    const QString target = folder.filePath("notes.txt");
    {
        QFile notes(target);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("my notes");
        // The target gets the permissions a token file needs, so that the link itself is the one
        // reason left to refuse it.
        notes.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // The link can be created only because the earlier file is gone: QFile::link() does not
    // replace an existing one.
    ASSERT_TRUE(QFile::link(target, store->path()));
    // Opens the file anew on each call, so both later checks see what is on disk at that time. The
    // fallback text differs from the notes and fails the comparison.
    auto targetText = [&] {
        QFile notes(target);
        return notes.open(QIODevice::ReadOnly) ? notes.readAll() : QByteArray("(unreadable)");
    };
    EXPECT_FALSE(store->write("abc"));
    EXPECT_EQ(targetText(), "my notes");
    EXPECT_EQ(store->read(), std::nullopt);
    // The same refusal one level up: no keyring answers, the file store declines, and the save has
    // to report false instead of passing over the loss.
    KeyringSessionTokenStore keyring(QStringLiteral("Tavrello"), store, 5000);
    std::optional<bool> saved;
    keyring.save("abc", [&](bool ok) { saved = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, 15000));
    EXPECT_EQ(saved, false) << "no keyring, and the file may not be written";
    EXPECT_EQ(targetText(), "my notes");
    // QFileInfo::isSymLink() looks at the link and not at its target, so this shows that the link
    // was neither removed nor replaced by a file.
    EXPECT_TRUE(QFileInfo(store->path()).isSymLink());
}

TEST(AccountService, TheHostComesFromThePublishableKey) {
    struct Case {
        QString key;
        std::optional<QString> url;
    };
    // The part after the prefix is Base64 of the host with a closing "$". A key without that mark,
    // with another prefix, with more than a host name in it or with text that does not decode
    // gives no address.
    const Case cases[] = {
        {"pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk", "https://example.accounts.dev"}, // "example.accounts.dev$"
        {"pk_live_Y2xlcmsuZXhhbXBsZS5jb20k", "https://clerk.example.com"},        // "clerk.example.com$"
        {"pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXY", std::nullopt},                    // no "$"
        {"sk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk", std::nullopt},                   // not a publishable key
        {"pk_test_ZXZpbC5jb20vcGF0aD94PSQ", std::nullopt},                        // "evil.com/path?x=$"
        {"pk_test_!!!", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const std::optional<QUrl> url = ClerkClient::frontendApiUrl(c.key);
        // The address is compared as text, and an absent one stays absent, so a refused key cannot
        // be mistaken for an empty address.
        EXPECT_EQ(url ? std::optional(url->toString()) : std::nullopt, c.url);
    }
}

} // namespace
