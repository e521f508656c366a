#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

class QToolButton;

namespace tavrello {

class AuthenticationManager;

// The account control at the end of the editor's top bar: "Sign in", which starts the sign-in
// service set-up when it has not run yet and presents the sign-in sheet.
//
// There is no signed-in variant: the manager cannot become signed in without a sign-in service
// client, and this build has none. The profile button belongs here once a client exists.
class AuthControls : public QWidget {
    Q_OBJECT

public:
    // Builds the sign-in sheet for the manager; the control shows and deletes it.
    using SignInSheetFactory = std::function<QDialog*(AuthenticationManager& manager, QWidget* parent)>;

    AuthControls(AuthenticationManager& authManager, SignInSheetFactory signInSheet,
                 QWidget* parent = nullptr);

    bool authIsPresented() const { return authIsPresented_; }
    QToolButton* signInButton() const { return signIn_; }
    QDialog* presentedSheet() const { return sheet_; }

    // What "Sign in" does.
    void signIn();

protected:
    // A new appearance: the person symbol is drawn again in the new text colour.
    void changeEvent(QEvent* event) override;

private:
    AuthenticationManager& authManager_;
    SignInSheetFactory signInSheet_;
    QToolButton* signIn_ = nullptr;
    bool authIsPresented_ = false;
    QPointer<QDialog> sheet_;
};

} // namespace tavrello
