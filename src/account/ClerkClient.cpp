/*
 * Turns account operations into form-encoded HTTP requests and reports each outcome through a
 * callback, as a parsed value or an AuthError. The public calls go through attempt() or straight
 * to send(), which waits for the stored token, builds the request and collects the body under a
 * size and a time limit; finished() then sorts the outcome. The token, the signed-in user, the
 * session id and the open attempts are shared state that accepted answers replace before the
 * callback runs. configure() has to come first, because send() answers with an error while there
 * is no base URL.
 */
#include "account/ClerkClient.h"

#include "account/SessionTokenStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace tavrello {

Q_LOGGING_CATEGORY(lcClerk, "com.app.Tavrello.ClerkClient")

namespace {

const QString unexpectedAnswer = QStringLiteral("The sign-in service sent an answer that could not be read.");
const QString tooLargeAnswer =
    QStringLiteral("The sign-in service sent an answer far larger than expected, so it was not read.");

// Identifiers from the service go into request paths: only the characters it uses for them.
bool plainIdentifier(const QString& id) {
    // An empty id fails, and so does "a/../b": a slash or a dot would change which path the
    // request reaches.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,128}$"));
    return plain.match(id).hasMatch();
}

// Null, a missing member or a number gives nullopt, while an empty string stays a present, empty
// value.
std::optional<QString> optionalText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

SignInAttempt signInFromJson(const QJsonObject& json) {
    return {json.value(QLatin1String("id")).toString(), json.value(QLatin1String("status")).toString()};
}

// A missing "unverified_fields" gives an empty list; an entry that is not a string becomes an
// empty one.
SignUpAttempt signUpFromJson(const QJsonObject& json) {
    SignUpAttempt attempt{
        json.value(QLatin1String("id")).toString(), json.value(QLatin1String("status")).toString(), {}};
    for (const QJsonValue& field : json.value(QLatin1String("unverified_fields")).toArray())
        attempt.unverifiedFields.append(field.toString());
    return attempt;
}

// Also the answer for an id that plainIdentifier() refuses, so the caller sees one message for
// both cases.
AuthError unreadable() {
    return {AuthError::Kind::other, unexpectedAnswer};
}

// An attempt or a user record answers with its identifier.
bool hasIdentifier(const QJsonObject& response) {
    // Passed to send() as the usable test, so a 2xx answer without an id is refused before its
    // token or client is taken.
    return !response.value(QLatin1String("id")).toString().isEmpty();
}

} // namespace

ClerkClient::ClerkClient(Options options, QObject* parent)
    : AuthClient(parent), options_(std::move(options)), network_(std::make_unique<QNetworkAccessManager>()) {
    // The service never redirects its API; a redirect would carry the client token elsewhere.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ClerkClient::~ClerkClient() {
    // Pending calls never answer once the client is gone.
    for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>()) {
        // Disconnecting comes first because abort() emits finished(), which would otherwise run
        // the handler and the caller's callback on an object being destroyed.
        reply->disconnect();
        reply->abort();
    }
}

// Reads the service's host out of the key: a known prefix, then the base64 form of the host
// followed by '$'. For example "pk_test_YS5iJA==" decodes to "a.b$" and gives an https URL with
// the host a.b. Any step that fails gives nullopt.
std::optional<QUrl> ClerkClient::frontendApiUrl(const QString& publishableKey) {
    QString encoded;
    for (const QLatin1String prefix : {QLatin1String("pk_test_"), QLatin1String("pk_live_")})
        if (publishableKey.startsWith(prefix))
            encoded = publishableKey.mid(prefix.size());
    if (encoded.isEmpty())
        return std::nullopt;
    // Decoding stops at a bad character. The default would skip it, and a mistyped key could then
    // yield some other text.
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QString host = QString::fromLatin1(*decoded);
    if (!host.endsWith(QLatin1Char('$')))
        return std::nullopt;
    host.chop(1);
    // Wants at least two labels joined by dots, so "localhost" is refused, as is a host with a
    // port, a path or a user part.
    static const QRegularExpression hostName(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+$"));
    if (!hostName.match(host).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    return url;
}

// Names and values are escaped, so an '&' or '=' inside a password cannot be read as a separator:
// the field "password" with the value "a&b c" becomes "password=a%26b%20c". No fields give an
// empty body, as signOut() sends.
QByteArray ClerkClient::formEncode(const Fields& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// Used both for the user inside a session and for the answer to updateUser(). Missing members are
// tolerated: an empty object gives a user with an empty id and no addresses.
AuthUser ClerkClient::userFromJson(const QJsonObject& json) {
    AuthUser user;
    user.id = json.value(QLatin1String("id")).toString();
    user.firstName = optionalText(json.value(QLatin1String("first_name")));
    user.lastName = optionalText(json.value(QLatin1String("last_name")));
    user.primaryEmailAddressId = optionalText(json.value(QLatin1String("primary_email_address_id")));
    for (const QJsonValue& entry : json.value(QLatin1String("email_addresses")).toArray()) {
        const QJsonObject address = entry.toObject();
        user.emailAddresses.append({address.value(QLatin1String("id")).toString(),
                                    address.value(QLatin1String("email_address")).toString()});
    }
    return user;
}

void ClerkClient::configure(const QString& publishableKey, const AuthClientSettings& settings) {
    Q_UNUSED(settings); // no debug output, no telemetry; the token store is chosen by the owner
    // A base URL in the options wins over the key. With neither usable, baseUrl_ stays empty and
    // the failure shows up at the next request, not here.
    baseUrl_ = options_.baseUrl ? options_.baseUrl : frontendApiUrl(publishableKey);
}

std::optional<AuthUser> ClerkClient::currentUser() const {
    return user_;
}

// Replaces the attempts, the user and the session id together. JSON null clears them all; any
// other value that is not an object is ignored and leaves the state as it was.
void ClerkClient::takeClient(const QJsonValue& value) {
    const QJsonObject client = value.toObject();
    if (value.isNull()) {
        signIn_.reset();
        signUp_.reset();
        user_.reset();
        sessionId_.clear();
        return;
    }
    if (!value.isObject())
        return;
    const QJsonValue signIn = client.value(QLatin1String("sign_in"));
    // The client object is a full snapshot, not a patch: an attempt it leaves out is dropped here
    // too.
    signIn_ = signIn.isObject() ? std::optional(signInFromJson(signIn.toObject())) : std::nullopt;
    const QJsonValue signUp = client.value(QLatin1String("sign_up"));
    signUp_ = signUp.isObject() ? std::optional(signUpFromJson(signUp.toObject())) : std::nullopt;
    // Cleared before the search, so that nobody is signed in when no session matches.
    user_.reset();
    sessionId_.clear();
    const QString active = client.value(QLatin1String("last_active_session_id")).toString();
    for (const QJsonValue& entry : client.value(QLatin1String("sessions")).toArray()) {
        const QJsonObject session = entry.toObject();
        // Only the last active session counts, and only while its status is "active". If "s2" was
        // last active but has ended, an active "s1" beside it does not sign anyone in.
        if (active.isEmpty() || session.value(QLatin1String("id")).toString() != active)
            continue;
        if (session.value(QLatin1String("status")).toString() != QLatin1String("active"))
            continue;
        sessionId_ = active;
        user_ = userFromJson(session.value(QLatin1String("user")).toObject());
    }
}

// What has come of one request's answer so far.
struct ClerkClient::Reading {
    QByteArray body;
    // Kept apart from the reply's own error, because abort() reports a cancelled operation
    // whatever the reason for it was.
    bool timedOut = false;
    bool tooLarge = false;
};

// Sends one request and passes answer either the "response" object or an error. The fields form
// the body, except with GET, which sends none. usable, when given, is a test the response has to
// pass before anything of the answer is kept.
void ClerkClient::send(const QByteArray& method, const QString& path, const Fields& fields, Answer answer,
                       const QUrlQuery& extraQuery, Usable usable) {
    if (!baseUrl_ || !baseUrl_->isValid()) {
        const AuthError error{AuthError::Kind::other,
                              QStringLiteral("The publishable key does not name a sign-in service.")};
        // Goes through the event loop, so the callback does not run inside the caller's own call,
        // and is dropped if the client is destroyed first.
        QTimer::singleShot(0, this, [answer, error] { answer(error); });
        return;
    }
    // The queued lambda holds copies of the arguments and calls send() again from the start once
    // the token is known.
    if (!tokenLoaded_ && options_.tokenStore) {
        // The first requests wait for the kept token (the keyring answers later).
        waitingForToken_.push_back([this, method, path, fields, answer, extraQuery, usable] {
            send(method, path, fields, answer, extraQuery, usable);
        });
        // Only the first waiting request starts the load; later ones just join the queue.
        if (!loadingToken_) {
            loadingToken_ = true;
            // The store may answer after this client is gone; the guarded pointer is then null.
            QPointer<ClerkClient> self(this);
            options_.tokenStore->load([self](std::optional<QString> token) {
                if (!self)
                    return;
                self->token_ = token.value_or(QString());
                // Has to be set before the queue runs, since each queued request enters send()
                // again and would otherwise be queued once more. No stored token leaves token_
                // empty, which still counts as loaded.
                self->tokenLoaded_ = true;
                // The queue is moved out first, so the loop walks a local list that nothing else
                // can change. Requests go out in the order they were made.
                for (auto waiting = std::exchange(self->waitingForToken_, {}); const auto& request : waiting)
                    request();
            });
        }
        return;
    }
    tokenLoaded_ = true;
    QUrl url = *baseUrl_;
    // Appended, not replaced, so a base URL with a path of its own keeps it: "/x" and "/v1/client"
    // give "/x/v1/client".
    url.setPath(url.path() + path);
    QUrlQuery query = extraQuery;
    query.addQueryItem(QStringLiteral("_is_native"), QStringLiteral("1"));
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // The token is sent bare, without a scheme word, just as finished() reads it from the answer's
    // header.
    if (!token_.isEmpty())
        request.setRawHeader("Authorization", token_.toUtf8());
    const QByteArray body = formEncode(fields);
    QNetworkReply* reply =
        method == "GET" ? network_->get(request) : network_->sendCustomRequest(request, method, body);
    // Only the method and the path are logged. Keep the fields and the token out, as they carry
    // passwords and codes.
    qCDebug(lcClerk).noquote() << method << path;

    auto reading = std::make_shared<Reading>();
    const qint64 limit = options_.maxAnswerBytes;
    // A child of the reply, so it goes away with it. It runs once over the whole exchange and is
    // not restarted by arriving data.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, reading] {
        // The flag is set before abort(), because abort() emits finished(), whose handler reads
        // it.
        reading->timedOut = true;
        reply->abort();
    });
    timer->start(options_.requestTimeoutMs);
    // The body is taken as it comes, so that Qt holds no more of it than one read, and the
    // reply is aborted as soon as it says or shows that it is larger than any answer of the
    // service.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, reading, limit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            reading->tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, reading, limit] {
        if (reading->tooLarge)
            return;
        // Reads at most one byte past the limit, which is enough to prove the excess: with a limit
        // of 10 and 8 bytes held, read(3) can bring the body to 11.
        reading->body += reply->read(limit + 1 - reading->body.size());
        if (reading->body.size() > limit) {
            reading->tooLarge = true;
            reading->body.clear();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, reading, usable, answer] {
        // Deleted later, since the reply is still emitting its signal here.
        reply->deleteLater();
        finished(reply, *reading, usable, answer);
    });
}

// Sorts the outcome in a fixed order: too large, no HTTP answer or timed out, refused by the
// service, not usable, accepted. Each branch calls answer once, and only the last one touches the
// token or the client state.
void ClerkClient::finished(QNetworkReply* reply, const Reading& reading, const Usable& usable,
                           const Answer& answer) {
    const QString path = reply->url().path();
    // Becomes 0 when the connection failed before an HTTP status arrived.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qCDebug(lcClerk).noquote() << "answer" << path << status;

    if (reading.tooLarge) {
        qCInfo(lcClerk).noquote() << "answer too large:" << path << status;
        answer(AuthError{AuthError::Kind::other, tooLargeAnswer});
        return;
    }
    // The flag is tested as well, since a timeout in the middle of a body already has a status
    // such as 200.
    if (status == 0 || reading.timedOut) {
        AuthError error{AuthError::Kind::network, reply->errorString()};
        switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
            error.kind = AuthError::Kind::cannotConnect;
            break;
        case QNetworkReply::TimeoutError:
            error.kind = AuthError::Kind::timedOut;
            break;
        // A computer without a network cannot look the host up: Qt answers "host not found",
        // which the user should read as being offline.
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
            error.kind = AuthError::Kind::notConnected;
            break;
        default:
            break;
        }
        // Overrides the switch, which sees only the cancelled operation and would leave the kind
        // at network.
        if (reading.timedOut)
            error.kind = AuthError::Kind::timedOut;
        qCInfo(lcClerk).noquote() << "request failed:" << path << reply->error();
        answer(error);
        return;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reading.body + reply->readAll(), &parseError);
    const QJsonObject root = document.object();
    if (status >= 400) {
        // An error page that is not JSON gives empty objects all the way down, not a failure. Both
        // messages are then empty and the text falls back to the status, as in "(HTTP 502)".
        const QJsonObject first = root.value(QLatin1String("errors")).toArray().first().toObject();
        QString message = first.value(QLatin1String("long_message")).toString();
        if (message.isEmpty())
            message = first.value(QLatin1String("message")).toString();
        if (message.isEmpty())
            message =
                QStringLiteral("The sign-in service could not complete the request (HTTP %1).").arg(status);
        qCInfo(lcClerk).noquote() << "request refused:" << path << status
                                  << first.value(QLatin1String("code")).toString();
        answer(AuthError{AuthError::Kind::service, message});
        return;
    }
    // Only a successful answer whose body reads, and whose response the call can use, is
    // taken: a redirect, an error page or a broken body never changes who is signed in, not
    // even through the client token in its headers.
    const QJsonObject response = root.value(QLatin1String("response")).toObject();
    // Redirects are not followed, so a 302 ends here. A missing or null "response" reaches usable
    // as an empty object; calls without a usable test accept that, and load() relies on it.
    if (status < 200 || status >= 300 || parseError.error != QJsonParseError::NoError ||
        !document.isObject() || (usable && !usable(response))) {
        qCInfo(lcClerk).noquote() << "answer not taken:" << path << status;
        answer(unreadable());
        return;
    }

    // A new client token comes back in the Authorization header.
    const QByteArray token = reply->rawHeader("Authorization");
    // Stored before answer() runs, so a request started from the callback already carries the new
    // token. An unchanged token is not saved again.
    if (!token.isEmpty() && QString::fromUtf8(token) != token_) {
        token_ = QString::fromUtf8(token);
        if (options_.tokenStore)
            options_.tokenStore->save(token_);
    }
    // Also done before answer(), so currentUser() is up to date when the callback asks for it.
    if (root.value(QLatin1String("client")).isObject())
        takeClient(root.value(QLatin1String("client")));
    answer(response);
}

// The common path of the sign-in and sign-up calls: errors pass through unchanged, and parse runs
// only on a response that has an id.
template <class T, class Parse>
void ClerkClient::attempt(const QByteArray& method, const QString& path, const Fields& fields, Parse parse,
                          AuthCallback<T> done) {
    send(
        method, path, fields,
        [done, parse](const AuthResult<QJsonObject>& result) {
            if (!result.ok())
                done(result.error());
            else
                done(parse(result.value()));
        },
        {}, hasIdentifier);
}

// Brings back the signed-in user from the stored token. Here the response is the client object
// itself, not accompanied by one, so it is handed to takeClient() directly.
void ClerkClient::load(AuthCallback<AuthDone> done) {
    send("GET", QStringLiteral("/v1/client"), {}, [this, done](const AuthResult<QJsonObject>& result) {
        if (!result.ok()) {
            done(result.error());
            return;
        }
        // An empty answer: the service keeps no client for this token yet.
        takeClient(result.value().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(result.value()));
        done(AuthDone{});
    });
}

// A password takes precedence: when both are given, strategy is ignored. With neither, only the
// identifier is sent.
void ClerkClient::createSignIn(const QString& identifier, const std::optional<QString>& password,
                               const std::optional<QString>& strategy, AuthCallback<SignInAttempt> done) {
    Fields fields{{QStringLiteral("identifier"), identifier}};
    if (password) {
        fields.append({QStringLiteral("strategy"), QStringLiteral("password")});
        fields.append({QStringLiteral("password"), *password});
    } else if (strategy) {
        fields.append({QStringLiteral("strategy"), *strategy});
    }
    attempt<SignInAttempt>("POST", QStringLiteral("/v1/client/sign_ins"), fields, signInFromJson, done);
}

void ClerkClient::attemptFirstFactor(const SignInAttempt& signIn, const QString& strategy,
                                     const QString& code, AuthCallback<SignInAttempt> done) {
    // Refused before any request, but still answered from the event loop, as send() does for a
    // missing base URL.
    if (!plainIdentifier(signIn.id))
        return QTimer::singleShot(0, this, [done] { done(unreadable()); });
    attempt<SignInAttempt>(
        "POST", QStringLiteral("/v1/client/sign_ins/%1/attempt_first_factor").arg(signIn.id),
        {{QStringLiteral("strategy"), strategy}, {QStringLiteral("code"), code}}, signInFromJson, done);
}

// Continues the sign-in attempt whose id it is given. The form carries text only, so the flag goes
// out as "true" or "false".
void ClerkClient::resetPassword(const SignInAttempt& signIn, const QString& newPassword,
                                bool signOutOfOtherSessions, AuthCallback<SignInAttempt> done) {
    if (!plainIdentifier(signIn.id))
        return QTimer::singleShot(0, this, [done] { done(unreadable()); });
    attempt<SignInAttempt>("POST", QStringLiteral("/v1/client/sign_ins/%1/reset_password").arg(signIn.id),
                           {{QStringLiteral("password"), newPassword},
                            {QStringLiteral("sign_out_of_other_sessions"),
                             signOutOfOtherSessions ? QStringLiteral("true") : QStringLiteral("false")}},
                           signInFromJson, done);
}

// Starts the sign-up. The id in its result is what updateSignUp() and the two verification calls
// put into their paths.
void ClerkClient::createSignUp(const QString& emailAddress, const QString& password,
                               AuthCallback<SignUpAttempt> done) {
    attempt<SignUpAttempt>(
        "POST", QStringLiteral("/v1/client/sign_ups"),
        {{QStringLiteral("email_address"), emailAddress}, {QStringLiteral("password"), password}},
        signUpFromJson, done);
}

// Sends both names even when they are empty, unlike updateUser(), which leaves out a name that is
// not given.
void ClerkClient::updateSignUp(const SignUpAttempt& signUp, const QString& firstName, const QString& lastName,
                               AuthCallback<SignUpAttempt> done) {
    if (!plainIdentifier(signUp.id))
        return QTimer::singleShot(0, this, [done] { done(unreadable()); });
    attempt<SignUpAttempt>(
        "PATCH", QStringLiteral("/v1/client/sign_ups/%1").arg(signUp.id),
        {{QStringLiteral("first_name"), firstName}, {QStringLiteral("last_name"), lastName}}, signUpFromJson,
        done);
}

// Asks the service to start the verification, such as by mailing a code;
// attemptSignUpVerification() then hands that code back.
void ClerkClient::prepareSignUpVerification(const SignUpAttempt& signUp, const QString& strategy,
                                            AuthCallback<SignUpAttempt> done) {
    if (!plainIdentifier(signUp.id))
        return QTimer::singleShot(0, this, [done] { done(unreadable()); });
    attempt<SignUpAttempt>("POST",
                           QStringLiteral("/v1/client/sign_ups/%1/prepare_verification").arg(signUp.id),
                           {{QStringLiteral("strategy"), strategy}}, signUpFromJson, done);
}

// If the accepted answer comes with a client that has an active session, finished() has already
// set the user by the time done runs.
void ClerkClient::attemptSignUpVerification(const SignUpAttempt& signUp, const QString& strategy,
                                            const QString& code, AuthCallback<SignUpAttempt> done) {
    if (!plainIdentifier(signUp.id))
        return QTimer::singleShot(0, this, [done] { done(unreadable()); });
    attempt<SignUpAttempt>(
        "POST", QStringLiteral("/v1/client/sign_ups/%1/attempt_verification").arg(signUp.id),
        {{QStringLiteral("strategy"), strategy}, {QStringLiteral("code"), code}}, signUpFromJson, done);
}

// Local state is cleared only after the service has agreed: on an error the user, the session and
// the token all stay as they were.
void ClerkClient::signOut(AuthCallback<AuthDone> done) {
    send("DELETE", QStringLiteral("/v1/client/sessions"), {},
         [this, done](const AuthResult<QJsonObject>& result) {
             if (!result.ok()) {
                 done(result.error());
                 return;
             }
             // A "sessions" member marks the response as a client object, whose attempts are then
             // taken over as well.
             if (result.value().contains(QLatin1String("sessions")))
                 takeClient(result.value());
             // Whatever else the answer holds, no session of this client is active any more,
             // and nothing of it is kept: the next sign-in starts a new client.
             user_.reset();
             sessionId_.clear();
             // Clearing here, after finished() has run, also removes a new token that came with
             // this very answer.
             token_.clear();
             if (options_.tokenStore)
                 options_.tokenStore->clear();
             done(AuthDone{});
         });
}

void ClerkClient::updateUser(const std::optional<QString>& firstName, const std::optional<QString>& lastName,
                             AuthCallback<AuthUser> done) {
    Fields fields;
    if (firstName)
        fields.append({QStringLiteral("first_name"), *firstName});
    if (lastName)
        fields.append({QStringLiteral("last_name"), *lastName});
    QUrlQuery query;
    // Names the session the change is meant for; without one, the parameter is left out.
    if (!sessionId_.isEmpty())
        query.addQueryItem(QStringLiteral("_clerk_session_id"), sessionId_);
    send(
        "PATCH", QStringLiteral("/v1/me"), fields,
        [this, done](const AuthResult<QJsonObject>& result) {
            if (!result.ok()) {
                done(result.error());
                return;
            }
            const AuthUser user = userFromJson(result.value());
            // The user may have signed out or changed while the request was under way, so the
            // record is replaced only if the same id is still signed in. The caller gets the
            // answered user either way.
            if (user_ && user_->id == user.id)
                user_ = user;
            done(user);
        },
        query, hasIdentifier);
}

} // namespace tavrello
