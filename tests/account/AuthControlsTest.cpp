// The "Sign in" control: when it starts the sign-in service set-up, and the sheet it presents.
#include "account/AuthControls.h"
#include "account/AuthenticationManager.h"

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {

// A manager whose loading state the test can set, as a running set-up would.
class LoadingManager : public AuthenticationManager {
public:
    void startLoading() { setLoading(true); }
};

struct Fixture {
    explicit Fixture(AuthenticationManager& manager)
        : controls(manager, [this](AuthenticationManager& m, QWidget* parent) -> QDialog* {
              sheetManager = &m;
              sheet = new QDialog(parent);
              ++sheetsBuilt;
              return sheet;
          }) {
        controls.show();
    }
    AuthenticationManager* sheetManager = nullptr;
    QPointer<QDialog> sheet;
    int sheetsBuilt = 0;
    AuthControls controls;
};

TEST(AuthControls, SignInButtonStartsTheSetUpOnceAndPresentsTheSheet) {
    AuthenticationManager manager;
    Fixture f(manager);
    QToolButton* button = f.controls.signInButton();
    EXPECT_EQ(button->text(), QStringLiteral("Sign in"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Sign in"));
    EXPECT_FALSE(f.controls.authIsPresented());

    QTest::mouseClick(button, Qt::LeftButton);
    // The set-up ran: without a service client this build continues offline at once.
    EXPECT_FALSE(manager.isAuthenticationAvailable());
    EXPECT_TRUE(manager.isOfflineMode());
    EXPECT_FALSE(manager.isLoading());
    EXPECT_TRUE(f.controls.authIsPresented());
    ASSERT_TRUE(f.sheet);
    EXPECT_EQ(f.sheetManager, &manager);
    EXPECT_TRUE(f.sheet->isVisible());

    f.sheet->reject();
    EXPECT_FALSE(f.controls.authIsPresented());
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.sheet.isNull(); }));

    // Pressed again, the sheet comes back.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(f.controls.authIsPresented());
    EXPECT_EQ(f.sheetsBuilt, 2);
}

TEST(AuthControls, NoSetUpWhileOfflineOrLoading) {
    AuthenticationManager offline;
    offline.continueOffline();
    Fixture a(offline);
    a.controls.signIn();
    EXPECT_TRUE(offline.isAuthenticationAvailable()) << "the set-up must not run after continuing offline";
    EXPECT_TRUE(a.controls.authIsPresented());

    LoadingManager loading;
    loading.startLoading();
    Fixture b(loading);
    b.controls.signIn();
    EXPECT_TRUE(loading.isAuthenticationAvailable()) << "the set-up must not start twice";
    EXPECT_TRUE(loading.isLoading());
    EXPECT_TRUE(b.controls.authIsPresented());
}

} // namespace
