#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tavrello {

class AuthenticationManager;
class PrimaryButton;

// The profile sheet: the signed-in user's name and primary e-mail address, editing the first
// and last name, and signing out. A failed save or sign-out shows the manager's message and
// keeps the editor open so that nothing typed is lost.
class UserProfileView : public QDialog {
    Q_OBJECT
public:
    explicit UserProfileView(AuthenticationManager& authManager, QWidget* parent = nullptr);

    bool isEditingProfile() const { return isEditingProfile_; }
    QString displayName() const;
    QString emailLine() const;
    // The message of the last failed save or sign-out of this sheet; empty when none.
    QString failureText() const;

    void edit();
    void cancel();
    void save();
    void signOut();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void restyle();
    void showFailure(bool succeeded);

    AuthenticationManager& authManager_;
    bool isEditingProfile_ = false;
    bool failed_ = false;
    QLabel* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* email_ = nullptr;
    QLabel* cardName_ = nullptr;
    QWidget* display_ = nullptr;
    QWidget* editor_ = nullptr;
    QLineEdit* firstName_ = nullptr;
    QLineEdit* lastName_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* failure_ = nullptr;
    PrimaryButton* signOut_ = nullptr;
    QList<QLabel*> secondaryLabels_;
};

} // namespace tavrello
