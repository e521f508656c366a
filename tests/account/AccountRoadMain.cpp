// The whole application in a real X window with the sign-in service played by a scripted
// server on 127.0.0.1 and the application's own session store (the desktop keyring on the
// session bus it is given, else the private file). Run twice, as two starts of the
// application, told which by TAVRELLO_ACCOUNT_ROAD_RUN:
// - "sign-in": "Sign in" in the home header opens the sign-in sheet (stop "sign-in-empty",
//   before anything is typed), the e-mail and password are typed as a person types them
//   (stop "sign-in") and Return signs in.
// - "restart": "Sign in" finds the kept session and signs in with nothing typed; the avatar
//   opens the profile sheet (stop "profile") and "Sign Out" ends the session.
//
// Protocol (see RoadDriver.h): "RECT sheet …" before each stop; "FORM <width of the e-mail
// input's frame> <width of the sheet> <inputs showing a message> <strength meters shown>" at
// "sign-in-empty"; "SIGNEDIN <initials>" once the avatar shows; "TOKENSENT yes|no" whether
// the restart's first request carried the kept token; "KEPT yes|no" whether the store holds
// a session once the run's work is written; "DATAFOLDER <path>" the application's data folder
// (where the private file would be); "SIGNEDOUT" after the sign-out.
#include "FakeAuthServer.h"
#include "account/AuthControls.h"
#include "account/AuthenticationManager.h"
#include "account/ClerkClient.h"
#include "account/FormFieldContainer.h"
#include "account/PasswordField.h"
#include "account/SessionTokenStore.h"
#include "app/TavrelloApp.h"
#include "support/AppRoadSteps.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

using namespace tavrello;
using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

template <class T> T* waitForTopLevel(const char* name) {
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name) && w->isVisible())
                    found = qobject_cast<T*>(w);
            return found != nullptr;
        },
        10000);
    if (!found)
        fail(std::string("no ") + name + " on screen");
    return found;
}

void typeInto(QLineEdit* field, const QString& text) {
    clickThroughWindow(field, QPoint(field->width() / 2, field->height() / 2));
    ensure(QTest::qWaitFor([&] { return field->hasFocus(); }, 3000), "the field did not take the focus");
    QTest::keyClicks(field, text);
}

// Whether the store holds a session, asked after everything the run wrote (calls take
// effect in order).
bool holdsSession(SessionTokenStore& store) {
    std::optional<std::optional<QString>> loaded;
    store.load([&](std::optional<QString> token) { loaded = token; });
    ensure(QTest::qWaitFor([&] { return loaded.has_value(); }, 30000), "the session store did not answer");
    return loaded->has_value();
}

// "Sign in" in the home header, once the set-up it starts has ended.
QPointer<QWidget> pressSignIn(TavrelloApp& app) {
    auto* signIn = find<QToolButton>(app.window(), "auth-sign-in-button");
    ensure(signIn->isVisible(), "no Sign in in the home header");
    clickThroughWindow(signIn, QPoint(signIn->width() / 2, signIn->height() / 2));
    QPointer<QWidget> sheet = waitForTopLevel<QWidget>("authentication-sheet");
    ensure(QTest::qWaitFor([&] { return !app.authManager().isLoading(); }, 15000), "the set-up did not end");
    ensure(app.authManager().isAuthenticationAvailable(), "the service is not available");
    return sheet;
}

AuthProfileButton* waitForAvatar(TavrelloApp& app) {
    ensure(QTest::qWaitFor([&] { return app.authManager().isAuthenticated(); }, 8000), "not signed in");
    auto* avatar = find<AuthProfileButton>(app.window(), "auth-profile-button");
    ensure(QTest::qWaitFor([&] { return avatar->isVisible(); }, 3000), "no avatar");
    std::printf("SIGNEDIN %s\n", avatar->initials().toUtf8().constData());
    return avatar;
}

// The sign-in sheet as it opens: how wide its form is, and what it says before anything is
// typed.
void reportForm(QWidget* sheet) {
    auto* email = find<QLineEdit>(sheet, "auth-email");
    int messages = 0, meters = 0;
    for (const FormFieldContainer* box : sheet->findChildren<FormFieldContainer*>())
        messages += box->isVisible() && box->showsError();
    for (const PasswordField* field : sheet->findChildren<PasswordField*>())
        meters += field->strengthView()->isVisible();
    std::printf("FORM %d %d %d %d\n", email->parentWidget()->parentWidget()->width(), sheet->width(),
                messages, meters);
}

} // namespace

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    const bool restart = qEnvironmentVariable("TAVRELLO_ACCOUNT_ROAD_RUN") == QLatin1String("restart");
    std::printf("DATAFOLDER %s\n",
                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toUtf8().constData());

    FakeAuthServer server;
    const QByteArray session =
        R"({"id":"client_1","sign_in":null,"sign_up":null,"last_active_session_id":"sess_1","sessions":[{"id":"sess_1","status":"active","user":{"id":"user_1","first_name":"Ada","last_name":"Lovelace","primary_email_address_id":"idn_1","email_addresses":[{"id":"idn_1","email_address":"ada@example.com"}]}}]})";
    if (!restart) {
        server.script("GET", "/v1/client", {200, R"({"response":null,"client":null})", {}});
        server.script("POST", "/v1/client/sign_ins",
                      {200, R"({"response":{"id":"sia_1","status":"complete"},"client":)" + session + "}",
                       "road-token"});
    } else {
        server.script("GET", "/v1/client", {200, R"({"response":)" + session + R"(,"client":null})", {}});
        server.script("DELETE", "/v1/client/sessions",
                      {200, R"({"response":{"id":"client_1","sessions":[]},"client":null})", {}});
    }

    // The application's own store, kept here too to ask it what it holds.
    std::shared_ptr<SessionTokenStore> store(makeDefaultSessionTokenStore());
    AuthenticationManager::Services services = AuthenticationManager::defaultServices();
    services.publishableKey = [] { return std::optional<QString>("pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk"); };
    services.makeClient = [&]() -> std::unique_ptr<AuthClient> {
        ClerkClient::Options options;
        options.baseUrl = server.baseUrl();
        options.tokenStore = store;
        return std::make_unique<ClerkClient>(options);
    };
    TavrelloApp app(AppStateManager::shared(), nullptr, std::make_unique<AuthenticationManager>(services));
    HomeView* home = startAtHome(app, QSize(1300, 900));

    if (!restart) {
        // The sheets delete themselves once they have done their work.
        QPointer<QWidget> sheet = pressSignIn(app);
        settle();
        reportForm(sheet);
        reportRect("sheet", sheet);
        shot("sign-in-empty");
        typeInto(find<QLineEdit>(sheet, "auth-email"), "ada@example.com");
        typeInto(find<QWidget>(sheet, "auth-password")->findChild<QLineEdit*>(), "Sup3r-secret");
        reportRect("sheet", sheet);
        shot("sign-in");

        typeKey(sheet, Qt::Key_Return);
        waitForAvatar(app);
        ensure(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 3000),
               "the sign-in sheet stayed open");
        std::printf("KEPT %s\n", holdsSession(*store) ? "yes" : "no");
    } else {
        // The kept session signs in at the set-up: the sheet closes itself, nothing typed.
        QPointer<QWidget> sheet = pressSignIn(app);
        AuthProfileButton* avatar = waitForAvatar(app);
        ensure(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 3000),
               "the sign-in sheet stayed open");
        const RecordedRequest* first = server.last("GET", "/v1/client");
        std::printf("TOKENSENT %s\n",
                    first && first->headers.value("authorization") == "road-token" ? "yes" : "no");

        clickThroughWindow(avatar, QPoint(18, 18));
        QPointer<QWidget> profile = waitForTopLevel<QWidget>("profile-sheet");
        reportRect("sheet", profile);
        shot("profile");
        clickThroughWindow(find<QPushButton>(profile, "profile-sign-out"), QPoint(20, 10));
        ensure(QTest::qWaitFor([&] { return !app.authManager().isAuthenticated(); }, 8000),
               "the sign-out did not end");
        ensure(QTest::qWaitFor([&] { return !profile || !profile->isVisible(); }, 3000),
               "the profile sheet stayed open");
        std::printf("SIGNEDOUT\n");
        std::printf("KEPT %s\n", holdsSession(*store) ? "yes" : "no");
    }
    (void)home;
    done();
    app.window()->close();
    return 0;
}
