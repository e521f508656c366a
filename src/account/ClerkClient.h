#pragma once

#include "account/AuthClient.h"

#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace tavrello {

class SessionTokenStore;

// The sign-in service's client over its public frontend HTTP API: form-encoded requests,
// JSON replies, the client token carried in the Authorization header as the service expects
// of native applications. The host comes from the publishable key unless a base URL is given.
// Nothing secret is logged: a log line names the method, the path and the HTTP status only.
class ClerkClient : public AuthClient {
    Q_OBJECT
public:
    struct Options {
        // Used instead of the host named by the publishable key (tests, a proxy).
        std::optional<QUrl> baseUrl;
        // A request without an answer for this long fails as timed out.
        int requestTimeoutMs = 15000;
        // Where the client token is kept between runs; a sign-out removes it.
        std::shared_ptr<SessionTokenStore> tokenStore;
        // An answer whose body grows past this is aborted: the service's answers are a few
        // kilobytes, and a runaway body would otherwise be buffered whole until the time-out.
        qint64 maxAnswerBytes = 1 << 20;
    };

    explicit ClerkClient(Options options, QObject* parent = nullptr);
    ~ClerkClient() override;

    // "https://" and the host encoded in a publishable key ("pk_test_…" or "pk_live_…": the
    // host and a "$" in base64); none when the key does not name a plausible host.
    static std::optional<QUrl> frontendApiUrl(const QString& publishableKey);

    void configure(const QString& publishableKey, const AuthClientSettings& settings) override;
    void load(AuthCallback<AuthDone> done) override;
    std::optional<AuthUser> currentUser() const override;
    std::optional<SignInAttempt> pendingSignIn() const override { return signIn_; }
    std::optional<SignUpAttempt> pendingSignUp() const override { return signUp_; }
    void createSignIn(const QString& identifier, const std::optional<QString>& password,
                      const std::optional<QString>& strategy, AuthCallback<SignInAttempt> done) override;
    void attemptFirstFactor(const SignInAttempt& attempt, const QString& strategy, const QString& code,
                            AuthCallback<SignInAttempt> done) override;
    void resetPassword(const SignInAttempt& attempt, const QString& newPassword, bool signOutOfOtherSessions,
                       AuthCallback<SignInAttempt> done) override;
    void createSignUp(const QString& emailAddress, const QString& password,
                      AuthCallback<SignUpAttempt> done) override;
    void updateSignUp(const SignUpAttempt& attempt, const QString& firstName, const QString& lastName,
                      AuthCallback<SignUpAttempt> done) override;
    void prepareSignUpVerification(const SignUpAttempt& attempt, const QString& strategy,
                                   AuthCallback<SignUpAttempt> done) override;
    void attemptSignUpVerification(const SignUpAttempt& attempt, const QString& strategy, const QString& code,
                                   AuthCallback<SignUpAttempt> done) override;
    void signOut(AuthCallback<AuthDone> done) override;
    void updateUser(const std::optional<QString>& firstName, const std::optional<QString>& lastName,
                    AuthCallback<AuthUser> done) override;

    // Form encoding of the request bodies: every byte but the unreserved ones percent-encoded.
    static QByteArray formEncode(const QList<std::pair<QString, QString>>& fields);
    // Reads a user record of the service.
    static AuthUser userFromJson(const QJsonObject& json);

private:
    using Fields = QList<std::pair<QString, QString>>;
    using Answer = std::function<void(const AuthResult<QJsonObject>&)>;
    // Whether a successful answer's response is one the call can use; a response it cannot
    // use is unreadable, and nothing of that answer (its client token, its client) is taken.
    using Usable = std::function<bool(const QJsonObject& response)>;
    struct Reading;

    void send(const QByteArray& method, const QString& path, const Fields& fields, Answer answer,
              const QUrlQuery& extraQuery = {}, Usable usable = {});
    void finished(QNetworkReply* reply, const Reading& reading, const Usable& usable, const Answer& answer);
    void takeClient(const QJsonValue& client);
    template <class T, class Parse>
    void attempt(const QByteArray& method, const QString& path, const Fields& fields, Parse parse,
                 AuthCallback<T> done);

    Options options_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::optional<QUrl> baseUrl_;
    QString token_;
    bool tokenLoaded_ = false;
    bool loadingToken_ = false;
    // Requests made before the kept token was read, sent once it is.
    std::vector<std::function<void()>> waitingForToken_;
    // The client's state as the service last reported it.
    std::optional<SignInAttempt> signIn_;
    std::optional<SignUpAttempt> signUp_;
    std::optional<AuthUser> user_;
    QString sessionId_;
};

} // namespace tavrello
