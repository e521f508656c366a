#pragma once

#include <QDialog>
#include <QHash>
#include <QSet>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QWidget;

namespace tavrello {

class AuthenticationManager;
class FormFieldContainer;
class LinkButton;
class PasswordField;
class PrimaryButton;

// The sign-in sheet: sign in by password or by an e-mailed code, create an account and verify
// its e-mail address, or reset a forgotten password. It talks to the service only through the
// authentication manager, shows the manager's error in a banner and closes itself when a
// sign-in completes. A screen follows only when the call before it succeeded.
class AuthenticationView : public QDialog {
    Q_OBJECT
public:
    enum class AuthMode { signIn, signUp, passwordReset };
    enum class FocusField {
        firstName,
        lastName,
        email,
        password,
        confirmPassword,
        verificationCode,
        newPassword,
        confirmNewPassword
    };
    enum class Body { form, verification, passwordResetEmail, passwordResetCode };

    explicit AuthenticationView(AuthenticationManager& authManager, QWidget* parent = nullptr);

    AuthMode authMode() const { return authMode_; }
    Body body() const;
    std::optional<FocusField> focusedField() const { return focusedField_; }
    // The inputs the user has left, by moving the focus to something else or by Return; the
    // sheet placing the focus itself, or the window losing it, leaves none.
    const QSet<FocusField>& touchedFields() const { return touchedFields_; }
    bool attemptedSubmit() const { return attemptedSubmit_; }
    bool showingVerification() const { return showingVerification_; }
    bool showingPasswordReset() const { return showingPasswordReset_; }
    bool resetCodeRequested() const { return resetCodeRequested_; }
    QString title() const;
    QString subtitle() const;

    // The messages as shown under the inputs: none until the user has left the input or a
    // submit was attempted, so that an empty form opens without a red line.
    std::optional<QString> emailError() const;
    std::optional<QString> passwordError() const;
    std::optional<QString> confirmPasswordError() const;
    std::optional<QString> verificationCodeError() const;
    std::optional<QString> newPasswordError() const;
    std::optional<QString> confirmNewPasswordError() const;
    // Whether the form may be submitted, whatever is shown.
    bool isFormValid() const;
    bool isPasswordResetValid() const;
    bool isVerificationCodeValid() const;

    // The actions.
    void setFocusedField(FocusField field);
    void handleFieldSubmit();
    void submit();
    void requestSignInCode();
    void toggleMode();
    void forgotPassword();
    void verifyCode();
    void sendResetCode();
    void submitNewPassword();
    void backFromVerification();
    void backFromPasswordReset();
    void resetForm();

    // The input of a focus value.
    QWidget* input(FocusField field) const;

    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFeatureStrip();
    QWidget* buildForm();
    QWidget* buildVerification();
    QWidget* buildPasswordReset();
    QLineEdit* textInput(FocusField field, const QString& placeholder, const char* name);
    // strength: whether the input shows the strength meter (only where a password is chosen).
    PasswordField* passwordInput(FocusField field, const char* name, bool strength);
    FormFieldContainer* container(FocusField field, std::optional<QString> label,
                                  std::optional<QString> helper, QWidget* content);
    QString text(FocusField field) const;
    void setText(FocusField field, const QString& text);
    // Whether a validator shows its message for an input.
    bool showsMessage(FocusField field) const;
    void showBodyForm();
    void refresh();
    void restyle();

    AuthenticationManager& authManager_;
    AuthMode authMode_ = AuthMode::signIn;
    std::optional<FocusField> focusedField_;
    QSet<FocusField> touchedFields_;
    bool attemptedSubmit_ = false;
    bool showingVerification_ = false;
    bool showingPasswordReset_ = false;
    // The reset screen's second step: a reset code was sent.
    bool resetCodeRequested_ = false;
    bool refreshing_ = false;
    // The sheet is moving the focus itself: the input it leaves is not touched by that.
    bool placingFocus_ = false;

    // Each input; the e-mail and code inputs appear on two screens each, both kept in step.
    QHash<FocusField, QList<QWidget*>> inputs_;
    QHash<QWidget*, FormFieldContainer*> containers_;
    QLabel* logoImage_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerIcon_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QStackedWidget* bodies_ = nullptr;
    QWidget* formPage_ = nullptr;
    QWidget* verificationPage_ = nullptr;
    QWidget* resetPage_ = nullptr;
    QWidget* namesRow_ = nullptr;
    FormFieldContainer* passwordBox_ = nullptr;
    FormFieldContainer* confirmBox_ = nullptr;
    PrimaryButton* primary_ = nullptr;
    LinkButton* forgot_ = nullptr;
    QLabel* footerText_ = nullptr;
    LinkButton* modeLink_ = nullptr;
    LinkButton* emailCode_ = nullptr;
    QLabel* verificationText_ = nullptr;
    PrimaryButton* verify_ = nullptr;
    QWidget* resetEmailStep_ = nullptr;
    QWidget* resetCodeStep_ = nullptr;
    PrimaryButton* sendResetCode_ = nullptr;
    PrimaryButton* resetPassword_ = nullptr;
    QList<QLabel*> secondaryLabels_;
    QList<QLabel*> featureIcons_;
};

} // namespace tavrello
