#pragma once

#include "account/AuthProfileButton.h"
#include "account/AuthenticationView.h"

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace tavrello {

class AuthenticationManager;

// The account entry at the end of the editor's top bar and the home header: "Sign in" while
// nobody is signed in, else the avatar. "Sign in" opens the sign-in sheet; the first press
// starts the service set-up, a press after a set-up that failed or timed out runs it again
// (the only place that starts it). The sign-in sheet belongs to the whole control: it stays
// open when a sign-in turns the button into the avatar, until it closes itself.
class AuthControls : public QWidget {
    Q_OBJECT
public:
    explicit AuthControls(AuthenticationManager& authManager, QWidget* parent = nullptr);
    // A sheet of the control closes when the control leaves the screen.
    ~AuthControls() override;

    bool authIsPresented() const { return authIsPresented_; }
    QToolButton* signInButton() const { return signIn_; }
    AuthProfileButton* profileButton() const { return profile_; }
    AuthenticationView* presentedSheet() const { return sheet_; }

    // What "Sign in" does.
    void signIn();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void restyle();

    AuthenticationManager& authManager_;
    QToolButton* signIn_ = nullptr;
    AuthProfileButton* profile_ = nullptr;
    bool authIsPresented_ = false;
    QPointer<AuthenticationView> sheet_;
};

} // namespace tavrello
