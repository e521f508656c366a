/*
 * Lets a test play the sign-in service by hand. A request is noted as a line of text in `calls`
 * (`configure` and `load` use fields of their own), and its callback is parked until the test
 * invokes it. The sign-in requests share one callback slot and the sign-up requests another, so a
 * second request of the same kind replaces a callback that was not yet answered.
 */
#pragma once

#include "account/AuthClient.h"

#include <QStringList>

namespace tavrello::test {

// A client whose every call waits until the test answers it.
class ScriptedClient : public AuthClient {
public:
    void configure(const QString& key, const AuthClientSettings& s) override {
        configuredKey = key;
        settings = s;
    }
    // Counted apart from `calls`, so a test can compare the list of requests without allowing for
    // the initial load.
    void load(AuthCallback<AuthDone> done) override {
        ++loads;
        load_ = std::move(done);
    }
    std::optional<AuthUser> currentUser() const override { return user; }
    std::optional<SignInAttempt> pendingSignIn() const override { return signInAttempt; }
    std::optional<SignUpAttempt> pendingSignUp() const override { return signUpAttempt; }
    void createSignIn(const QString& identifier, const std::optional<QString>& password,
                      const std::optional<QString>& strategy, AuthCallback<SignInAttempt> done) override {
        // The password's presence is noted but not its text: identifier "ada" with a password and
        // no strategy gives "createSignIn ada with password".
        calls << "createSignIn " + identifier + (password ? " with password" : "") +
                     (strategy ? " " + *strategy : "");
        signIn_ = std::move(done);
    }
    void attemptFirstFactor(const SignInAttempt&, const QString& strategy, const QString& code,
                            AuthCallback<SignInAttempt> done) override {
        calls << "attemptFirstFactor " + strategy + " " + code;
        signIn_ = std::move(done);
    }
    void resetPassword(const SignInAttempt&, const QString&, bool signOutOthers,
                       AuthCallback<SignInAttempt> done) override {
        // The flag is written as a number, so true gives "resetPassword 1".
        calls << QString("resetPassword %1").arg(signOutOthers);
        signIn_ = std::move(done);
    }
    void createSignUp(const QString& email, const QString&, AuthCallback<SignUpAttempt> done) override {
        calls << "createSignUp " + email;
        signUp_ = std::move(done);
    }
    void updateSignUp(const SignUpAttempt&, const QString& first, const QString& last,
                      AuthCallback<SignUpAttempt> done) override {
        calls << "updateSignUp " + first + " " + last;
        signUp_ = std::move(done);
    }
    void prepareSignUpVerification(const SignUpAttempt&, const QString& strategy,
                                   AuthCallback<SignUpAttempt> done) override {
        calls << "prepareSignUpVerification " + strategy;
        signUp_ = std::move(done);
    }
    void attemptSignUpVerification(const SignUpAttempt&, const QString&, const QString& code,
                                   AuthCallback<SignUpAttempt> done) override {
        calls << "attemptSignUpVerification " + code;
        signUp_ = std::move(done);
    }
    void signOut(AuthCallback<AuthDone> done) override {
        calls << "signOut";
        signOut_ = std::move(done);
    }
    void updateUser(const std::optional<QString>& first, const std::optional<QString>& last,
                    AuthCallback<AuthUser> done) override {
        // A name that was not given shows as "-", which keeps it apart from an empty one: no first
        // name and last name "Byron" gives "updateUser - Byron".
        calls << "updateUser " + first.value_or("-") + " " + last.value_or("-");
        user_ = std::move(done);
    }

    QString configuredKey;
    AuthClientSettings settings;
    int loads = 0;
    QStringList calls;
    // Answering a callback does not touch these three; a test whose code reads the getters sets
    // them itself.
    std::optional<AuthUser> user;
    std::optional<SignInAttempt> signInAttempt;
    std::optional<SignUpAttempt> signUpAttempt;
    AuthCallback<AuthDone> load_, signOut_;
    AuthCallback<SignInAttempt> signIn_;
    AuthCallback<SignUpAttempt> signUp_;
    AuthCallback<AuthUser> user_;
};

} // namespace tavrello::test
