// The sign-in sheet, the profile sheet and their components, offscreen, driven by clicks and
// keys against a manager whose client the test answers.
#include "ScriptedAuthClient.h"
#include "account/AccountButtons.h"
#include "account/AuthenticationManager.h"
#include "account/AuthenticationView.h"
#include "account/FormFieldContainer.h"
#include "account/PasswordField.h"
#include "account/UserProfileView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrello;
using tavrello::test::ScriptedClient;
using Field = AuthenticationView::FocusField;
using Mode = AuthenticationView::AuthMode;
using Body = AuthenticationView::Body;

namespace {

// A fixture that ends its constructor with a manager whose client has finished loading and has no
// user set. The test plays the service: the client stores a callback for a call, and the test
// invokes that callback with the answer it wants.
struct Online {
    Online() {
        AuthenticationManager::Services services;
        services.publishableKey = [] {
            return std::optional<QString>("pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk");
        };
        // The raw pointer is taken before ownership passes to the caller, so the tests can still
        // reach the client. The lambda captures this, so the fixture must stay at the address
        // where it was built.
        services.makeClient = [this]() -> std::unique_ptr<AuthClient> {
            auto c = std::make_unique<ScriptedClient>();
            client = c.get();
            return c;
        };
        // A minute is far longer than the wait below, so the set-up's own timeout does not fire
        // while a test is still answering.
        services.initializationTimeoutMs = 60000;
        manager = std::make_unique<AuthenticationManager>(services);
        manager->initializeAuthentication();
        // The client may be made from the event loop, so the wait runs events until the factory
        // has been called and the client holds a load callback to answer.
        if (!QTest::qWaitFor([&] { return client && client->load_; }))
            ADD_FAILURE() << "the set-up never asked the client";
        // Answers the load with success. The callback runs inside this call, so no further wait is
        // needed.
        client->load_(AuthDone{});
    }
    std::unique_ptr<AuthenticationManager> manager;
    ScriptedClient* client = nullptr;
};

// Adds a shown sheet to the manager. The view holds on to the manager, so the order matters: the
// base builds the manager first, and the destructor deletes the view before the base lets the
// manager go.
struct Sheet : Online {
    Sheet() {
        view = new AuthenticationView(*manager);
        // The sheet closes itself after a sign-in and the tests read its inputs afterwards, so
        // closing must not delete it. The destructor below does that, once.
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        view->show();
        // Qt gives keyboard focus to a widget in the active window. Without this the focus checks,
        // and the messages that depend on leaving an input, would have nothing to work on.
        QApplication::setActiveWindow(view);
    }
    ~Sheet() { delete view; }

    // Finds a widget by its object name and reports the missing name in the test output when there
    // is none. The default type serves checks that need nothing beyond QWidget, such as
    // visibility.
    template <class T = QWidget> T* child(const char* name) const {
        T* found = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // For a password the object name belongs to the PasswordField, not to the line edit inside it,
    // so that type is tried first. Other names fall through to a plain QLineEdit.
    QLineEdit* edit(const char* name) const {
        if (auto* password = view->findChild<PasswordField*>(QString::fromLatin1(name)))
            return password->lineEdit();
        return child<QLineEdit>(name);
    }
    // Replaces the text as a user would. Taking the focus first matters, because it makes the
    // previously focused input one that was left, which can bring up that input's message. An
    // empty text just clears the input and leaves the focus there.
    void type(const char* name, const QString& text) const {
        QLineEdit* e = edit(name);
        e->setFocus();
        e->clear();
        QTest::keyClicks(e, text);
    }
    // The key goes straight to the named input and does not move the focus there first.
    void pressReturn(const char* name) const { QTest::keyClick(edit(name), Qt::Key_Return); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    // Gives the error shown under an input, or an empty string when there is none. A hint also
    // comes back from messageText(), so showsError() is asked first to keep hints from passing as
    // errors.
    QString message(const char* input) const {
        // A direct search rather than child(), because not finding a PasswordField is normal for a
        // plain input and must not count as a failure.
        QWidget* content = view->findChild<PasswordField*>(QString::fromLatin1(input));
        if (!content)
            content = child<QLineEdit>(input);
        // The input sits in an inner widget, and that widget sits in the container, hence two
        // steps up. A change to this nesting makes the cast give null and the method return an
        // empty string.
        auto* box = qobject_cast<FormFieldContainer*>(content->parentWidget()->parentWidget());
        return box && box->showsError() ? box->messageText() : QString();
    }

    AuthenticationView* view = nullptr;
};

TEST(AuthenticationView, OpensOnTheSignInFormWithTheFocusInTheEmail) {
    Sheet s;
    EXPECT_EQ(s.view->authMode(), Mode::signIn);
    EXPECT_EQ(s.child<QLabel>("auth-title")->text(), "Welcome back");
    EXPECT_EQ(s.child<QLabel>("auth-subtitle")->text(), "Sign in to your account");
    EXPECT_FALSE(s.child("auth-error-banner")->isVisible());
    EXPECT_EQ(s.view->focusedField(), Field::email);
    EXPECT_EQ(s.message("auth-email"), "") << "the sheet placed the focus; the user has not left the field";
    EXPECT_FALSE(s.button("auth-primary-button")->isEnabled());
    EXPECT_FALSE(s.button("auth-email-code")->isEnabled());

    // This address is still invalid, which the message two steps on confirms once the focus moves
    // to the password.
    s.type("auth-email", "ada@example");
    EXPECT_EQ(s.message("auth-email"), "") << "no message while the address is being typed";
    s.edit("auth-password")->setFocus();
    EXPECT_EQ(s.message("auth-email"), "Enter a valid email address") << "the field was left";
    s.edit("auth-email")->setFocus();
    EXPECT_FALSE(s.button("auth-email-code")->isEnabled()) << "a code needs a valid address";
    // The spaces around the address do not make it invalid, and the recorded call further down
    // shows it was sent without them.
    s.type("auth-email", "  ada@example.com ");
    EXPECT_TRUE(s.button("auth-email-code")->isEnabled());
    EXPECT_FALSE(s.button("auth-primary-button")->isEnabled());
    // One character is enough here. The eight-character rule is checked when a password is chosen,
    // as in the sign-up test.
    s.type("auth-password", "x");
    EXPECT_TRUE(s.button("auth-primary-button")->isEnabled());

    QTest::mouseClick(s.button("auth-primary-button"), Qt::LeftButton);
    EXPECT_EQ(s.client->calls.last(), "createSignIn ada@example.com with password");
    EXPECT_FALSE(s.button("auth-primary-button")->isEnabled()) << "disabled while the call runs";
    EXPECT_TRUE(static_cast<PrimaryButton*>(s.button("auth-primary-button"))->isBusy());
    // Return while the call runs starts nothing more.
    s.pressReturn("auth-password");
    // Still one call, so the Return above was ignored while the first was pending.
    EXPECT_EQ(s.client->calls.size(), 1);

    // A completed sign-in closes the sheet and empties it.
    AuthUser ada;
    // The user is put in place before the answer, because the callback runs at once and the next
    // line already expects the sheet to be closed.
    s.client->user = ada;
    s.client->signIn_(SignInAttempt{"sia", "complete"});
    EXPECT_FALSE(s.view->isVisible());
    EXPECT_TRUE(s.edit("auth-email")->text().isEmpty());
    EXPECT_TRUE(s.edit("auth-password")->text().isEmpty());
}

// The form as it opens is the form as it is used: as wide before anything is typed as after,
// no red line under an input the user has not left, and no strength meter (and no jump of
// the button under it) where a password is only entered.
TEST(AuthenticationView, TheSignInFormKeepsItsShapeAndSpeaksOnlyOnceAnInputIsLeft) {
    Sheet s;
    // Lets the pending layout work finish, so that the rectangles taken below are the settled
    // ones.
    QCoreApplication::processEvents();
    auto* emailBox = s.edit("auth-email")->parentWidget()->parentWidget();
    QPushButton* primary = s.button("auth-primary-button");
    // Positions are mapped to the sheet, since the two widgets may have different parents and
    // their own coordinates could not be compared.
    auto placeOf = [&](QWidget* w) { return QRect(w->mapTo(s.view, QPoint()), w->size()); };
    const QRect emailAtStart = placeOf(emailBox), buttonAtStart = placeOf(primary);
    // The sheet is 600 wide with 32 on either side of the form.
    EXPECT_EQ(emailAtStart.width(), s.view->width() - 64) << "the form spans the sheet from the start";
    EXPECT_EQ(buttonAtStart.width(), emailAtStart.width());
    EXPECT_TRUE(s.view->touchedFields().isEmpty());
    for (const char* input : {"auth-email", "auth-password"})
        EXPECT_EQ(s.message(input), "") << input;

    s.type("auth-email", "ada@example");
    QCoreApplication::processEvents();
    EXPECT_EQ(s.message("auth-email"), "");
    s.type("auth-password", "Sup3r-secret");
    QCoreApplication::processEvents();
    // Typing the password moved the focus out of the email, which marks that one as touched. The
    // password still has the focus and is not in the set.
    EXPECT_EQ(s.view->touchedFields(), QSet<Field>{Field::email});
    EXPECT_EQ(s.message("auth-email"), "Enter a valid email address");
    EXPECT_EQ(s.message("auth-password"), "") << "still being typed";
    EXPECT_FALSE(s.view->findChild<PasswordField*>("auth-password")->strengthView()->isVisibleTo(s.view));
    // The container now shows a message and has neither grown nor moved, so the room for that line
    // must be there from the start.
    EXPECT_EQ(placeOf(emailBox), emailAtStart);
    EXPECT_EQ(placeOf(primary), buttonAtStart) << "the button stays where it was";

    // Return in the last input is a press of the button: every message shows.
    s.type("auth-password", "");
    s.pressReturn("auth-password");
    EXPECT_EQ(s.message("auth-password"), "Password is required");
    EXPECT_TRUE(s.client->calls.isEmpty());
}

// Builds the view by hand instead of using Sheet, because the error has to be set before the view
// is constructed.
TEST(AuthenticationView, ABannerFromEarlierIsShownAndTheCloseButtonKeepsIt) {
    Online o;
    // A null string is still a message here. The state without an error is an empty optional,
    // which the mode switch test checks for.
    o.manager->setErrorMessage(QString());
    AuthenticationView view(*o.manager);
    view.show();
    EXPECT_TRUE(view.findChild<QWidget*>("auth-error-banner")->isVisible()) << "an empty message still shows";
    // A message set while the sheet is open reaches the banner without a reload or an event loop
    // pass.
    o.manager->setErrorMessage(QStringLiteral("Password is incorrect."));
    EXPECT_EQ(view.findChild<QLabel*>("auth-error-text")->text(), "Password is incorrect.");
    view.findChild<PasswordField*>("auth-password")->setText("secret");
    QTest::mouseClick(view.findChild<QToolButton*>("auth-close"), Qt::LeftButton);
    EXPECT_FALSE(view.isVisible());
    // Closing drops what was typed but leaves the manager's error alone, so a sheet opened later
    // can show it.
    EXPECT_EQ(o.manager->errorMessage(), QStringLiteral("Password is incorrect."));
    EXPECT_TRUE(view.findChild<PasswordField*>("auth-password")->text().isEmpty())
        << "no password outlives the sheet";
}

TEST(AuthenticationView, ReturnMovesTheFocusAndSubmitsOnlyAValidForm) {
    Sheet s;
    // Leaves an invalid address behind in a touched input, so the checks after the switch prove
    // that both the text's message and the touched state are gone.
    s.type("auth-email", "x");
    s.edit("auth-password")->setFocus();
    QTest::mouseClick(s.button("auth-mode-link"), Qt::LeftButton);
    EXPECT_EQ(s.view->authMode(), Mode::signUp);
    EXPECT_EQ(s.child<QLabel>("auth-title")->text(), "Create account");
    EXPECT_EQ(s.view->focusedField(), Field::firstName);
    EXPECT_TRUE(s.view->touchedFields().isEmpty()) << "a new mode starts untouched";
    EXPECT_EQ(s.message("auth-email"), "") << "nothing touched yet";
    EXPECT_FALSE(s.button("auth-primary-button")->isEnabled()) << "an empty form cannot create an account";

    // Each pair names the input where Return is pressed and the field that must have the focus
    // next. The inputs are empty at this point, so moving on does not depend on valid content.
    const std::pair<const char*, Field> order[] = {{"auth-first-name", Field::lastName},
                                                   {"auth-last-name", Field::email},
                                                   {"auth-email", Field::password},
                                                   {"auth-password", Field::confirmPassword}};
    for (const auto& [from, to] : order) {
        s.pressReturn(from);
        EXPECT_EQ(s.view->focusedField(), to) << from;
    }
    // Return in the last input of an invalid form shows every message and sends nothing.
    s.pressReturn("auth-confirm-password");
    EXPECT_TRUE(s.client->calls.isEmpty());
    EXPECT_EQ(s.message("auth-email"), "Email is required");
    EXPECT_EQ(s.message("auth-password"), "Password is required");
    EXPECT_EQ(s.message("auth-confirm-password"), "Please confirm your password");

    s.type("auth-first-name", "Ada");
    s.type("auth-email", "ada@example.com");
    // Seven characters, one short of the limit. The message shows during typing because the failed
    // submit above already brought out the messages.
    s.type("auth-password", "1234567");
    EXPECT_EQ(s.message("auth-password"), "Password must be at least 8 characters");
    // The meter helps choose the password; the confirmation only repeats it.
    auto meterShown = [&](const char* name) {
        return s.view->findChild<PasswordField*>(name)->strengthView()->isVisibleTo(s.view);
    };
    EXPECT_TRUE(meterShown("auth-password"));
    s.type("auth-password", "Abcdefg1");
    // Differs from the password in the case of the first letter, so the comparison must respect
    // case.
    s.type("auth-confirm-password", "abcdefg1");
    EXPECT_EQ(s.message("auth-confirm-password"), "Passwords do not match");
    EXPECT_FALSE(meterShown("auth-confirm-password"));
    EXPECT_FALSE(s.button("auth-primary-button")->isEnabled());
    s.type("auth-confirm-password", "Abcdefg1");
    EXPECT_TRUE(s.button("auth-primary-button")->isEnabled());
    s.pressReturn("auth-confirm-password");
    EXPECT_EQ(s.client->calls, QStringList{"createSignUp ada@example.com"}) << "one name alone is not sent";

    // A failed sign-up stays on the form with the service's message.
    s.client->signUp_(AuthError{AuthError::Kind::service, "That email address is taken."});
    // The typed values stay and the button can be pressed again, which the next step relies on.
    EXPECT_EQ(s.view->body(), Body::form);
    EXPECT_EQ(s.child<QLabel>("auth-error-text")->text(), "That email address is taken.");
    EXPECT_EQ(s.edit("auth-email")->text(), "ada@example.com");

    // A sign-up that waits for its e-mailed code opens the verification screen.
    QTest::mouseClick(s.button("auth-primary-button"), Qt::LeftButton);
    // Two answers are needed: the first completes the creation, which leads to a request for the
    // code, and the second completes that request.
    s.client->signUp_(SignUpAttempt{"sua", "missing_requirements", {"email_address"}});
    s.client->signUp_(SignUpAttempt{"sua", "missing_requirements", {"email_address"}});
    EXPECT_EQ(s.view->body(), Body::verification);
    EXPECT_EQ(s.child<QLabel>("auth-title")->text(), "Create account");
    EXPECT_EQ(s.child<QLabel>("auth-verification-text")->text(),
              "We sent a verification code to ada@example.com");

    // Codes: six digits, white space around them ignored.
    s.type("auth-verification-code", "12345");
    EXPECT_FALSE(s.button("auth-verify-button")->isEnabled());
    EXPECT_EQ(s.message("auth-verification-code"), "Enter the 6-digit code from the email");
    s.type("auth-verification-code", " 424242 ");
    // An assertion that ends the test, since a click on a disabled button would do nothing and the
    // later checks would mislead.
    ASSERT_TRUE(s.button("auth-verify-button")->isEnabled());
    s.pressReturn("auth-verification-code");
    // The three calls are the failed creation, the second creation and the request for the code. A
    // fourth would mean Return had submitted.
    EXPECT_EQ(s.client->calls.size(), 3) << "Return in the code field starts nothing";
    // The pending attempt is placed in the client before the click. The recorded call then shows
    // the code without the spaces typed around it.
    s.client->signUpAttempt = SignUpAttempt{"sua", "missing_requirements", {"email_address"}};
    QTest::mouseClick(s.button("auth-verify-button"), Qt::LeftButton);
    EXPECT_EQ(s.client->calls.last(), "attemptSignUpVerification 424242");
}

TEST(AuthenticationView, SignInByCodeOpensVerificationOnlyWhenTheCodeWasSent) {
    Sheet s;
    s.type("auth-email", "ada@example.com");
    QTest::mouseClick(s.button("auth-email-code"), Qt::LeftButton);
    EXPECT_EQ(s.client->calls.last(), "createSignIn ada@example.com email_code");
    // The error has no text of its own, so the banner's sentence comes from the kind. An error of
    // kind service, as in the sign-up test, shows the text it carries.
    s.client->signIn_(AuthError{AuthError::Kind::cannotConnect, ""});
    EXPECT_EQ(s.view->body(), Body::form);
    EXPECT_EQ(s.child<QLabel>("auth-error-text")->text(),
              "Cannot connect to authentication service. Please try again later.");
    QTest::mouseClick(s.button("auth-email-code"), Qt::LeftButton);
    // One answer is enough here, unlike the sign-up, where creating the account and asking for the
    // code are answered separately.
    s.client->signIn_(SignInAttempt{"sia", "needs_first_factor"});
    EXPECT_EQ(s.view->body(), Body::verification);
    EXPECT_EQ(s.view->authMode(), Mode::signIn);
    s.client->signInAttempt = SignInAttempt{"sia", "needs_first_factor"};
    s.type("auth-verification-code", "424242");
    QTest::mouseClick(s.button("auth-verify-button"), Qt::LeftButton);
    EXPECT_EQ(s.client->calls.last(), "attemptFirstFactor email_code 424242");

    // The code was accepted but the sign-in is not complete, so the sheet must stay open and
    // report it instead of closing.
    s.client->signIn_(SignInAttempt{"sia", "needs_second_factor"});
    EXPECT_EQ(s.child<QLabel>("auth-error-text")->text(), "Verification incomplete");
    // Going back discards the attempt: the address and the banner are both cleared with the
    // screen.
    QTest::mouseClick(s.button("auth-verification-back"), Qt::LeftButton);
    EXPECT_EQ(s.view->body(), Body::form);
    EXPECT_TRUE(s.edit("auth-email")->text().isEmpty());
    EXPECT_FALSE(s.child("auth-error-banner")->isVisible());
}

TEST(AuthenticationView, PasswordResetHasAnEmailStepAndACodeStep) {
    Sheet s;
    s.type("auth-email", "ada@example.com");
    // Unlike the link in the footer, which empties the form, this switch carries the address over.
    QTest::mouseClick(s.button("auth-forgot-password"), Qt::LeftButton);
    EXPECT_EQ(s.view->authMode(), Mode::passwordReset);
    EXPECT_EQ(s.edit("auth-email")->text(), "ada@example.com") << "the typed address is kept";
    EXPECT_FALSE(s.view->findChild<QWidget*>("auth-password")->isVisibleTo(s.view));
    EXPECT_FALSE(s.button("auth-email-code")->isVisibleTo(s.view));
    EXPECT_EQ(s.button("auth-primary-button")->text(), "Send Reset Email");
    EXPECT_EQ(s.child<QLabel>("auth-footer-text")->text(), "Remember your password?");

    // The email is the last input of this form, so Return submits. In the sign-up form the same
    // key in the same input moves to the password.
    s.pressReturn("auth-email");
    EXPECT_EQ(s.client->calls.last(), "createSignIn ada@example.com reset_password_email_code");
    s.client->signIn_(SignInAttempt{"sia", "needs_first_factor"});
    EXPECT_EQ(s.view->body(), Body::passwordResetEmail);
    EXPECT_EQ(s.edit("auth-reset-email")->text(), "ada@example.com");

    // The email step sends its own request, and the code step opens once that is answered.
    QTest::mouseClick(s.button("auth-send-reset-code"), Qt::LeftButton);
    s.client->signIn_(SignInAttempt{"sia", "needs_first_factor"});
    EXPECT_EQ(s.view->body(), Body::passwordResetCode);
    EXPECT_TRUE(s.edit("auth-reset-code")->text().isEmpty()) << "the step is its own state, not a space";
    EXPECT_FALSE(s.button("auth-reset-password")->isEnabled());

    s.type("auth-reset-code", "654321");
    s.type("auth-new-password", "NewPass1");
    // Wrong in case alone, like the confirmation in the sign-up test.
    s.type("auth-confirm-new-password", "newpass1");
    EXPECT_EQ(s.message("auth-confirm-new-password"), "Passwords do not match");
    // The meter goes with the new password only.
    EXPECT_TRUE(s.view->findChild<PasswordField*>("auth-new-password")->strengthView()->isVisibleTo(s.view));
    EXPECT_FALSE(
        s.view->findChild<PasswordField*>("auth-confirm-new-password")->strengthView()->isVisibleTo(s.view));
    EXPECT_FALSE(s.button("auth-reset-password")->isEnabled());
    s.type("auth-confirm-new-password", "NewPass1");
    ASSERT_TRUE(s.button("auth-reset-password")->isEnabled());
    s.client->signInAttempt = SignInAttempt{"sia", "needs_first_factor"};
    QTest::mouseClick(s.button("auth-reset-password"), Qt::LeftButton);
    EXPECT_EQ(s.client->calls.last(), "attemptFirstFactor reset_password_email_code 654321");

    // A wrong code leaves the user on the same step, so the code can be corrected without asking
    // for another.
    s.client->signIn_(AuthError{AuthError::Kind::service, "Incorrect code"});
    EXPECT_EQ(s.view->body(), Body::passwordResetCode);
    // Back leaves the whole reset, not just this step: it returns to the sign-in form, and the new
    // password does not survive.
    QTest::mouseClick(s.button("auth-reset-back"), Qt::LeftButton);
    EXPECT_EQ(s.view->authMode(), Mode::signIn);
    EXPECT_EQ(s.view->body(), Body::form);
    EXPECT_TRUE(s.edit("auth-new-password")->text().isEmpty());
    EXPECT_EQ(s.view->focusedField(), Field::email);
}

TEST(AuthenticationView, ModeSwitchesStartAfresh) {
    Sheet s;
    s.type("auth-email", "ada@example.com");
    s.manager->setErrorMessage(QStringLiteral("old"));
    QTest::mouseClick(s.button("auth-mode-link"), Qt::LeftButton);
    EXPECT_TRUE(s.edit("auth-email")->text().isEmpty());
    // The error is removed, not set to an empty string, which would still show a banner.
    EXPECT_EQ(s.manager->errorMessage(), std::nullopt);
    EXPECT_EQ(s.button("auth-mode-link")->text(), "Sign in");
    EXPECT_EQ(s.child<QLabel>("auth-footer-text")->text(), "Already have an account?");
    EXPECT_FALSE(s.button("auth-forgot-password")->isVisibleTo(s.view));
    QTest::mouseClick(s.button("auth-mode-link"), Qt::LeftButton);
    EXPECT_EQ(s.view->authMode(), Mode::signIn);
    EXPECT_EQ(s.view->focusedField(), Field::email);
}

// Follows the profile sheet through a cancelled edit, a save that times out and a save that
// succeeds, with the test giving the service's answers.
TEST(UserProfileView, ShowsTheUserEditsTheNamesAndShowsAFailedSave) {
    Online o;
    AuthUser ada;
    ada.id = "user_1";
    ada.firstName = "Ada";
    ada.emailAddresses = {{"e1", "ada@example.com"}};
    // The primary address is chosen by id, so this must match the id in the list above for the
    // email label to be filled.
    ada.primaryEmailAddressId = "e1";
    o.client->user = ada;
    // Changing the client's user does not in itself tell the manager. This makes it read the user
    // before the view is built.
    o.manager->refreshUserState();
    UserProfileView view(*o.manager);
    view.show();
    auto label = [&](const char* name) { return view.findChild<QLabel*>(name)->text(); };
    auto click = [&](const char* name) {
        QTest::mouseClick(view.findChild<QPushButton*>(name), Qt::LeftButton);
    };
    EXPECT_EQ(label("profile-name"), "Ada");
    EXPECT_EQ(label("profile-card-name"), "Ada");
    EXPECT_EQ(label("profile-email"), "ada@example.com");

    click("profile-edit");
    auto* first = view.findChild<QLineEdit*>("profile-first-name");
    auto* last = view.findChild<QLineEdit*>("profile-last-name");
    EXPECT_EQ(first->text(), "Ada");
    // A last name the user does not have appears as an empty input.
    EXPECT_EQ(last->text(), "");
    first->setText("Augusta");
    click("profile-cancel");
    EXPECT_FALSE(view.isEditingProfile());
    // Cancel puts the user's stored name back in the input, so the dropped edit does not return
    // the next time.
    EXPECT_EQ(first->text(), "Ada");

    click("profile-edit");
    first->clear();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(view.isVisible()) << "Return neither saves nor closes";
    EXPECT_TRUE(o.client->calls.isEmpty());
    first->setText("Augusta");
    click("profile-save");
    // The dash stands in the place of the last name, which was left empty.
    EXPECT_EQ(o.client->calls.last(), "updateUser Augusta -");
    // Saving and signing out are both blocked while the call runs, so neither can overlap the
    // pending update.
    EXPECT_FALSE(view.findChild<QPushButton*>("profile-save")->isEnabled());
    EXPECT_FALSE(view.findChild<QPushButton*>("profile-sign-out")->isEnabled());
    o.client->user_(AuthError{AuthError::Kind::timedOut, ""});
    EXPECT_TRUE(view.isEditingProfile()) << "a failed save keeps what was typed";
    EXPECT_EQ(label("profile-error"), "Request timed out. Please try again.");
    // The heading shows the user as the service knows it, not the name that was typed and failed
    // to save.
    EXPECT_EQ(label("profile-name"), "Ada");

    // The input still holds the name from the failed attempt, so the save is repeated without
    // typing.
    click("profile-save");
    ada.firstName = "Augusta";
    // The client's user is changed before the answer, so whichever of the two the manager reads,
    // it finds the new name.
    o.client->user = ada;
    o.client->user_(ada);
    EXPECT_FALSE(view.isEditingProfile());
    EXPECT_EQ(label("profile-name"), "Augusta");
    EXPECT_FALSE(view.findChild<QLabel*>("profile-error")->isVisibleTo(&view));
}

TEST(AccountComponents, FormFieldBorderAndMessage) {
    QWidget window;
    auto* box = new FormFieldContainer(QString("Email"), QString("hint"), new QLineEdit, &window);
    window.show();
    const QColor resting = box->borderColor();
    // The tolerance is needed because QColor stores alpha with limited precision and may not give
    // back exactly 0.3.
    EXPECT_NEAR(resting.alphaF(), 0.3, 0.01);
    QEvent enter(QEvent::Enter);
    // A hand-made enter event stands in for the pointer. It goes to the inner frame, which is
    // where hovering is noticed.
    QApplication::sendEvent(box->findChild<QFrame*>("form-field-frame"), &enter);
    EXPECT_NEAR(box->borderColor().alphaF(), 0.6, 0.01);
    // The frame has had no leave event, so this also shows that focus wins over hover.
    box->setFocused(true);
    EXPECT_EQ(box->borderColor(), account::accentColor(box->palette()));
    box->setError(QString());
    EXPECT_EQ(box->messageText(), "hint") << "an empty error shows the hint";
    EXPECT_FALSE(box->showsError());
    // The container is still focused, so the red border shows that an error wins over focus in
    // turn.
    box->setError(QString("Email is required"));
    EXPECT_EQ(box->messageText(), "Email is required");
    EXPECT_EQ(box->borderColor(), account::errorColor(box->palette()));

    PasswordField field;
    field.show();
    EXPECT_TRUE(field.isSecure());
    // The meter stays hidden while there is nothing to rate and appears with the text typed below.
    EXPECT_FALSE(field.strengthView()->isVisible());
    // Eight lower-case letters and nothing else rate as two bars out of four.
    QTest::keyClicks(field.lineEdit(), "abcdefgh");
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field.strengthView()->isVisible());
    EXPECT_EQ(field.strengthView()->word(), "Fair");
    EXPECT_EQ(field.strengthView()->filledBars(), 2);
    // The toggle changes how the text is displayed and leaves the text itself as it was.
    QTest::mouseClick(field.toggleButton(), Qt::LeftButton);
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field.text(), "abcdefgh");
    // A score beyond the scale is held at the top: 7 gives four bars and the strongest word.
    field.strengthView()->setScore(7);
    EXPECT_EQ(field.strengthView()->word(), "Strong");
    EXPECT_EQ(field.strengthView()->filledBars(), 4);
}

} // namespace
