/*
 * Holds the account state that the widgets watch and runs the service calls that change it, one
 * operation at a time. A set-up reads the key, makes the client once and loads it; success,
 * failure or a time-out then decides between available and offline. Each operation passes
 * beginOperation, hands the client a callback built by then, ending or completing, and finishes in
 * endOperation, which answers the caller. The user and the signed-in flag are copied from the
 * client's currentUser after a set-up or a completed operation, and the setters emit their signals
 * only on a real change.
 */
#include "account/AuthenticationManager.h"

#include "account/ClerkClient.h"
#include "account/PublishableKeyConfig.h"
#include "account/SessionTokenStore.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

namespace tavrello {

Q_LOGGING_CATEGORY(lcAuthentication, "com.app.Tavrello.AuthenticationManager")

const QString AuthenticationManager::unavailableText =
    QStringLiteral("Authentication service is currently unavailable. Please try again later.");
const QString AuthenticationManager::offlineText = QStringLiteral(
    "Authentication service is currently unavailable. You can continue using the app without signing in.");

namespace {

const QString failedToInitialize = QStringLiteral("Failed to initialize Clerk");
const QString notConfigured =
    QStringLiteral("Clerk is not properly configured. Please check your Config.plist file.");

} // namespace

// The key and the client come as functions, so nothing is read or created until a set-up asks for
// it. Another Services value can replace both.
AuthenticationManager::Services AuthenticationManager::defaultServices() {
    Services services;
    services.publishableKey = [] { return PublishableKeyConfig::shared().publishableKeyFromConfig(); };
    services.makeClient = []() -> std::unique_ptr<AuthClient> {
        ClerkClient::Options options;
        options.tokenStore = std::shared_ptr<SessionTokenStore>(makeDefaultSessionTokenStore());
        return std::make_unique<ClerkClient>(std::move(options));
    };
    services.bundleIdentifier = QStringLiteral("com.app.Tavrello");
    return services;
}

AuthenticationManager::AuthenticationManager(QObject* parent)
    : AuthenticationManager(defaultServices(), parent) {}

// Constructing the manager starts no set-up; that takes initializeAuthentication or
// retryInitialization.
AuthenticationManager::AuthenticationManager(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

AuthenticationManager::~AuthenticationManager() = default;

AuthClientSettings AuthenticationManager::makeClientSettings() const {
    AuthClientSettings settings;
    settings.debugMode = false;
    settings.telemetry = true;
    settings.storageServiceName = services_.bundleIdentifier;
    settings.redirectUrl = services_.bundleIdentifier + QStringLiteral("://callback");
    settings.callbackUrlScheme = services_.bundleIdentifier;
    return settings;
}

// --- published state --------------------------------------------------------------------

void AuthenticationManager::setSettingUp(bool settingUp) {
    if (settingUp_ == settingUp)
        return;
    // isLoading is read before and after the change, so its signal goes out only when the combined
    // answer really turned.
    const bool wasLoading = isLoading();
    settingUp_ = settingUp;
    emit isSettingUpChanged(settingUp);
    if (wasLoading != isLoading())
        emit isLoadingChanged(isLoading());
}

void AuthenticationManager::setOperationRunning(bool running) {
    if (operationRunning_ == running)
        return;
    const bool wasLoading = isLoading();
    operationRunning_ = running;
    if (wasLoading != isLoading())
        emit isLoadingChanged(isLoading());
}

void AuthenticationManager::setAuthenticationAvailable(bool available) {
    if (isAuthenticationAvailable_ == available)
        return;
    isAuthenticationAvailable_ = available;
    emit isAuthenticationAvailableChanged(available);
}

void AuthenticationManager::setOfflineMode(bool offline) {
    if (isOfflineMode_ == offline)
        return;
    isOfflineMode_ = offline;
    emit isOfflineModeChanged(offline);
}

void AuthenticationManager::setErrorMessage(std::optional<QString> message) {
    // The service's own messages are shown as they come; one of any length would be laid out
    // whole under the form, so what is shown stops at a few lines.
    if (message && message->size() > maxErrorMessageLength)
        *message = message->left(maxErrorMessageLength - 1).trimmed() + QChar(0x2026);
    // Compared after the cut, so the same overlong message set twice emits once. The cut leaves
    // one place for the ellipsis, which keeps the result within the limit.
    if (errorMessage_ == message)
        return;
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
}

void AuthenticationManager::setUser(std::optional<AuthUser> user) {
    // Compares the whole user, so a changed name or address is announced as well as a sign-in or
    // sign-out.
    if (user_ == user)
        return;
    user_ = std::move(user);
    emit userChanged();
}

void AuthenticationManager::setAuthenticated(bool authenticated) {
    if (isAuthenticated_ == authenticated)
        return;
    isAuthenticated_ = authenticated;
    emit isAuthenticatedChanged(authenticated);
}

// --- set-up ------------------------------------------------------------------------------

void AuthenticationManager::initializeAuthentication() {
    // The number identifies this set-up in runningSetups_, so that a late time-out can tell
    // whether the set-up it guards is still open.
    const int generation = ++generation_;
    runningSetups_.insert(generation);
    setSettingUp(true);
    // A second set-up's timer does not stop the first one's: each guards its own set-up.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // Remembered so that the time-out can notice a success of any set-up since this one began.
    const int successesAtStart = successes_;
    connect(timer, &QTimer::timeout, this, [this, timer, generation, successesAtStart] {
        timer->deleteLater();
        // Applied as a task of its own, after the work already queued (a set-up that has just
        // succeeded among it wins).
        QMetaObject::invokeMethod(
            this,
            [this, generation, successesAtStart] {
                handleInitializationTimeout(generation, successesAtStart);
            },
            Qt::QueuedConnection);
    });
    initializationTimeout_ = timer;
    timer->start(services_.initializationTimeoutMs);
    // Queued, so the caller returns with the setting-up state already announced before the key is
    // read and the client is made.
    QMetaObject::invokeMethod(
        this, [this, generation] { configureClient(generation); }, Qt::QueuedConnection);
}

void AuthenticationManager::retryInitialization() {
    const int generation = ++generation_;
    runningSetups_.insert(generation);
    setSettingUp(true);
    // Clears what the failed set-up left behind before the new attempt, so the old offline text is
    // gone while it runs. Unlike the first set-up, this one configures the client within the call.
    setErrorMessage(std::nullopt);
    setAuthenticationAvailable(true);
    setOfflineMode(false);
    configureClient(generation);
}

void AuthenticationManager::configureClient(int generation) {
    const std::optional<QString> key = services_.publishableKey ? services_.publishableKey() : std::nullopt;
    if (!key) {
        handleInitializationFailure(generation, notConfigured);
        return;
    }
    // The client is made once and kept: a retry configures and loads the same object, along with
    // any attempts it holds.
    if (!clerk_ && services_.makeClient)
        clerk_ = services_.makeClient();
    if (!clerk_) {
        handleInitializationFailure(generation, failedToInitialize);
        return;
    }
    clerk_->configure(*key, makeClientSettings());
    // The answer comes later, so the callback checks that the manager still exists before it
    // touches a member.
    QPointer<AuthenticationManager> self(this);
    clerk_->load([self, generation](const AuthResult<AuthDone>& result) {
        if (!self)
            return;
        if (!result.ok())
            self->handleInitializationFailure(generation, result.error().description);
        else if (!self->clerk_)
            self->handleInitializationFailure(generation, failedToInitialize);
        else
            self->setupSucceeded(generation);
    });
}

void AuthenticationManager::setupSucceeded(int generation) {
    runningSetups_.remove(generation);
    ++successes_;
    // The user is set before the signed-in flag, so a listener to isAuthenticatedChanged already
    // finds the user. A loaded client without a session is still a success, with nobody signed in.
    const std::optional<AuthUser> user = clerk_->currentUser();
    setUser(user);
    setAuthenticated(user.has_value());
    setAuthenticationAvailable(true);
    setOfflineMode(false);
    if (initializationTimeout_)
        initializationTimeout_->stop();
    // A set-up that ends after the time-out makes the service usable again: the offline text
    // no longer holds.
    if (errorMessage_ == offlineText)
        setErrorMessage(std::nullopt);
    // Comes last, so whoever waits for the set-up to end sees the user, the availability and the
    // message already settled.
    setSettingUp(false);
}

void AuthenticationManager::handleInitializationTimeout(int generation, int successesAtStart) {
    // Ignored when the set-up has ended or another has succeeded meanwhile: if set-up 1 began at 0
    // successes and a retry raised the count to 1, the time-out of set-up 1 changes nothing. The
    // number stays in runningSetups_, as the load has not been cancelled and may still succeed.
    if (!runningSetups_.contains(generation) || successes_ != successesAtStart)
        return;
    qCInfo(lcAuthentication).noquote() << "Authentication initialization timed out - entering offline mode";
    setAuthenticationAvailable(false);
    setOfflineMode(true);
    setSettingUp(false);
    setErrorMessage(offlineText);
}

void AuthenticationManager::handleInitializationFailure(int generation, const QString& description) {
    runningSetups_.remove(generation);
    // The cause goes to the log only; the user is shown the general offline text.
    qCInfo(lcAuthentication).noquote() << "Authentication initialization failed: " + description;
    setAuthenticationAvailable(false);
    setOfflineMode(true);
    setSettingUp(false);
    setErrorMessage(offlineText);
    if (initializationTimeout_)
        initializationTimeout_->stop();
}

void AuthenticationManager::continueOffline() {
    // Does not cancel a running set-up: if that succeeds later, setupSucceeded leaves offline mode
    // again.
    setOfflineMode(true);
    setSettingUp(false);
    setErrorMessage(std::nullopt);
}

void AuthenticationManager::refreshUserState() {
    // Without a client there is no newer answer, so the last known user stays.
    if (!clerk_)
        return;
    const std::optional<AuthUser> user = clerk_->currentUser();
    setUser(user);
    setAuthenticated(user.has_value());
}

// --- operations --------------------------------------------------------------------------

QString AuthenticationManager::authenticationErrorMessage(const AuthError& error) {
    switch (error.kind) {
    case AuthError::Kind::notConnected:
        return QStringLiteral("No internet connection. Please check your network and try again.");
    case AuthError::Kind::timedOut:
        return QStringLiteral("Request timed out. Please try again.");
    case AuthError::Kind::cannotConnect:
        return QStringLiteral("Cannot connect to authentication service. Please try again later.");
    case AuthError::Kind::network:
        // The prefix is put before the transport's own text: a description of "host lost" is shown
        // as "Network error: host lost".
        return QStringLiteral("Network error: ") + error.description;
    case AuthError::Kind::service:
    case AuthError::Kind::other:
        break;
    }
    return error.description;
}

// On true the operation is open and the caller must see to it that endOperation is reached, or the
// manager stays busy. On false done has already been answered, so the caller just returns.
bool AuthenticationManager::beginOperation(const Done& done) {
    if (!isAuthenticationAvailable_ || !clerk_) {
        setErrorMessage(unavailableText);
        if (done)
            done(false);
        return false;
    }
    // A refused call leaves the error message alone, since that now belongs to the work in
    // progress.
    if (isLoading()) {
        qCDebug(lcAuthentication) << "An account operation is already running; this one is not started.";
        if (done)
            done(false);
        return false;
    }
    setOperationRunning(true);
    setErrorMessage(std::nullopt);
    return true;
}

void AuthenticationManager::endOperation(const Done& done, bool succeeded, std::optional<QString> message) {
    // The message is set and the busy state dropped before done is called, so the callback sees
    // the final state and may start the next operation itself.
    if (message)
        setErrorMessage(std::move(message));
    setOperationRunning(false);
    if (done)
        done(succeeded);
}

void AuthenticationManager::complete(const Done& done) {
    // The client's user is read before the operation ends, so done(true) finds the new signed-in
    // state in place.
    refreshUserState();
    endOperation(done, true);
}

void AuthenticationManager::failed(const Done& done, const AuthError& error) {
    endOperation(done, false, authenticationErrorMessage(error));
}

template <class T>
AuthCallback<T> AuthenticationManager::then(const Done& done, std::function<void(const T&)> next) {
    // Because the manager is checked before next is called, the functions passed as next may
    // capture this directly. A failed result never reaches next; it ends the operation with its
    // message.
    QPointer<AuthenticationManager> self(this);
    return [self, done, next](const AuthResult<T>& result) {
        if (!self)
            return;
        if (!result.ok())
            self->failed(done, result.error());
        else
            next(result.value());
    };
}

template <class T> AuthCallback<T> AuthenticationManager::ending(const Done& done) {
    // For steps that only send a code: success does not change who is signed in, so the user is
    // not read again.
    return then<T>(done, [this, done](const T&) { endOperation(done, true); });
}

template <class T>
AuthCallback<T> AuthenticationManager::completing(const Done& done, const QString& incomplete) {
    return then<T>(done, [this, done, incomplete](const T& attempt) {
        // An answer without an error is not enough: a status such as "needs_second_factor" ends
        // the operation with false and the given text.
        if (attempt.status == QLatin1String("complete"))
            complete(done);
        else
            endOperation(done, false, incomplete);
    });
}

template <class Attempt>
std::optional<Attempt>
AuthenticationManager::pendingAttempt(const Done& done, std::optional<Attempt> (AuthClient::*pending)() const,
                                      const QString& missing) {
    // Opens the operation before looking for the attempt. An empty return means that done has been
    // answered, either by the refusal or with the missing text, so callers only have to return.
    if (!beginOperation(done))
        return std::nullopt;
    std::optional<Attempt> attempt = (clerk_.get()->*pending)();
    if (!attempt)
        endOperation(done, false, missing);
    return attempt;
}

void AuthenticationManager::signIn(const QString& email, const QString& password, Done done) {
    if (!beginOperation(done))
        return;
    clerk_->createSignIn(email, password, std::nullopt,
                         completing<SignInAttempt>(
                             done, QStringLiteral("Sign in incomplete. Please check your credentials.")));
}

void AuthenticationManager::sendSignInCode(const QString& email, Done done) {
    if (!beginOperation(done))
        return;
    clerk_->createSignIn(email, std::nullopt, QString::fromLatin1(AuthClient::emailCode),
                         ending<SignInAttempt>(done));
}

void AuthenticationManager::verifySignInCode(const QString& code, Done done) {
    // Continues the attempt that sendSignInCode left in the client.
    const std::optional<SignInAttempt> pending =
        pendingAttempt<SignInAttempt>(done, &AuthClient::pendingSignIn,
                                      QStringLiteral("No pending sign-in found. Please request a new code."));
    if (!pending)
        return;
    clerk_->attemptFirstFactor(*pending, QString::fromLatin1(AuthClient::emailCode), code,
                               completing<SignInAttempt>(done, QStringLiteral("Verification incomplete")));
}

void AuthenticationManager::signUp(const QString& email, const QString& password,
                                   const std::optional<QString>& firstName,
                                   const std::optional<QString>& lastName, Done done) {
    if (!beginOperation(done))
        return;
    // What follows the sign-up (and its update with the names): a code to verify the e-mail
    // address, a completed sign-up, or one that needs more than this application asks for.
    std::function<void(const SignUpAttempt&)> carryOn = [this, done](const SignUpAttempt& attempt) {
        // Still part of the operation that signUp opened. Preparing the verification sends it on
        // to one more call, after which verifySignUpCode takes over in an operation of its own.
        if (attempt.unverifiedFields.contains(QStringLiteral("email_address")))
            clerk_->prepareSignUpVerification(attempt, QString::fromLatin1(AuthClient::emailCode),
                                              ending<SignUpAttempt>(done));
        else
            completing<SignUpAttempt>(
                done, QStringLiteral("Sign up incomplete: the account needs details this "
                                     "form does not ask for. Please try again later."))(attempt);
    };
    // The names travel in a second call, made only when both are given; with one missing, neither
    // is sent.
    if (!firstName || !lastName) {
        clerk_->createSignUp(email, password, then<SignUpAttempt>(done, carryOn));
        return;
    }
    // Copied, because the references in the parameters may no longer be valid when the service
    // answers.
    const QString first = *firstName, last = *lastName;
    clerk_->createSignUp(
        email, password,
        then<SignUpAttempt>(done, [this, done, carryOn, first, last](const SignUpAttempt& created) {
            clerk_->updateSignUp(created, first, last, then<SignUpAttempt>(done, carryOn));
        }));
}

void AuthenticationManager::verifySignUpCode(const QString& code, Done done) {
    const std::optional<SignUpAttempt> pending = pendingAttempt<SignUpAttempt>(
        done, &AuthClient::pendingSignUp, QStringLiteral("No pending sign-up found. Please start again."));
    if (!pending)
        return;
    clerk_->attemptSignUpVerification(
        *pending, QString::fromLatin1(AuthClient::emailCode), code,
        completing<SignUpAttempt>(done, QStringLiteral("Verification incomplete")));
}

void AuthenticationManager::signOut(Done done) {
    if (!beginOperation(done))
        return;
    // The state is not cleared by hand: complete reads currentUser again, and the signed-in flag
    // follows what the client reports.
    clerk_->signOut(then<AuthDone>(done, [this, done](const AuthDone&) { complete(done); }));
}

void AuthenticationManager::sendPasswordResetCode(const QString& email, Done done) {
    if (!beginOperation(done))
        return;
    // Creates a pending sign-in under the reset strategy; resetPassword later takes it up and must
    // name the same strategy.
    clerk_->createSignIn(email, std::nullopt, QString::fromLatin1(AuthClient::resetPasswordEmailCode),
                         ending<SignInAttempt>(done));
}

void AuthenticationManager::resetPassword(const QString& code, const QString& newPassword, Done done) {
    const std::optional<SignInAttempt> pending =
        pendingAttempt<SignInAttempt>(done, &AuthClient::pendingSignIn,
                                      QStringLiteral("No pending sign-in found. Please request a new code."));
    if (!pending)
        return;
    // Two calls within one operation: the code is checked first, and the new password is sent only
    // if that call succeeds. The true signs the user out of other sessions.
    clerk_->attemptFirstFactor(
        *pending, QString::fromLatin1(AuthClient::resetPasswordEmailCode), code,
        then<SignInAttempt>(done, [this, done, newPassword](const SignInAttempt& attempted) {
            clerk_->resetPassword(
                attempted, newPassword, true,
                completing<SignInAttempt>(done, QStringLiteral("Password reset incomplete")));
        }));
}

void AuthenticationManager::updateProfile(const std::optional<QString>& firstName,
                                          const std::optional<QString>& lastName, Done done) {
    if (!isAuthenticationAvailable_ || !clerk_) {
        beginOperation(done); // sets the unavailable text and answers
        return;
    }
    // Checked before beginOperation, so that with nobody signed in the call answers false without
    // touching the busy state or the error message.
    if (!user_) {
        if (done)
            done(false);
        return;
    }
    if (!beginOperation(done))
        return;
    clerk_->updateUser(firstName, lastName, then<AuthUser>(done, [this, done](const AuthUser&) {
                           // Takes the user from the client, as the other refreshes do, rather
                           // than from the answer. The signed-in flag is left as it is, since a
                           // change of name does not affect it.
                           setUser(clerk_ ? clerk_->currentUser() : std::nullopt);
                           endOperation(done, true);
                       }));
}

} // namespace tavrello
