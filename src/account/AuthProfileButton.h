#pragma once

#include "account/UserProfileView.h"

#include <QAbstractButton>
#include <QPointer>

namespace tavrello {

class AuthenticationManager;

// The signed-in user's avatar: a circle with the initials (or a person symbol) that opens the
// profile sheet. The sheet closes when the avatar leaves the screen (nobody signed in).
class AuthProfileButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AuthProfileButton(AuthenticationManager& authManager, QWidget* parent = nullptr);
    ~AuthProfileButton() override;

    QString initials() const;
    bool showProfile() const { return showProfile_; }
    UserProfileView* presentedSheet() const { return sheet_; }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void present();

    AuthenticationManager& authManager_;
    bool showProfile_ = false;
    QPointer<UserProfileView> sheet_;
};

} // namespace tavrello
