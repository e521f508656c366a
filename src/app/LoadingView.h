#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tavrello {

class AuthenticationManager;

// The waiting screen shown while the sign-in service is being set up: a busy indicator and
// "Loading...", plus a way to continue offline once the service is known to be unavailable.
class LoadingView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(AuthenticationManager& authManager, QWidget* parent = nullptr);

private:
    void syncNotice();

    AuthenticationManager& authManager_;
    QWidget* notice_ = nullptr;
};

} // namespace tavrello
