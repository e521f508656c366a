// The account control: when "Sign in" starts the service set-up, its two faces, its colour,
// and the sheets it presents.
#include "account/AuthControls.h"
#include "ScriptedAuthClient.h"
#include "account/AuthenticationManager.h"
#include "account/AuthenticationView.h"

#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrello;
using tavrello::test::ScriptedClient;

namespace {

// Presses the account control against a real manager whose client is scripted, and counts the
// clients made and the set-ups started. Counted supplies the manager with its key, a client
// factory and a long time-out, and keeps a pointer to the client the factory hands over. Pressing
// only queues the set-up check, so a test runs the event loop first and then calls the client's
// load_ to end the set-up. The last test needs no set-up and looks at the drawn icon alone.
struct Counted {
    Counted() {
        AuthenticationManager::Services services;
        services.publishableKey = [] {
            return std::optional<QString>("pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk");
        };
        // Captures this, so a Counted must stay where it was built. The manager's side receives
        // ownership; client is only a view and stays null until the factory runs.
        services.makeClient = [this]() -> std::unique_ptr<AuthClient> {
            ++clientsMade;
            auto c = std::make_unique<ScriptedClient>();
            client = c.get();
            return c;
        };
        services.initializationTimeoutMs = 60000;
        manager = std::make_unique<AuthenticationManager>(services);
        // A bool adds 1 for true and 0 for false, so only the starts of a set-up are counted, not
        // their ends.
        QObject::connect(manager.get(), &AuthenticationManager::isSettingUpChanged,
                         [this](bool on) { setUps += on; });
    }
    std::unique_ptr<AuthenticationManager> manager;
    ScriptedClient* client = nullptr;
    int clientsMade = 0;
    int setUps = 0;
};

TEST(AuthControls, TheFirstPressStartsTheSetUpExactlyOnceAndOpensTheSheet) {
    Counted c;
    QWidget window;
    // The window owns the control and is declared after c, so the control is destroyed before the
    // manager it was given.
    auto* controls = new AuthControls(*c.manager, &window);
    window.show();
    QToolButton* button = controls->signInButton();
    EXPECT_EQ(button->text(), "Sign in");
    EXPECT_EQ(button->toolTip(), "Sign in");

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(controls->authIsPresented()) << "the sheet is asked for before the set-up check runs";
    ASSERT_TRUE(controls->presentedSheet());
    EXPECT_TRUE(controls->presentedSheet()->isVisible());
    // A second press before the queued check has run must not start a second set-up.
    controls->signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.client && c.client->load_; }));
    // Gives a check queued by the second press its chance to run, so that a second start would
    // show in the counts below.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.setUps, 1);
    EXPECT_EQ(c.clientsMade, 1);
    EXPECT_TRUE(c.manager->isSettingUp());

    // The set-up ends with a stored session: the control turns into the avatar while the
    // sign-in sheet stays open (it closes itself because the user is now signed in).
    AuthUser ada;
    ada.firstName = "Ada";
    // The user has to be in place before the load is answered, so that the session is there when
    // the set-up ends.
    c.client->user = ada;
    c.client->load_(AuthDone{});
    EXPECT_TRUE(c.manager->isAuthenticated());
    EXPECT_FALSE(button->isVisibleTo(&window));
    EXPECT_TRUE(controls->profileButton()->isVisibleTo(&window));
    EXPECT_EQ(controls->profileButton()->initials(), "A");

    // Later presses only open the sheet.
    c.manager->signOut(); // refused quietly: nothing runs, nothing starts
    controls->signIn();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.setUps, 1);
}

TEST(AuthControls, NoSetUpWhileOfflineOrLoading) {
    Counted offline;
    offline.manager->continueOffline();
    AuthControls a(*offline.manager);
    a.signIn();
    QCoreApplication::processEvents();
    EXPECT_EQ(offline.setUps, 0);
    EXPECT_TRUE(a.authIsPresented());

    Counted running;
    running.manager->initializeAuthentication();
    AuthControls b(*running.manager);
    b.signIn();
    QCoreApplication::processEvents();
    EXPECT_EQ(running.setUps, 1) << "the running set-up is not started again";
}

TEST(AuthControls, SignInIsDrawnInTheTextColourOfTheAppearance) {
    Counted c;
    AuthControls controls(*c.manager);
    for (const QColor text : {QColor(Qt::black), QColor(240, 240, 240)}) {
        QPalette palette = controls.palette();
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::ButtonText, text);
        controls.setPalette(palette);
        EXPECT_EQ(controls.signInButton()->palette().color(QPalette::ButtonText), text);
        const QImage icon = controls.signInButton()
                                ->icon()
                                .pixmap(QSize(16, 16), 2.0)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        // Starts fully transparent and ends as the most opaque pixel, because blended edge pixels
        // would not show the true colour.
        QRgb inked = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) > qAlpha(inked))
                    inked = icon.pixel(x, y);
        // Without this an empty icon would pass for black text: inked would stay 0, whose grey
        // value 0 equals that of black.
        EXPECT_GT(qAlpha(inked), 200);
        EXPECT_NEAR(qGray(inked), qGray(text.rgb()), 8) << "the person symbol follows the text colour";
    }
}

} // namespace
