// The whole application in a real X window with the sign-in service played by a scripted
// server on 127.0.0.1: "Sign in" in the home header opens the sign-in sheet (e-mail and
// password typed as a person types them: stop "sign-in"), Return signs in, the avatar opens
// the profile sheet (stop "profile"), "Sign Out" ends the session.
//
// Protocol (see RoadDriver.h): "RECT sheet …" before each stop; "SIGNEDIN <initials>" once
// the avatar shows; "SIGNEDOUT" at the end.
#include "FakeAuthServer.h"
#include "account/AuthControls.h"
#include "account/AuthenticationManager.h"
#include "account/ClerkClient.h"
#include "account/SessionTokenStore.h"
#include "app/TavrelloApp.h"
#include "support/AppRoadSteps.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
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

} // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    QTemporaryDir keep;

    FakeAuthServer server;
    const QByteArray session =
        R"({"id":"client_1","sign_in":null,"sign_up":null,"last_active_session_id":"sess_1","sessions":[{"id":"sess_1","status":"active","user":{"id":"user_1","first_name":"Ada","last_name":"Lovelace","primary_email_address_id":"idn_1","email_addresses":[{"id":"idn_1","email_address":"ada@example.com"}]}}]})";
    server.script("GET", "/v1/client", {200, R"({"response":null,"client":null})", {}});
    server.script(
        "POST", "/v1/client/sign_ins",
        {200, R"({"response":{"id":"sia_1","status":"complete"},"client":)" + session + "}", "road-token"});
    server.script("DELETE", "/v1/client/sessions",
                  {200, R"({"response":{"id":"client_1","sessions":[]},"client":null})", {}});

    AuthenticationManager::Services services = AuthenticationManager::defaultServices();
    services.publishableKey = [] { return std::optional<QString>("pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk"); };
    services.makeClient = [&]() -> std::unique_ptr<AuthClient> {
        ClerkClient::Options options;
        options.baseUrl = server.baseUrl();
        options.tokenStore = std::make_shared<FileSessionTokenStore>(keep.filePath("session-token"));
        return std::make_unique<ClerkClient>(options);
    };
    TavrelloApp app(AppStateManager::shared(), nullptr, std::make_unique<AuthenticationManager>(services));
    HomeView* home = startAtHome(app, QSize(1300, 900));

    auto* signIn = find<QToolButton>(app.window(), "auth-sign-in-button");
    ensure(signIn->isVisible(), "no Sign in in the home header");
    clickThroughWindow(signIn, QPoint(signIn->width() / 2, signIn->height() / 2));
    // The sheets delete themselves once they have done their work.
    QPointer<QWidget> sheet = waitForTopLevel<QWidget>("authentication-sheet");
    ensure(QTest::qWaitFor([&] { return !app.authManager().isLoading(); }, 8000), "the set-up did not end");
    ensure(app.authManager().isAuthenticationAvailable(), "the service is not available");
    typeInto(find<QLineEdit>(sheet, "auth-email"), "ada@example.com");
    typeInto(find<QWidget>(sheet, "auth-password")->findChild<QLineEdit*>(), "Sup3r-secret");
    reportRect("sheet", sheet);
    shot("sign-in");

    typeKey(sheet, Qt::Key_Return);
    ensure(QTest::qWaitFor([&] { return app.authManager().isAuthenticated(); }, 8000),
           "the sign-in did not complete");
    ensure(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 3000),
           "the sign-in sheet stayed open");
    auto* avatar = find<AuthProfileButton>(app.window(), "auth-profile-button");
    ensure(QTest::qWaitFor([&] { return avatar->isVisible(); }, 3000), "no avatar");
    std::printf("SIGNEDIN %s\n", avatar->initials().toUtf8().constData());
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
    (void)home;
    done();
    app.window()->close();
    return 0;
}
