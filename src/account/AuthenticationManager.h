#pragma once

#include "account/AuthClient.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tavrello {

// The account state and the only component that talks to the sign-in service, through its
// client. Accounts are optional: without a publishable key, after a failed set-up or when the
// set-up takes longer than the time-out (5 seconds), the manager goes offline and the rest of
// the application works as before.
//
// Two busy flags: the set-up (isSettingUp, which the root's waiting screen follows) and an
// account operation; isLoading is true while either runs. One operation runs at a time: one
// asked for while another (or the set-up) runs is refused without a change.
class AuthenticationManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isSettingUp READ isSettingUp NOTIFY isSettingUpChanged)
    Q_PROPERTY(
        bool isAuthenticationAvailable READ isAuthenticationAvailable NOTIFY isAuthenticationAvailableChanged)
    Q_PROPERTY(bool isOfflineMode READ isOfflineMode NOTIFY isOfflineModeChanged)

public:
    // What the manager is built from; every part can be replaced (tests, another service host).
    struct Services {
        // The publishable key, read at the start of each set-up.
        std::function<std::optional<QString>()> publishableKey;
        // The service's client, created once, at the first set-up; none counts as a failure.
        std::function<std::unique_ptr<AuthClient>()> makeClient;
        int initializationTimeoutMs = 5000;
        // The application's identifier, from which the client settings are made.
        QString bundleIdentifier;
    };
    // Config.plist in the resources folder, the HTTP client of the hosted service with the
    // session kept in the application's data folder, 5 seconds.
    static Services defaultServices();

    static const QString unavailableText; // the operations' text when the service may not be used
    static const QString offlineText;     // the text of a failed or timed-out set-up
    // The longest error message shown; a longer one is cut, ending with "…".
    static constexpr qsizetype maxErrorMessageLength = 240;

    explicit AuthenticationManager(QObject* parent = nullptr);
    explicit AuthenticationManager(Services services, QObject* parent = nullptr);
    ~AuthenticationManager() override;

    bool isAuthenticated() const { return isAuthenticated_; }
    const std::optional<AuthUser>& user() const { return user_; }
    bool isLoading() const { return settingUp_ || operationRunning_; }
    bool isSettingUp() const { return settingUp_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isAuthenticationAvailable() const { return isAuthenticationAvailable_; }
    bool isOfflineMode() const { return isOfflineMode_; }
    // The service's client, once a set-up has created it.
    AuthClient* clerk() const { return clerk_.get(); }
    bool hasServiceClient() const { return clerk_ != nullptr; }

    AuthClientSettings makeClientSettings() const;

    // Starts the set-up and its time-out and returns at once.
    void initializeAuthentication();
    // Runs the set-up again, without a time-out.
    void retryInitialization();
    // Goes on without the service.
    void continueOffline();
    // Reads the current user from the client again.
    void refreshUserState();
    void setErrorMessage(std::optional<QString> message);

    // The account operations. Each reports through the published state; done, when given,
    // learns whether the operation succeeded (a refused operation did not).
    using Done = std::function<void(bool succeeded)>;
    void signIn(const QString& email, const QString& password, Done done = {});
    void sendSignInCode(const QString& email, Done done = {});
    void verifySignInCode(const QString& code, Done done = {});
    void signUp(const QString& email, const QString& password, const std::optional<QString>& firstName,
                const std::optional<QString>& lastName, Done done = {});
    void verifySignUpCode(const QString& code, Done done = {});
    void signOut(Done done = {});
    void sendPasswordResetCode(const QString& email, Done done = {});
    void resetPassword(const QString& code, const QString& newPassword, Done done = {});
    void updateProfile(const std::optional<QString>& firstName, const std::optional<QString>& lastName,
                       Done done = {});

    // The text shown for a failed call.
    static QString authenticationErrorMessage(const AuthError& error);

signals:
    void isAuthenticatedChanged(bool authenticated);
    void userChanged();
    void isLoadingChanged(bool loading);
    void isSettingUpChanged(bool settingUp);
    void errorMessageChanged();
    void isAuthenticationAvailableChanged(bool available);
    void isOfflineModeChanged(bool offline);

protected:
    // The two busy flags (tests of the screens that follow them set them directly).
    void setSettingUp(bool settingUp);
    void setOperationRunning(bool running);
    void setAuthenticationAvailable(bool available);
    void setOfflineMode(bool offline);

private:
    void configureClient(int generation);
    void handleInitializationTimeout(int generation, int successesAtStart);
    void handleInitializationFailure(int generation, const QString& description);
    void setupSucceeded(int generation);
    void setUser(std::optional<AuthUser> user);
    void setAuthenticated(bool authenticated);
    // The frame of every operation: false (and done(false)) when it may not run.
    bool beginOperation(const Done& done);
    void endOperation(const Done& done, bool succeeded, std::optional<QString> message = std::nullopt);
    void complete(const Done& done);
    // A failed call of an operation: its text, the end.
    void failed(const Done& done, const AuthError& error);
    // Answers of the client's calls. ending: the operation ends with the call; completing:
    // the attempt signs the user in when "complete", else the operation fails with the text
    // given; then: the next step follows a successful call. None outlives the manager.
    // The frame of an operation that continues a pending attempt: none when the operation may
    // not run or there is no such attempt (it has then ended with the text given).
    template <class Attempt>
    std::optional<Attempt> pendingAttempt(const Done& done,
                                          std::optional<Attempt> (AuthClient::*pending)() const,
                                          const QString& missing);
    template <class T> AuthCallback<T> ending(const Done& done);
    template <class T> AuthCallback<T> completing(const Done& done, const QString& incomplete);
    template <class T> AuthCallback<T> then(const Done& done, std::function<void(const T&)> next);

    Services services_;
    bool isAuthenticated_ = false;
    std::optional<AuthUser> user_;
    bool settingUp_ = false;
    bool operationRunning_ = false;
    std::optional<QString> errorMessage_;
    bool isAuthenticationAvailable_ = true;
    bool isOfflineMode_ = false;
    std::unique_ptr<AuthClient> clerk_;
    bool clientConfigured_ = false;
    // Each set-up has its number; a time-out applies only while its own set-up still runs
    // and no set-up has succeeded since it started.
    int generation_ = 0;
    QSet<int> runningSetups_;
    int successes_ = 0;
    QPointer<QTimer> initializationTimeout_;
};

} // namespace tavrello
