/*
 * Shows the account sheet, one dialog for signing in, signing up, entering an emailed code and
 * resetting a password. The builders create the pages once and record the inputs under their
 * fields; from then on the mode and a few flags decide which screen is up. Actions check the typed
 * values, call the authentication manager and move the flags on in its callbacks, while the
 * manager's signals report loading, errors and a completed sign-in. refresh() derives the changing
 * texts, visibility, enabled states and messages from all of this, so a change of state has to be
 * followed by it. Colours taken from the palette are set apart from that, in restyle().
 */
#include "account/AuthenticationView.h"

#include "account/AccountButtons.h"
#include "account/AccountRules.h"
#include "account/AuthenticationManager.h"
#include "account/FormFieldContainer.h"
#include "account/PasswordField.h"
#include "symbols/AccountIcons.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrello {

using account::Symbol;
using Field = AuthenticationView::FocusField;

namespace {

// Placeholder of both email inputs, the form's and the reset screen's.
const QString samplEmail = QStringLiteral("you@example.com");

// The strip under the header: a faint gradient from the accent colour to purple.
class FeatureStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The accent colour is read from the palette at each paint, so the strip needs no work in
    // restyle() after a theme change. Both ends have an alpha of 0.1, which lets the sheet's
    // background show through.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        QColor from = account::accentColor(palette());
        from.setAlphaF(0.1);
        QColor to(128, 0, 160);
        to.setAlphaF(0.1);
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        p.fillRect(rect(), gradient);
    }
};

// Gives the widget a vertical layout without margins. Constructing the layout on the widget
// installs it there and makes the widget its owner, so callers use the pointer just to add
// children and never delete it.
QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// Builds the frame and the pages, connects the manager, and then runs restyle() and
// showBodyForm(). These two come last because between them they use widgets from all the builders
// without checking for null. The manager is held by reference and must outlive the sheet.
AuthenticationView::AuthenticationView(AuthenticationManager& authManager, QWidget* parent)
    : QDialog(parent), authManager_(authManager) {
    setObjectName(QStringLiteral("authentication-sheet"));
    setWindowTitle(tr("Sign In"));
    setFixedSize(600, 700);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = scroll_ = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("auth-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* stack = column(content, 0);
    stack->addWidget(buildHeader());
    stack->addWidget(buildFeatureStrip());

    auto* area = new QWidget(content);
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(32, 24, 32, 32);
    areaColumn->setSpacing(24);
    auto* heading = new QWidget(area);
    auto* headingColumn = column(heading, 8);
    title_ = new QLabel(heading);
    title_->setObjectName(QStringLiteral("auth-title"));
    title_->setFont(account::scaledFont(font(), 2.0, QFont::Bold));
    title_->setAlignment(Qt::AlignCenter);
    subtitle_ = new QLabel(heading);
    subtitle_->setObjectName(QStringLiteral("auth-subtitle"));
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    // Labels in this list get the secondary text colour from restyle(), at the start and after a
    // palette change. A label left out keeps the ordinary text colour.
    secondaryLabels_.append(subtitle_);
    headingColumn->addWidget(title_);
    headingColumn->addWidget(subtitle_);
    areaColumn->addWidget(heading);

    banner_ = new account::RoundedPanel(
        [](const QPalette& palette) {
            // The fill is handed over as a function of the palette, not as a finished colour. The
            // error colour at a tenth of its strength leaves the message, drawn in the full
            // colour, readable on top.
            QColor fill = account::errorColor(palette);
            fill.setAlphaF(0.1);
            return fill;
        },
        8, area);
    banner_->setObjectName(QStringLiteral("auth-error-banner"));
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(12, 10, 12, 10);
    bannerIcon_ = new QLabel(banner_);
    bannerIcon_->setAlignment(Qt::AlignTop);
    bannerText_ = new QLabel(banner_);
    bannerText_->setObjectName(QStringLiteral("auth-error-text"));
    bannerText_->setWordWrap(true);
    // The message comes from the manager and may describe a failed call. As plain text it appears
    // exactly as written; with Qt's automatic detection, a message containing markup would be
    // rendered as rich text.
    bannerText_->setTextFormat(Qt::PlainText);
    bannerText_->setFont(account::scaledFont(font(), 0.9));
    bannerRow->addWidget(bannerIcon_);
    bannerRow->addWidget(bannerText_, 1);
    areaColumn->addWidget(banner_);

    bodies_ = new QStackedWidget(area);
    // The pages must be built in this order. The builders append to inputs_ as they go, and
    // input() counts on the form's email and the verification screen's code being at index 0, with
    // the reset screen's counterparts at index 1.
    bodies_->addWidget(formPage_ = buildForm());
    bodies_->addWidget(verificationPage_ = buildVerification());
    bodies_->addWidget(resetPage_ = buildPasswordReset());
    areaColumn->addWidget(bodies_);
    areaColumn->addStretch(1);
    stack->addWidget(area);
    // The content needs its layout before this call, or the scroll area would not show it. The
    // scroll area owns the content from here on.
    scroll->setWidget(content);

    // The signal's value is dropped: refresh() reads both the loading state and the message from
    // the manager again.
    connect(&authManager_, &AuthenticationManager::isLoadingChanged, this, &AuthenticationView::refresh);
    connect(&authManager_, &AuthenticationManager::errorMessageChanged, this, &AuthenticationView::refresh);
    connect(&authManager_, &AuthenticationManager::isAuthenticatedChanged, this, [this](bool authenticated) {
        // A completed sign-in closes the sheet and leaves it empty.
        if (authenticated && isVisible()) {
            // accept() goes through done(), which clears the passwords and hides the sheet;
            // resetForm() then empties the rest out of sight. authMode_ stays as it was, so a
            // sheet shown again is in the mode it was closed in. The visibility test keeps a
            // hidden sheet from reacting to a sign-in.
            accept();
            resetForm();
        }
    });
    restyle();
    showBodyForm();
}

// --- building ----------------------------------------------------------------------------

QWidget* AuthenticationView::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(32, 24, 32, 16);
    row->setSpacing(12);
    logoImage_ = new QLabel(header);
    logoImage_->setObjectName(QStringLiteral("auth-logo"));
    logoImage_->setFixedSize(40, 40);
    row->addWidget(logoImage_);
    auto* name = new QLabel(QStringLiteral("Tavrello"), header);
    name->setFont(account::scaledFont(font(), 1.4, QFont::Bold));
    row->addWidget(name);
    row->addStretch(1);
    auto* close = new QToolButton(header);
    // restyle() finds the button by this object name to set its icon and background, so the name
    // has to change in both places.
    close->setObjectName(QStringLiteral("auth-close"));
    close->setAccessibleName(tr("Close"));
    close->setToolTip(tr("Close"));
    close->setFixedSize(32, 32);
    close->setIconSize(QSize(16, 16));
    // reject() ends in done() too, so leaving the sheet this way also clears the passwords.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return header;
}

QWidget* AuthenticationView::buildFeatureStrip() {
    auto* strip = new FeatureStrip;
    strip->setObjectName(QStringLiteral("auth-features"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(32, 16, 32, 16);
    row->setSpacing(24);
    const std::pair<Symbol, const char*> features[] = {{Symbol::templates, "Templates"},
                                                       {Symbol::walkthrough, "Create Walkthroughs"},
                                                       {Symbol::record, "Record Screen"},
                                                       {Symbol::share, "Export MP4/GIF"}};
    for (const auto& [symbol, caption] : features) {
        auto* tile = new QWidget(strip);
        auto* tileColumn = column(tile, 8);
        auto* icon = new QLabel(tile);
        icon->setFixedSize(20, 20);
        // The symbol travels with the label as an int property. restyle() turns it back into a
        // Symbol and draws the pixmap at the label's fixed width, here 20 pixels, so nothing is
        // drawn at this point.
        icon->setProperty("symbol", int(symbol));
        featureIcons_.append(icon);
        tileColumn->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = new QLabel(tr(caption), tile);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setFont(account::scaledFont(font(), 0.85));
        secondaryLabels_.append(text);
        tileColumn->addWidget(text);
        row->addWidget(tile, 1);
    }
    return strip;
}

// Creates a line edit and records it under its field. A field can have two: the email is on the
// form and the reset screen, the code on the verification and reset screens. The event filter is
// what lets eventFilter() follow the focus.
QLineEdit* AuthenticationView::textInput(Field field, const QString& placeholder, const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    edit->setFrame(false);
    edit->installEventFilter(this);
    inputs_[field].append(edit);
    // Typing in one input copies the text to the field's other input, so text() can read the first
    // alone. The recursion ends by itself: "a" typed into the reset screen's email is set in the
    // form's email, whose own signal then finds both texts equal and sets nothing more.
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& value) {
        setText(field, value);
        refresh();
    });
    return edit;
}

// The filter sits on the inner line edit, while inputs_ keeps the outer PasswordField;
// eventFilter() matches the two. Text is not copied between inputs as in textInput(), because each
// password field is built only once.
PasswordField* AuthenticationView::passwordInput(Field field, const char* name, bool strength) {
    auto* input = new PasswordField;
    input->setObjectName(QString::fromLatin1(name));
    input->setShowsStrength(strength);
    input->lineEdit()->installEventFilter(this);
    inputs_[field].append(input);
    connect(input, &PasswordField::textChanged, this, &AuthenticationView::refresh);
    return input;
}

// The box is remembered by its content widget, since refresh() goes from a field to its inputs and
// from an input to the box that carries its message and focus ring. The content must therefore be
// the same widget that inputs_ holds, or the box would never show an error.
FormFieldContainer* AuthenticationView::container(Field, std::optional<QString> label,
                                                  std::optional<QString> helper, QWidget* content) {
    auto* box = new FormFieldContainer(std::move(label), std::move(helper), content);
    containers_.insert(content, box);
    return box;
}

QWidget* AuthenticationView::buildForm() {
    auto* page = new QWidget;
    auto* body = column(page, 24);
    auto* fields = new QWidget(page);
    auto* fieldColumn = column(fields, 16);
    // This row and the password and confirmation boxes are members because refresh() shows them by
    // mode: sign-up has all three, sign-in the password box alone, and a password reset none of
    // them, which leaves the email.
    namesRow_ = new QWidget(fields);
    auto* names = new QHBoxLayout(namesRow_);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(12);
    names->addWidget(container(Field::firstName, tr("First name"), std::nullopt,
                               textInput(Field::firstName, tr("First name"), "auth-first-name")));
    names->addWidget(container(Field::lastName, tr("Last name"), std::nullopt,
                               textInput(Field::lastName, tr("Last name"), "auth-last-name")));
    fieldColumn->addWidget(namesRow_);
    fieldColumn->addWidget(container(Field::email, tr("Email address"),
                                     tr("Use the email you registered with"),
                                     textInput(Field::email, samplEmail, "auth-email")));
    passwordBox_ = container(Field::password, tr("Password"), std::nullopt,
                             passwordInput(Field::password, "auth-password", false));
    fieldColumn->addWidget(passwordBox_);
    confirmBox_ = container(Field::confirmPassword, tr("Confirm password"), tr("Re-enter your password"),
                            passwordInput(Field::confirmPassword, "auth-confirm-password", false));
    fieldColumn->addWidget(confirmBox_);
    body->addWidget(fields);

    // Return in the form's inputs moves on or submits (the reset and code screens' inputs
    // start nothing on Return).
    for (const Field field : {Field::firstName, Field::lastName, Field::email})
        connect(qobject_cast<QLineEdit*>(inputs_[field].first()), &QLineEdit::returnPressed, this,
                [this, field] {
                    // handleFieldSubmit() picks its step from focusedField_, so the field whose
                    // input sent the signal is set first.
                    focusedField_ = field;
                    handleFieldSubmit();
                });
    for (const Field field : {Field::password, Field::confirmPassword})
        connect(qobject_cast<PasswordField*>(inputs_[field].first()), &PasswordField::returnPressed, this,
                [this, field] {
                    focusedField_ = field;
                    handleFieldSubmit();
                });

    primary_ = new PrimaryButton(tr("Sign In"), page);
    primary_->setObjectName(QStringLiteral("auth-primary-button"));
    // refresh() enables the button just for a valid form while nothing is running. The test is
    // repeated here because submit() itself checks neither.
    connect(primary_, &QPushButton::clicked, this, [this] {
        attemptedSubmit_ = true;
        if (isFormValid() && !authManager_.isLoading())
            submit();
        refresh();
    });
    body->addWidget(primary_);

    auto* links = new QWidget(page);
    auto* linkColumn = column(links, 8);
    forgot_ = new LinkButton(tr("Forgot your password?"), links);
    forgot_->setObjectName(QStringLiteral("auth-forgot-password"));
    connect(forgot_, &QPushButton::clicked, this, &AuthenticationView::forgotPassword);
    linkColumn->addWidget(forgot_, 0, Qt::AlignHCenter);
    auto* footer = new QWidget(links);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerText_ = new QLabel(footer);
    footerText_->setObjectName(QStringLiteral("auth-footer-text"));
    footerText_->setFont(account::scaledFont(font(), 0.9));
    secondaryLabels_.append(footerText_);
    modeLink_ = new LinkButton(QString(), footer);
    modeLink_->setObjectName(QStringLiteral("auth-mode-link"));
    modeLink_->setFont(account::scaledFont(font(), 0.9));
    connect(modeLink_, &QPushButton::clicked, this, &AuthenticationView::toggleMode);
    footerRow->addStretch(1);
    footerRow->addWidget(footerText_);
    footerRow->addWidget(modeLink_);
    footerRow->addStretch(1);
    linkColumn->addWidget(footer);
    emailCode_ = new LinkButton(tr("Email me a sign-in code"), links);
    emailCode_->setObjectName(QStringLiteral("auth-email-code"));
    emailCode_->setFont(account::scaledFont(font(), 0.9));
    connect(emailCode_, &QPushButton::clicked, this, &AuthenticationView::requestSignInCode);
    linkColumn->addWidget(emailCode_, 0, Qt::AlignHCenter);
    body->addWidget(links);
    return page;
}

// Serves both the code of a new account and the emailed sign-in code. The page does not know which
// one it is for; verifyCode() decides by authMode_.
QWidget* AuthenticationView::buildVerification() {
    auto* page = new QWidget;
    auto* body = column(page, 24);
    auto* top = new QWidget(page);
    auto* topColumn = column(top, 8);
    auto* envelope = new QLabel(top);
    envelope->setObjectName(QStringLiteral("auth-envelope"));
    envelope->setFixedSize(48, 48);
    envelope->setProperty("symbol", int(Symbol::envelope));
    // The envelope is no feature of the strip, but in this list restyle() draws it as well, in the
    // accent colour and at its own width of 48 pixels.
    featureIcons_.append(envelope);
    topColumn->addWidget(envelope, 0, Qt::AlignHCenter);
    auto* check = new QLabel(tr("Check your email"), top);
    check->setFont(account::scaledFont(font(), 1.4, QFont::Bold));
    check->setAlignment(Qt::AlignCenter);
    topColumn->addWidget(check);
    verificationText_ = new QLabel(top);
    verificationText_->setObjectName(QStringLiteral("auth-verification-text"));
    // refresh() puts the typed email address into this text. Plain text keeps characters such as
    // "<" in it from being read as markup.
    verificationText_->setTextFormat(Qt::PlainText);
    verificationText_->setAlignment(Qt::AlignCenter);
    verificationText_->setWordWrap(true);
    secondaryLabels_.append(verificationText_);
    topColumn->addWidget(verificationText_);
    body->addWidget(top);

    QLineEdit* code = textInput(Field::verificationCode, QStringLiteral("123456"), "auth-verification-code");
    code->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    body->addWidget(container(Field::verificationCode, tr("Verification code"),
                              tr("Check your inbox for a 6-digit code"), code));
    verify_ = new PrimaryButton(tr("Verify Code"), page);
    verify_->setObjectName(QStringLiteral("auth-verify-button"));
    connect(verify_, &QPushButton::clicked, this, &AuthenticationView::verifyCode);
    body->addWidget(verify_);
    auto* back = new LinkButton(tr("Back to sign in"), page);
    back->setObjectName(QStringLiteral("auth-verification-back"));
    connect(back, &QPushButton::clicked, this, &AuthenticationView::backFromVerification);
    body->addWidget(back, 0, Qt::AlignHCenter);
    return page;
}

// Holds both steps of a reset on one page; refresh() shows the email step until
// resetCodeRequested_ is set, then the code step. The email and code inputs are the second ones of
// their fields, so an address typed on the form is already filled in here.
QWidget* AuthenticationView::buildPasswordReset() {
    auto* page = new QWidget;
    auto* body = column(page, 24);

    resetEmailStep_ = new QWidget(page);
    auto* emailColumn = column(resetEmailStep_, 16);
    emailColumn->addWidget(container(Field::email, tr("Email address"),
                                     tr("Use the email you registered with"),
                                     textInput(Field::email, samplEmail, "auth-reset-email")));
    sendResetCode_ = new PrimaryButton(tr("Send Reset Code"), resetEmailStep_);
    sendResetCode_->setObjectName(QStringLiteral("auth-send-reset-code"));
    connect(sendResetCode_, &QPushButton::clicked, this, &AuthenticationView::sendResetCode);
    emailColumn->addWidget(sendResetCode_);
    body->addWidget(resetEmailStep_);

    resetCodeStep_ = new QWidget(page);
    auto* codeColumn = column(resetCodeStep_, 16);
    QLineEdit* code = textInput(Field::verificationCode, QStringLiteral("123456"), "auth-reset-code");
    code->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    codeColumn->addWidget(
        container(Field::verificationCode, tr("Verification code"), tr("Enter the code you received"), code));
    codeColumn->addWidget(container(Field::newPassword, tr("New password"), std::nullopt,
                                    passwordInput(Field::newPassword, "auth-new-password", true)));
    codeColumn->addWidget(
        container(Field::confirmNewPassword, tr("Confirm new password"), std::nullopt,
                  passwordInput(Field::confirmNewPassword, "auth-confirm-new-password", false)));
    resetPassword_ = new PrimaryButton(tr("Reset Password"), resetCodeStep_);
    resetPassword_->setObjectName(QStringLiteral("auth-reset-password"));
    connect(resetPassword_, &QPushButton::clicked, this, &AuthenticationView::submitNewPassword);
    codeColumn->addWidget(resetPassword_);
    body->addWidget(resetCodeStep_);

    auto* back = new LinkButton(tr("Back to sign in"), page);
    back->setObjectName(QStringLiteral("auth-reset-back"));
    connect(back, &QPushButton::clicked, this, &AuthenticationView::backFromPasswordReset);
    body->addWidget(back, 0, Qt::AlignHCenter);
    return page;
}

// --- state -------------------------------------------------------------------------------

QWidget* AuthenticationView::input(Field field) const {
    const QList<QWidget*> widgets = inputs_.value(field);
    if (widgets.size() > 1 && field == Field::email)
        return body() == Body::passwordResetEmail ? widgets.at(1) : widgets.at(0);
    if (widgets.size() > 1 && field == Field::verificationCode)
        return body() == Body::passwordResetCode ? widgets.at(1) : widgets.at(0);
    return widgets.value(0);
}

// Reads the field's first input, whichever page is shown; the copying in textInput() keeps a
// second one equal. A field without inputs gives an empty text.
QString AuthenticationView::text(Field field) const {
    QWidget* widget = inputs_.value(field).value(0);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* password = qobject_cast<PasswordField*>(widget))
        return password->text();
    return {};
}

// Sets just the inputs whose text differs. The edit being typed in already has the value and is
// skipped; setting it again would move its cursor to the end and drop its undo history in the
// middle of typing.
void AuthenticationView::setText(Field field, const QString& value) {
    for (QWidget* widget : inputs_.value(field)) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && edit->text() != value)
            edit->setText(value);
        else if (auto* password = qobject_cast<PasswordField*>(widget); password && password->text() != value)
            password->setText(value);
    }
}

// Works out the shown screen, with the verification flag taking precedence. A reset passes through
// three screens: forgotPassword() stays on the form with the email alone, a successful submit()
// leads to passwordResetEmail, and a successful sendResetCode() leads to passwordResetCode.
AuthenticationView::Body AuthenticationView::body() const {
    if (showingVerification_)
        return Body::verification;
    if (!showingPasswordReset_)
        return Body::form;
    return resetCodeRequested_ ? Body::passwordResetCode : Body::passwordResetEmail;
}

QString AuthenticationView::title() const {
    switch (authMode_) {
    case AuthMode::signIn:
        return tr("Welcome back");
    case AuthMode::signUp:
        return tr("Create account");
    case AuthMode::passwordReset:
        return tr("Reset password");
    }
    return {};
}

QString AuthenticationView::subtitle() const {
    switch (authMode_) {
    case AuthMode::signIn:
        return tr("Sign in to your account");
    case AuthMode::signUp:
        return tr("Get started with Tavrello");
    case AuthMode::passwordReset:
        return tr("Enter your email to reset your password");
    }
    return {};
}

// Keeps a fresh form free of errors: a message appears once its input has been left or a submit
// has been tried. An empty email, for example, shows nothing until the focus moves on. The checks
// that enable the buttons do not ask this, so a button can be disabled while no message is shown.
bool AuthenticationView::showsMessage(Field field) const {
    return attemptedSubmit_ || touchedFields_.contains(field);
}

std::optional<QString> AuthenticationView::emailError() const {
    return showsMessage(Field::email) ? account::emailProblem(text(Field::email)) : std::nullopt;
}

// The password box is hidden during a reset, so there is no message then. The flag passed to the
// rule is true at sign-up, where a password is being chosen, and false at sign-in.
std::optional<QString> AuthenticationView::passwordError() const {
    if (authMode_ == AuthMode::passwordReset || !showsMessage(Field::password))
        return std::nullopt;
    return account::passwordProblem(text(Field::password), authMode_ == AuthMode::signUp);
}

std::optional<QString> AuthenticationView::confirmPasswordError() const {
    if (authMode_ != AuthMode::signUp || !showsMessage(Field::confirmPassword))
        return std::nullopt;
    return account::confirmationProblem(text(Field::confirmPassword), text(Field::password));
}

std::optional<QString> AuthenticationView::verificationCodeError() const {
    return showsMessage(Field::verificationCode) ? account::codeProblem(text(Field::verificationCode))
                                                 : std::nullopt;
}

std::optional<QString> AuthenticationView::newPasswordError() const {
    return showsMessage(Field::newPassword) ? account::newPasswordProblem(text(Field::newPassword))
                                            : std::nullopt;
}

std::optional<QString> AuthenticationView::confirmNewPasswordError() const {
    if (!showsMessage(Field::confirmNewPassword))
        return std::nullopt;
    return account::newPasswordConfirmationProblem(text(Field::confirmNewPassword), text(Field::newPassword));
}

// Judges the values themselves, whether or not their messages are visible. A usable email is
// needed in each mode, and for a reset it is enough. Sign-in asks only for a non-empty password,
// while sign-up applies the password rule and compares the confirmation. The names are optional
// and are not looked at.
bool AuthenticationView::isFormValid() const {
    if (account::emailProblem(text(Field::email)))
        return false;
    switch (authMode_) {
    case AuthMode::signIn:
        return !text(Field::password).isEmpty();
    case AuthMode::signUp:
        return !account::passwordProblem(text(Field::password), true) &&
               !account::confirmationProblem(text(Field::confirmPassword), text(Field::password));
    case AuthMode::passwordReset:
        return true;
    }
    return false;
}

bool AuthenticationView::isVerificationCodeValid() const {
    return !account::codeProblem(text(Field::verificationCode));
}

// Needs a usable code, an acceptable new password and a matching confirmation together. The email
// is not checked again, as the code step is reached only after a code was sent to it.
bool AuthenticationView::isPasswordResetValid() const {
    return isVerificationCodeValid() && !account::newPasswordProblem(text(Field::newPassword)) &&
           !account::newPasswordConfirmationProblem(text(Field::confirmNewPassword),
                                                    text(Field::newPassword));
}

// --- actions -----------------------------------------------------------------------------

void AuthenticationView::setFocusedField(Field field) {
    focusedField_ = field;
    if (QWidget* widget = input(field)) {
        placingFocus_ = true;
        widget->setFocus(Qt::OtherFocusReason);
        placingFocus_ = false;
    }
    refresh();
}

// Takes the step that Return means in the focused input. At sign-up it goes from first name to
// last name, email, password and confirmation, and submits from there; at sign-in it goes from
// email to password and then submits. The field is marked as touched by hand, because
// setFocusedField() keeps the FocusOut from doing so.
void AuthenticationView::handleFieldSubmit() {
    if (!focusedField_)
        return;
    const Field field = *focusedField_;
    // Return leaves the input as much as a click elsewhere does.
    touchedFields_.insert(field);
    auto submitIfValid = [this] {
        // The same rule as the primary button: an invalid form only shows its messages.
        attemptedSubmit_ = true;
        if (isFormValid() && !authManager_.isLoading())
            submit();
        refresh();
    };
    switch (authMode_) {
    case AuthMode::signIn:
        if (field == Field::email)
            setFocusedField(Field::password);
        else if (field == Field::password)
            submitIfValid();
        break;
    case AuthMode::signUp:
        if (field == Field::firstName)
            setFocusedField(Field::lastName);
        else if (field == Field::lastName)
            setFocusedField(Field::email);
        else if (field == Field::email)
            setFocusedField(Field::password);
        else if (field == Field::password)
            setFocusedField(Field::confirmPassword);
        else if (field == Field::confirmPassword)
            submitIfValid();
        break;
    case AuthMode::passwordReset:
        // The form shows the email alone in this mode, so there is no next input to move to.
        submitIfValid();
        break;
    }
}

// Sends the form to the manager according to the mode. Callers must have checked that the form is
// valid and nothing is running. The email is trimmed, but the password goes as typed, since spaces
// can belong to it. Sign-in passes no callback: its success arrives through
// isAuthenticatedChanged, its failure through errorMessageChanged.
void AuthenticationView::submit() {
    attemptedSubmit_ = true;
    const QString email = account::trimmed(text(Field::email));
    // The answer may come after the sheet has been destroyed. The weak pointer is null by then and
    // the callback does nothing, where a captured this would dangle.
    QPointer<AuthenticationView> self(this);
    switch (authMode_) {
    case AuthMode::signIn:
        authManager_.signIn(email, text(Field::password));
        break;
    case AuthMode::signUp: {
        // An empty name is passed on as no value instead of an empty string.
        const QString first = text(Field::firstName), last = text(Field::lastName);
        authManager_.signUp(email, text(Field::password),
                            first.isEmpty() ? std::nullopt : std::optional(first),
                            last.isEmpty() ? std::nullopt : std::optional(last), [self](bool succeeded) {
                                if (self && succeeded) {
                                    // No separate refresh() is needed to bring up the verification
                                    // page, as setFocusedField() ends with one.
                                    self->showingVerification_ = true;
                                    self->setFocusedField(Field::verificationCode);
                                }
                            });
        break;
    }
    case AuthMode::passwordReset:
        authManager_.sendPasswordResetCode(email, [self](bool succeeded) {
            if (self && succeeded) {
                self->showingPasswordReset_ = true;
                self->resetCodeRequested_ = false;
                self->refresh();
            }
        });
        break;
    }
    refresh();
}

// Needs only the email, so it works with an empty password. The mode stays signIn, which later
// makes verifyCode() take the sign-in path. A failed request leaves the form up, with the
// manager's message in the banner.
void AuthenticationView::requestSignInCode() {
    if (account::emailProblem(text(Field::email)) || authManager_.isLoading())
        return;
    QPointer<AuthenticationView> self(this);
    authManager_.sendSignInCode(account::trimmed(text(Field::email)), [self](bool succeeded) {
        if (self && succeeded) {
            self->showingVerification_ = true;
            self->setFocusedField(Field::verificationCode);
        }
    });
}

// Switches between sign-in and sign-up; from a password reset it leads back to sign-in, which is
// why refresh() labels the link "Sign in" there. The mode is set first, because the calls that
// follow show the form and place the focus by it.
void AuthenticationView::toggleMode() {
    authMode_ = authMode_ == AuthMode::signIn ? AuthMode::signUp : AuthMode::signIn;
    resetForm();
    showBodyForm();
}

// Changes the mode without resetForm(), so an email already typed is kept for the reset.
void AuthenticationView::forgotPassword() {
    authMode_ = AuthMode::passwordReset;
    refresh();
}

// The mode tells which pending attempt the code belongs to. No callback is passed, since a
// completed sign-in closes the sheet through isAuthenticatedChanged.
void AuthenticationView::verifyCode() {
    if (!isVerificationCodeValid() || authManager_.isLoading())
        return;
    const QString code = account::trimmed(text(Field::verificationCode));
    if (authMode_ == AuthMode::signUp)
        authManager_.verifySignUpCode(code);
    else
        authManager_.verifySignInCode(code);
}

void AuthenticationView::sendResetCode() {
    if (account::emailProblem(text(Field::email)) || authManager_.isLoading())
        return;
    QPointer<AuthenticationView> self(this);
    authManager_.sendPasswordResetCode(account::trimmed(text(Field::email)), [self](bool succeeded) {
        if (self && succeeded) {
            // Must be set before the focus is placed: until then body() is passwordResetEmail, and
            // input() would return the code input of the verification page instead of this page's.
            self->resetCodeRequested_ = true;
            self->setFocusedField(Field::verificationCode);
        }
    });
}

// The code is trimmed, but the new password is sent exactly as typed, spaces included.
void AuthenticationView::submitNewPassword() {
    if (!isPasswordResetValid() || authManager_.isLoading())
        return;
    authManager_.resetPassword(account::trimmed(text(Field::verificationCode)), text(Field::newPassword));
}

// Keeps authMode_, so someone who came from sign-up returns to the sign-up form, emptied.
void AuthenticationView::backFromVerification() {
    showingVerification_ = false;
    resetForm();
    showBodyForm();
}

// Unlike the way back from the verification screen, this sets the mode as well, since
// passwordReset would otherwise still be shown on the form.
void AuthenticationView::backFromPasswordReset() {
    authMode_ = AuthMode::signIn;
    showingPasswordReset_ = false;
    resetForm();
    showBodyForm();
}

// Empties the inputs and returns to the form page, with no error, no touched field and no tried
// submit. The mode is left to the caller, who sets it beforehand when it has to change.
void AuthenticationView::resetForm() {
    // Clearing an input signals a change, and each signal would run refresh() on a half-emptied
    // form. While this is set those calls return at once. It must be false again before the last
    // refresh() below, or the screen would keep its old state.
    refreshing_ = true;
    for (const Field field : inputs_.keys()) {
        setText(field, QString());
        for (QWidget* widget : inputs_.value(field))
            if (auto* password = qobject_cast<PasswordField*>(widget))
                password->clear();
    }
    refreshing_ = false;
    showingVerification_ = false;
    showingPasswordReset_ = false;
    resetCodeRequested_ = false;
    authManager_.setErrorMessage(std::nullopt);
    attemptedSubmit_ = false;
    touchedFields_.clear();
    refresh();
}

// The first refresh() makes the form the current page and shows the inputs of the mode, so that
// the input about to get the focus is there to take it. Sign-up starts at the first name, sign-in
// at the email.
void AuthenticationView::showBodyForm() {
    refresh();
    setFocusedField(authMode_ == AuthMode::signIn ? Field::email : Field::firstName);
}

// QDialog leads accept(), reject(), Escape and the window's close button here, so this one place
// covers them. The cast needs no test because these four fields are created by passwordInput()
// alone; a new password field has to be added to the list. Clearing comes before QDialog::done(),
// so handlers of its signals find the inputs empty.
void AuthenticationView::done(int result) {
    // Passwords never outlive the sheet on screen.
    for (const Field field :
         {Field::password, Field::confirmPassword, Field::newPassword, Field::confirmNewPassword})
        for (QWidget* widget : inputs_.value(field))
            qobject_cast<PasswordField*>(widget)->clear();
    QDialog::done(result);
}

// Follows the focus: gaining it sets the focused field, losing it marks the field as touched so
// its message may appear. Events are only observed and are passed on to the base class in each
// case. FocusOut leaves focusedField_ set, so the ring stays until another input gains the focus.
bool AuthenticationView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return QDialog::eventFilter(watched, event);
    // refresh() is called inside this loop, which is fine as long as it only reads inputs_; adding
    // or removing an input there would invalidate the iterators.
    for (auto it = inputs_.cbegin(); it != inputs_.cend(); ++it)
        for (QWidget* widget : it.value()) {
            auto* password = qobject_cast<PasswordField*>(widget);
            // For a password the watched object is the inner line edit, not the widget stored in
            // inputs_, so both are compared.
            if (watched != widget && !(password && watched == password->lineEdit()))
                continue;
            if (event->type() == QEvent::FocusIn) {
                focusedField_ = it.key();
            } else {
                // Another window or a menu taking the focus is no leaving of the input, nor is
                // the sheet moving the focus itself (opening, a new mode).
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // Switching to another window and back, for example, leaves an empty email without
                // a message, while tabbing to the next input brings it up.
                if (placingFocus_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                    continue;
                touchedFields_.insert(it.key());
            }
            refresh();
        }
    return QDialog::eventFilter(watched, event);
}

// refresh() has changed visibility and size policies while the sheet was hidden, so the content's
// layout is asked for again now that it is on screen.
void AuthenticationView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    scroll_->widget()->updateGeometry();
}

void AuthenticationView::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

// Applies the palette's colours to icons and labels. Pixmaps and label colours are fixed once set,
// so this has to run again after each palette change. It expects the pages to be built already.
void AuthenticationView::restyle() {
    const QColor secondary = account::secondaryTextColor(palette());
    logoImage_->setPixmap(
        account::logoPixmap(account::accentColor(palette()), palette().color(QPalette::HighlightedText), 40));
    auto* close = findChild<QToolButton*>(QStringLiteral("auth-close"));
    close->setIcon(account::symbolIcon(Symbol::close, secondary, 16));
    QColor circle = palette().color(QPalette::WindowText);
    circle.setAlphaF(0.1);
    // Half of the button's 32 pixels as the radius makes the background a circle. The colour is
    // written with its alpha first, the form in which Qt style sheets read eight hex digits.
    const QString closeSheet =
        QStringLiteral("QToolButton { border: none; border-radius: 16px; background: %1; }")
            .arg(circle.name(QColor::HexArgb));
    // Setting a style sheet makes Qt style the widget anew, so this is skipped when the text is
    // the same.
    if (close->styleSheet() != closeSheet)
        close->setStyleSheet(closeSheet);
    for (QLabel* icon : std::as_const(featureIcons_)) {
        const auto symbol = Symbol(icon->property("symbol").toInt());
        const QColor color = symbol == Symbol::envelope ? account::accentColor(palette())
                                                        : palette().color(QPalette::WindowText);
        icon->setPixmap(account::symbolPixmap(symbol, color, icon->width()));
    }
    for (QLabel* label : std::as_const(secondaryLabels_))
        account::setTextColor(label, secondary);
    bannerIcon_->setPixmap(account::symbolPixmap(Symbol::warning, account::errorColor(palette()), 16));
    account::setTextColor(bannerText_, account::errorColor(palette()));
}

// Brings the whole sheet in line with the current state. It can be called at any time after
// construction and as often as needed, since it works from the state and not from what was shown
// before. resetForm() switches it off while it empties the inputs.
void AuthenticationView::refresh() {
    if (refreshing_)
        return;
    const bool loading = authManager_.isLoading();
    title_->setText(title());
    subtitle_->setText(subtitle());
    const std::optional<QString>& message = authManager_.errorMessage();
    banner_->setVisible(message.has_value());
    bannerText_->setText(message.value_or(QString()));

    const Body shown = body();
    // Both reset steps share one page; which of them is visible is set further down, by
    // resetCodeRequested_.
    bodies_->setCurrentWidget(shown == Body::form           ? formPage_
                              : shown == Body::verification ? verificationPage_
                                                            : resetPage_);
    // Only the shown page takes space. The hidden pages' new policies reach no layout by
    // themselves, so the stack asks for a new one; the layout then sizes the pages (resizing
    // one here would leave it at its narrowest until something else asked for a layout).
    for (QWidget* page : {formPage_, verificationPage_, resetPage_})
        page->setSizePolicy(QSizePolicy::Preferred,
                            page == bodies_->currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    bodies_->updateGeometry();

    // The form.
    namesRow_->setVisible(authMode_ == AuthMode::signUp);
    passwordBox_->setVisible(authMode_ != AuthMode::passwordReset);
    passwordBox_->setLabel(authMode_ == AuthMode::signUp ? tr("Create password") : tr("Password"));
    passwordBox_->setHelper(authMode_ == AuthMode::signUp
                                ? std::optional(tr("At least 8 characters recommended"))
                                : std::nullopt);
    confirmBox_->setVisible(authMode_ == AuthMode::signUp);
    // The strength meter helps choose a password; signing in only enters one.
    qobject_cast<PasswordField*>(inputs_.value(Field::password).value(0))
        ->setShowsStrength(authMode_ == AuthMode::signUp);
    primary_->setText(authMode_ == AuthMode::signIn   ? tr("Sign In")
                      : authMode_ == AuthMode::signUp ? tr("Create Account")
                                                      : tr("Send Reset Email"));
    // With the button disabled for an invalid form, Return in the last input is the way to try a
    // submit and bring up the messages.
    primary_->setEnabled(!loading && isFormValid());
    primary_->setBusy(loading);
    forgot_->setVisible(authMode_ == AuthMode::signIn);
    footerText_->setText(authMode_ == AuthMode::signIn   ? tr("Don't have an account?")
                         : authMode_ == AuthMode::signUp ? tr("Already have an account?")
                                                         : tr("Remember your password?"));
    modeLink_->setText(authMode_ == AuthMode::signIn ? tr("Sign up") : tr("Sign in"));
    emailCode_->setVisible(authMode_ == AuthMode::signIn);
    emailCode_->setEnabled(!loading && !account::emailProblem(text(Field::email)));

    // The verification and reset screens.
    verificationText_->setText(tr("We sent a verification code to ") + text(Field::email));
    verify_->setEnabled(!loading && isVerificationCodeValid());
    verify_->setBusy(loading);
    // Exactly one of the two steps is visible, also while another page is up, so the reset page is
    // ready before it is shown.
    resetEmailStep_->setVisible(!resetCodeRequested_);
    resetCodeStep_->setVisible(resetCodeRequested_);
    sendResetCode_->setEnabled(!loading && !account::emailProblem(text(Field::email)));
    sendResetCode_->setBusy(loading);
    resetPassword_->setEnabled(!loading && isPasswordResetValid());
    resetPassword_->setBusy(loading);

    // Messages and focus rings of every input.
    const std::pair<Field, std::optional<QString>> errors[] = {
        {Field::firstName, std::nullopt},
        {Field::lastName, std::nullopt},
        {Field::email, emailError()},
        {Field::password, passwordError()},
        {Field::confirmPassword, confirmPasswordError()},
        {Field::verificationCode, verificationCodeError()},
        {Field::newPassword, newPasswordError()},
        {Field::confirmNewPassword, confirmNewPasswordError()},
    };
    // The names have no rule and so never get a message. A field with two inputs has both boxes
    // updated, though one of them is on a hidden page. An empty error removes an earlier message,
    // and with no focused field the comparison is false for each box.
    for (const auto& [field, error] : errors)
        for (QWidget* widget : inputs_.value(field))
            if (FormFieldContainer* box = containers_.value(widget)) {
                box->setError(error);
                box->setFocused(focusedField_ == field);
            }
}

} // namespace tavrello
