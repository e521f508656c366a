// The authentication manager's states with a scripted client: the set-up with its failures,
// its time-out and offline use, and the frame and outcomes of the account operations.
#include "account/AuthenticationManager.h"
#include "ScriptedAuthClient.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tavrello;
using tavrello::test::ScriptedClient;

namespace {

// Takes the manager through its set-up and its account operations by answering a scripted client
// by hand. A test starts something on the Fixture's manager, calls the callback the client has
// stored (load_, signIn_, signUp_ or user_) with the answer it wants, and then compares the
// manager's state, the client's recorded calls and the printed lines. The set-up goes on in the
// event loop, so a test waits until the client has its load_ before answering. The log and the
// last outcome are globals: a new Fixture empties the first, record() the second.
QStringList logged;
// Keeps the text alone, whatever its level, and passes nothing on, so messages do not reach the
// earlier handler while a Fixture lives.
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged << message;
}

// Holds one manager that has not been started, with a time-out of 60 ms unless told otherwise.
// Only one should live at a time, since each empties the shared log and replaces the process-wide
// message handler.
struct Fixture {
    explicit Fixture(std::optional<QString> key = QStringLiteral("pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk"),
                     bool clientAvailable = true, int timeoutMs = 60) {
        logged.clear();
        // Installed before the manager is made, so that anything it prints from its construction
        // onwards is caught.
        previous = qInstallMessageHandler(capture);
        AuthenticationManager::Services services;
        services.publishableKey = [key] { return key; };
        services.makeClient = [this, clientAvailable]() -> std::unique_ptr<AuthClient> {
            // Plays a factory that fails; client then stays null as well, so such a test must not
            // use it.
            if (!clientAvailable)
                return nullptr;
            auto c = std::make_unique<ScriptedClient>();
            client = c.get();
            return c;
        };
        services.initializationTimeoutMs = timeoutMs;
        services.bundleIdentifier = "com.app.Tavrello";
        manager = std::make_unique<AuthenticationManager>(services);
    }
    // The body runs before the members are destroyed, so what the manager prints while being
    // destroyed goes to the earlier handler.
    ~Fixture() { qInstallMessageHandler(previous); }

    // Set up and online, nobody signed in.
    void online() {
        manager->initializeAuthentication();
        // A failed ASSERT returns from this helper only; the calling test carries on. The check
        // for client comes first because the pointer is null until the factory has run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return client && client->load_; }));
        client->load_(AuthDone{});
        ASSERT_FALSE(manager->isLoading());
    }
    // Begins with online(), so the whole set-up step runs again for a test that is already online.
    // The user is put on the client afterwards, and the manager learns of it only through
    // refreshUserState().
    void signedIn() {
        online();
        AuthUser user;
        user.id = "user_1";
        user.firstName = "Ada";
        client->user = user;
        manager->refreshUserState();
    }
    // Compares whole messages, not parts of them, so the line has to be given in full.
    bool printed(const QString& line) const { return logged.contains(line); }

    QtMessageHandler previous;
    ScriptedClient* client = nullptr;
    std::unique_ptr<AuthenticationManager> manager;
};

// Whether a set-up's time-out is still waiting to fire (the manager owns its timers).
bool timeOutArmed(const AuthenticationManager& manager) {
    // The search covers timers at any depth below the manager, and any active one counts as armed.
    const QList<QTimer*> timers = manager.findChildren<QTimer*>();
    return std::any_of(timers.begin(), timers.end(), [](const QTimer* t) { return t->isActive(); });
}

// Empty means no answer yet, which differs from an operation that reported false.
std::optional<bool> outcome;
// Clears the previous result as the callback is made, so an old value cannot pass for a new one.
// Ask for a fresh callback for each operation.
AuthenticationManager::Done record() {
    outcome.reset();
    return [](bool succeeded) { outcome = succeeded; };
}

TEST(AuthenticationManagerSetUp, StartsNotStartedAndContactsNothing) {
    Fixture f;
    EXPECT_FALSE(f.manager->isLoading());
    EXPECT_TRUE(f.manager->isAuthenticationAvailable());
    EXPECT_FALSE(f.manager->isOfflineMode());
    EXPECT_FALSE(f.manager->hasServiceClient());
    // With no client there is nobody to read from: the user stays empty, and the call does not
    // cause a client to be made.
    f.manager->refreshUserState();
    EXPECT_FALSE(f.manager->user());
    EXPECT_EQ(f.client, nullptr);
    const AuthClientSettings settings = f.manager->makeClientSettings();
    EXPECT_FALSE(settings.debugMode);
    EXPECT_EQ(settings.storageServiceName, "com.app.Tavrello");
    // Built from the bundle identifier the Fixture sets: "com.app.Tavrello" followed by
    // "://callback", with the identifier itself as the scheme.
    EXPECT_EQ(settings.redirectUrl, "com.app.Tavrello://callback");
    EXPECT_EQ(settings.callbackUrlScheme, "com.app.Tavrello");
}

TEST(AuthenticationManagerSetUp, FailuresGoOfflineAtOnceWithoutATimeOut) {
    struct Case {
        const char* name;
        std::optional<QString> key;
        bool client;
        QString line;
    };
    const Case cases[] = {
        {"no key", std::nullopt, true,
         "Authentication initialization failed: Clerk is not properly configured. Please check your "
         "Config.plist file."},
        {"no client", "pk_test_x", false, "Authentication initialization failed: Failed to initialize Clerk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.key, c.client, 60);
        f.manager->initializeAuthentication();
        // The call returns with the set-up still under way; even a missing key is reported only
        // once the event loop runs.
        EXPECT_TRUE(f.manager->isLoading());
        EXPECT_TRUE(f.manager->isSettingUp());
        // Waiting up to 5000 ms would also let the 60 ms time-out lead offline, so this alone does
        // not prove the failure was noticed. The printed line and the missing time-out line below
        // do.
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->isOfflineMode(); }, 5000));
        EXPECT_FALSE(f.manager->isLoading());
        EXPECT_FALSE(f.manager->isAuthenticationAvailable());
        EXPECT_FALSE(f.manager->hasServiceClient());
        EXPECT_EQ(f.manager->errorMessage(), AuthenticationManager::offlineText);
        EXPECT_TRUE(f.printed(c.line)) << logged.join('\n').toStdString();
        // The failure disarms the time-out; one that had fired already finds the set-up ended.
        EXPECT_FALSE(timeOutArmed(*f.manager));
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(f.printed("Authentication initialization timed out - entering offline mode"));
    }
}

TEST(AuthenticationManagerSetUp, ALoadFailureKeepsTheClientAndGoesOffline) {
    Fixture f;
    f.manager->initializeAuthentication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.client && f.client->load_; }));
    EXPECT_EQ(f.client->configuredKey, "pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk");
    // The service's own text goes unchanged behind the "failed: " prefix. Unlike a missing key or
    // client, this failure leaves a client that a retry can load again.
    f.client->load_(AuthError{AuthError::Kind::service, "Invalid publishable key"});
    EXPECT_TRUE(f.manager->isOfflineMode());
    EXPECT_TRUE(f.manager->hasServiceClient());
    EXPECT_TRUE(f.printed("Authentication initialization failed: Invalid publishable key"));
}

TEST(AuthenticationManagerSetUp, ASilentLoadTimesOutAndALateSuccessComesOnlineWithoutTheOfflineText) {
    Fixture f;
    f.manager->initializeAuthentication();
    // load_ is never answered here, so only the 60 ms time-out can end the set-up; 2000 ms is room
    // for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->isOfflineMode(); }, 2000));
    EXPECT_TRUE(f.printed("Authentication initialization timed out - entering offline mode"));
    EXPECT_FALSE(f.manager->isAuthenticationAvailable());
    EXPECT_FALSE(f.manager->isLoading());
    EXPECT_FALSE(f.manager->isSettingUp());
    EXPECT_EQ(f.manager->errorMessage(), AuthenticationManager::offlineText);

    AuthUser ada;
    ada.firstName = "Ada";
    f.client->user = ada;
    // The callback still counts after the time-out: a late success undoes offline mode,
    // availability and the error text together.
    f.client->load_(AuthDone{});
    EXPECT_TRUE(f.manager->isAuthenticated());
    EXPECT_TRUE(f.manager->isAuthenticationAvailable());
    EXPECT_FALSE(f.manager->isOfflineMode());
    EXPECT_EQ(f.manager->errorMessage(), std::nullopt) << "the service answered after all";
}

TEST(AuthenticationManagerSetUp, TheTimeOutNeverFiresAfterASuccess) {
    Fixture f;
    f.online();
    // Made after online(), so changes during the set-up itself are not counted.
    QSignalSpy available(f.manager.get(), &AuthenticationManager::isAuthenticationAvailableChanged);
    EXPECT_FALSE(timeOutArmed(*f.manager));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(available.count(), 0);
    EXPECT_FALSE(f.manager->isOfflineMode());
    EXPECT_FALSE(f.printed("Authentication initialization timed out - entering offline mode"));
}

TEST(AuthenticationManagerSetUp, ContinueOfflineDuringTheSetUpThenTheTimeOut) {
    Fixture f;
    f.manager->initializeAuthentication();
    // Choosing to go offline ends the loading but leaves the service available and sets no error
    // text. That is how it differs from a set-up that failed.
    f.manager->continueOffline();
    EXPECT_TRUE(f.manager->isOfflineMode());
    EXPECT_FALSE(f.manager->isLoading());
    EXPECT_EQ(f.manager->errorMessage(), std::nullopt);
    EXPECT_TRUE(f.manager->isAuthenticationAvailable());
    // continueOffline() does not call off the time-out: it still fires, takes the availability
    // away and brings the offline text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.manager->isAuthenticationAvailable(); }, 2000));
    EXPECT_EQ(f.manager->errorMessage(), AuthenticationManager::offlineText);
}

TEST(AuthenticationManagerSetUp, RetryRunsTheSetUpAgainWithoutATimeOut) {
    Fixture f;
    f.manager->initializeAuthentication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->isOfflineMode(); }, 2000));
    // The state is already reset when the call returns, so the checks below need no event loop.
    f.manager->retryInitialization();
    EXPECT_TRUE(f.manager->isSettingUp());
    EXPECT_TRUE(f.manager->isAuthenticationAvailable());
    EXPECT_FALSE(f.manager->isOfflineMode());
    EXPECT_EQ(f.manager->errorMessage(), std::nullopt);
    // One load from the first set-up and one from the retry, both on the same client.
    EXPECT_EQ(f.client->loads, 2);
    EXPECT_FALSE(timeOutArmed(*f.manager)) << "no time-out guards a retry";
    QCoreApplication::sendPostedEvents();
    // With no time-out to end it, a retry stays in set-up until the client answers, as the next
    // line makes it do.
    EXPECT_TRUE(f.manager->isSettingUp());
    f.client->load_(AuthDone{});
    EXPECT_FALSE(f.manager->isLoading());
}

TEST(AuthenticationManagerOperations, UnavailableRefusesEveryOperationAndTouchesNothingElse) {
    Fixture f; // not started: no client
    QSignalSpy loading(f.manager.get(), &AuthenticationManager::isLoadingChanged);
    // Each entry takes only the callback, so that one loop can put the same checks to operations
    // with different parameters.
    const std::function<void(AuthenticationManager::Done)> operations[] = {
        [&](auto d) { f.manager->signIn("a@b.c", "pw", d); },
        [&](auto d) { f.manager->sendSignInCode("a@b.c", d); },
        [&](auto d) { f.manager->verifySignInCode("123456", d); },
        [&](auto d) { f.manager->signUp("a@b.c", "pw", std::nullopt, std::nullopt, d); },
        [&](auto d) { f.manager->verifySignUpCode("123456", d); },
        [&](auto d) { f.manager->signOut(d); },
        [&](auto d) { f.manager->sendPasswordResetCode("a@b.c", d); },
        [&](auto d) { f.manager->resetPassword("123456", "newpassword", d); },
        [&](auto d) { f.manager->updateProfile("A", "B", d); },
    };
    for (const auto& operation : operations) {
        // Cleared before each round, so the text found afterwards was set by this operation and
        // not by the one before it.
        f.manager->setErrorMessage(std::nullopt);
        operation(record());
        // No events are processed in between: a refusal calls its callback before the operation
        // returns.
        EXPECT_EQ(outcome, false);
        EXPECT_EQ(f.manager->errorMessage(), AuthenticationManager::unavailableText);
    }
    EXPECT_EQ(loading.count(), 0);
}

TEST(AuthenticationManagerOperations, OneOperationAtATime) {
    Fixture f;
    f.online();
    // Stays open until signIn_ is called, which keeps the manager busy for the second request.
    f.manager->signIn("a@b.c", "pw", record());
    EXPECT_TRUE(f.manager->isLoading());
    EXPECT_FALSE(f.manager->isSettingUp()) << "an operation is no set-up";
    // Kept apart from outcome, because record() would clear the result that the first operation
    // has yet to report.
    std::optional<bool> second;
    f.manager->sendSignInCode("a@b.c", [&](bool ok) { second = ok; });
    EXPECT_EQ(second, false);
    // The one call belongs to the sign-in. The refused request never reached the client, and it
    // left no error text either.
    EXPECT_EQ(f.client->calls.size(), 1);
    EXPECT_EQ(f.manager->errorMessage(), std::nullopt);
    // An answer without an error can still fail: a status that is not complete ends the sign-in
    // with false and the general text.
    f.client->signIn_(SignInAttempt{"sia", "needs_second_factor"});
    EXPECT_EQ(outcome, false);
    EXPECT_EQ(f.manager->errorMessage(), "Sign in incomplete. Please check your credentials.");
    EXPECT_FALSE(f.manager->isLoading());
    EXPECT_FALSE(f.manager->isAuthenticated());
}

TEST(AuthenticationManagerOperations, MissingPendingAttempts) {
    Fixture f;
    f.online();
    // The client is online but holds no sign-in attempt, so the manager refuses by itself; the
    // empty list of calls at the end shows that nothing was sent.
    f.manager->verifySignInCode("123456", record());
    EXPECT_EQ(outcome, false);
    EXPECT_EQ(f.manager->errorMessage(), "No pending sign-in found. Please request a new code.");
    EXPECT_FALSE(f.manager->isLoading());
    // A password reset continues a pending sign-in, hence the same text as above; only the sign-up
    // has its own.
    f.manager->resetPassword("123456", "newpassword", record());
    EXPECT_EQ(f.manager->errorMessage(), "No pending sign-in found. Please request a new code.");
    f.manager->verifySignUpCode("123456", record());
    EXPECT_EQ(f.manager->errorMessage(), "No pending sign-up found. Please start again.");
    EXPECT_FALSE(f.manager->isLoading());
    EXPECT_TRUE(f.client->calls.isEmpty());
}

TEST(AuthenticationManagerOperations, SignUpSendsNamesOnlyWhenBothAreGiven) {
    Fixture f;
    f.online();
    f.manager->signUp("a@b.c", "password1", "Ada", std::nullopt, record());
    // Two answers for two requests in a row: the first ends createSignUp and, because
    // email_address is still listed, leads to the request for a code; the second ends that
    // request.
    f.client->signUp_(SignUpAttempt{"sua", "missing_requirements", {"email_address"}});
    f.client->signUp_(SignUpAttempt{"sua", "missing_requirements", {"email_address"}});
    EXPECT_EQ(f.client->calls, QStringList({"createSignUp a@b.c", "prepareSignUpVerification email_code"}));
    // Success here means that the code was asked for. The user is not signed in until the sign-up
    // is complete.
    EXPECT_EQ(outcome, true);
    EXPECT_EQ(f.manager->errorMessage(), std::nullopt);
    EXPECT_FALSE(f.manager->isAuthenticated());
    EXPECT_FALSE(f.manager->isLoading());

    // Emptied so that the next comparison sees the calls of the second sign-up alone.
    f.client->calls.clear();
    f.manager->signUp("a@b.c", "password1", "Ada", "Lovelace", record());
    // Nothing is left in the list, so no code is requested; with both names given, the next call
    // is updateSignUp, and its complete answer ends the operation.
    f.client->signUp_(SignUpAttempt{"sua", "missing_requirements", {}});
    f.client->signUp_(SignUpAttempt{"sua", "complete", {}});
    EXPECT_EQ(f.client->calls, QStringList({"createSignUp a@b.c", "updateSignUp Ada Lovelace"}));
    EXPECT_EQ(outcome, true);
}

TEST(AuthenticationManagerOperations, ResetPasswordSignsOutOtherSessionsAndSignsIn) {
    Fixture f;
    f.online();
    // Puts the pending attempt straight on the client, in place of a sendPasswordResetCode() that
    // would have led to it.
    f.client->signInAttempt = SignInAttempt{"sia", "needs_first_factor"};
    f.manager->resetPassword("123456", "newpassword", record());
    // The accepted code brings the status needs_new_password, and only then is the new password
    // sent.
    f.client->signIn_(SignInAttempt{"sia", "needs_new_password"});
    AuthUser ada;
    // Set before the final answer, so that a session exists when the attempt completes. A user
    // without id or name is enough to count as signed in.
    f.client->user = ada;
    f.client->signIn_(SignInAttempt{"sia", "complete"});
    EXPECT_EQ(f.client->calls,
              QStringList({"attemptFirstFactor reset_password_email_code 123456", "resetPassword 1"}));
    EXPECT_EQ(outcome, true);
    EXPECT_TRUE(f.manager->isAuthenticated());
}

TEST(AuthenticationManagerOperations, ProfileUpdate) {
    Fixture f;
    f.online();
    QSignalSpy any(f.manager.get(), &AuthenticationManager::isLoadingChanged);
    QSignalSpy message(f.manager.get(), &AuthenticationManager::errorMessageChanged);
    f.manager->updateProfile("A", "B", record());
    EXPECT_EQ(outcome, false) << "nobody signed in: nothing happens";
    // Counts cannot be negative, so a sum of 0 means that neither signal was sent: no loading and
    // no error text, unlike the refusals without a client.
    EXPECT_EQ(any.count() + message.count(), 0);
    EXPECT_TRUE(f.client->calls.isEmpty());

    f.signedIn();
    f.manager->updateProfile("Augusta", std::nullopt, record());
    // Starts from a copy of the present user, so the id stays the same and only the first name
    // changes.
    AuthUser renamed = *f.client->user;
    renamed.firstName = "Augusta";
    // The client's user and the answer carry the same new name, so they cannot disagree, whichever
    // the manager reads.
    f.client->user = renamed;
    f.client->user_(renamed);
    // The last name was not given, which the client records as "-".
    EXPECT_EQ(f.client->calls.last(), "updateUser Augusta -");
    EXPECT_EQ(f.manager->user()->firstName, QStringLiteral("Augusta"));
    EXPECT_TRUE(f.manager->isAuthenticated());
}

TEST(AuthenticationManagerOperations, ErrorTexts) {
    // The first three kinds have fixed texts and drop the detail, such as "slow". A network error
    // puts its detail behind "Network error: ", and a service error shows its own text as it is.
    const std::pair<AuthError, QString> cases[] = {
        {{AuthError::Kind::notConnected, "offline"},
         "No internet connection. Please check your network and try again."},
        {{AuthError::Kind::timedOut, "slow"}, "Request timed out. Please try again."},
        {{AuthError::Kind::cannotConnect, "refused"},
         "Cannot connect to authentication service. Please try again later."},
        {{AuthError::Kind::network, "Host example.invalid not found"},
         "Network error: Host example.invalid not found"},
        {{AuthError::Kind::service, "Password is incorrect."}, "Password is incorrect."},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(AuthenticationManager::authenticationErrorMessage(error), text);
}

} // namespace
