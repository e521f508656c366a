#pragma once

#include <QDialog>

class QLabel;

namespace tavrello {

class AuthenticationManager;

// Stands in for the sign-in, sign-up and password-reset sheet until the sign-in service
// client is built: it shows the sign-in state of the manager it is given (this build always
// works offline) and closes with its close button. It contacts no service.
class InterimAuthenticationSheet : public QDialog {
    Q_OBJECT
public:
    explicit InterimAuthenticationSheet(AuthenticationManager& authManager, QWidget* parent = nullptr);

    QString statusText() const;

private:
    void refresh();

    AuthenticationManager& authManager_;
    QLabel* status_ = nullptr;
};

} // namespace tavrello
