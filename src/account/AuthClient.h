#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

namespace tavrello {

// One e-mail address of a user.
struct UserEmailAddress {
    QString id;
    QString emailAddress;
    bool operator==(const UserEmailAddress&) const = default;
};

// The signed-in user as the sign-in service reports it.
struct AuthUser {
    QString id;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    QList<UserEmailAddress> emailAddresses;
    std::optional<QString> primaryEmailAddressId;
    bool operator==(const AuthUser&) const = default;
};

// A sign-in attempt; its status is one of "complete", "needs_identifier",
// "needs_first_factor", "needs_second_factor", "needs_new_password" or "unknown".
struct SignInAttempt {
    QString id;
    QString status;
};

// A sign-up attempt; its status is one of "complete", "missing_requirements", "abandoned" or
// "unknown".
struct SignUpAttempt {
    QString id;
    QString status;
    QStringList unverifiedFields;
};

// A failed call. The kind tells transport failures apart; description is the readable text
// (for the service's own errors its long message when it gives one, else its short one).
struct AuthError {
    enum class Kind { service, notConnected, timedOut, cannotConnect, network, other };
    Kind kind = Kind::other;
    QString description;
};

// What the client is configured with.
struct AuthClientSettings {
    bool debugMode = false;
    bool telemetry = true;
    QString storageServiceName; // where the client keeps its session between runs
    std::optional<QString> storageAccessGroup;
    QString redirectUrl;
    QString callbackUrlScheme;
};

template <class T> class AuthResult {
public:
    AuthResult(T value) : v_(std::move(value)) {}
    AuthResult(AuthError error) : v_(std::move(error)) {}
    bool ok() const { return v_.index() == 0; }
    const T& value() const { return std::get<0>(v_); }
    const AuthError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, AuthError> v_;
};

struct AuthDone {};

template <class T> using AuthCallback = std::function<void(const AuthResult<T>&)>;

// The sign-in service's client: one per authentication manager. Every call answers once,
// later, on the thread that made it; calls still pending when the client is destroyed never
// answer.
class AuthClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // First-factor strategies.
    static constexpr const char* emailCode = "email_code";
    static constexpr const char* resetPasswordEmailCode = "reset_password_email_code";

    // Stores the key and the settings; cannot fail.
    virtual void configure(const QString& publishableKey, const AuthClientSettings& settings) = 0;
    // Fetches the client's state (its session, if any) from the service.
    virtual void load(AuthCallback<AuthDone> done) = 0;

    virtual std::optional<AuthUser> currentUser() const = 0;
    // The attempts last created for this client, kept between calls.
    virtual std::optional<SignInAttempt> pendingSignIn() const = 0;
    virtual std::optional<SignUpAttempt> pendingSignUp() const = 0;

    // password and strategy are left out when none.
    virtual void createSignIn(const QString& identifier, const std::optional<QString>& password,
                              const std::optional<QString>& strategy, AuthCallback<SignInAttempt> done) = 0;
    virtual void attemptFirstFactor(const SignInAttempt& attempt, const QString& strategy,
                                    const QString& code, AuthCallback<SignInAttempt> done) = 0;
    virtual void resetPassword(const SignInAttempt& attempt, const QString& newPassword,
                               bool signOutOfOtherSessions, AuthCallback<SignInAttempt> done) = 0;
    virtual void createSignUp(const QString& emailAddress, const QString& password,
                              AuthCallback<SignUpAttempt> done) = 0;
    virtual void updateSignUp(const SignUpAttempt& attempt, const QString& firstName, const QString& lastName,
                              AuthCallback<SignUpAttempt> done) = 0;
    virtual void prepareSignUpVerification(const SignUpAttempt& attempt, const QString& strategy,
                                           AuthCallback<SignUpAttempt> done) = 0;
    virtual void attemptSignUpVerification(const SignUpAttempt& attempt, const QString& strategy,
                                           const QString& code, AuthCallback<SignUpAttempt> done) = 0;
    // Ends every session of this client.
    virtual void signOut(AuthCallback<AuthDone> done) = 0;
    // Changes the names that are given; a none keeps its value at the service.
    virtual void updateUser(const std::optional<QString>& firstName, const std::optional<QString>& lastName,
                            AuthCallback<AuthUser> done) = 0;
};

} // namespace tavrello
