/*
 * Shows either a sign-in button or the avatar, switched by the manager's isAuthenticatedChanged
 * signal. A press on the button queues the check that may start or retry the service set-up, then
 * opens the sheet at once, so the sheet can show the set-up's progress. The sheet is a child of
 * the window, not of this control, and is tracked by a QPointer that turns null once the closed
 * sheet has deleted itself.
 */
#include "account/AuthControls.h"

#include "account/AuthProfileButton.h"
#include "account/AuthenticationManager.h"
#include "account/AuthenticationView.h"
#include "symbols/AccountIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace tavrello {

AuthControls::AuthControls(AuthenticationManager& authManager, QWidget* parent)
    : QWidget(parent), authManager_(authManager) {
    setObjectName(QStringLiteral("auth-controls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    signIn_ = new QToolButton(this);
    signIn_->setObjectName(QStringLiteral("auth-sign-in-button"));
    signIn_->setText(tr("Sign in"));
    signIn_->setToolTip(tr("Sign in"));
    signIn_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    signIn_->setAutoRaise(true);
    signIn_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 8px; }"));
    connect(signIn_, &QToolButton::clicked, this, &AuthControls::signIn);
    row->addWidget(signIn_);
    profile_ = new AuthProfileButton(authManager_, this);
    row->addWidget(profile_, 0, Qt::AlignCenter);
    connect(&authManager_, &AuthenticationManager::isAuthenticatedChanged, this, &AuthControls::refresh);
    // The signals report later changes only, so the first icon and the first choice of button are
    // made here.
    restyle();
    refresh();
}

AuthControls::~AuthControls() {
    if (sheet_) {
        // The sheet's parent is the window, so it would outlive this control. It is disconnected
        // first, or its finished signal would reach a control that is being destroyed.
        sheet_->disconnect(this);
        sheet_->close();
    }
}

void AuthControls::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void AuthControls::restyle() {
    // Drawn in the text colour of the appearance in force, so that it reads in dark too.
    const QColor text = palette().color(QPalette::WindowText);
    signIn_->setIcon(account::symbolIcon(account::Symbol::person, text, 16));
    QPalette buttonPalette = signIn_->palette();
    buttonPalette.setColor(QPalette::ButtonText, text);
    signIn_->setPalette(buttonPalette);
}

void AuthControls::refresh() {
    const bool signedIn = authManager_.isAuthenticated();
    signIn_->setVisible(!signedIn);
    // Hiding the avatar also reaches its hideEvent, which dismisses an open profile sheet.
    profile_->setVisible(signedIn);
}

void AuthControls::signIn() {
    // The set-up check runs as a task after the press: the sheet is asked for first.
    QPointer<AuthControls> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            AuthenticationManager& manager = self->authManager_;
            // A press while the manager is busy starts no second set-up.
            if (manager.isLoading())
                return;
            if (!manager.hasServiceClient() && !manager.isOfflineMode())
                manager.initializeAuthentication();
            // A set-up that failed or timed out (a network blip at the first press) is not
            // final: each later press tries again.
            else if (!manager.isAuthenticationAvailable())
                manager.retryInitialization();
        },
        Qt::QueuedConnection);
    authIsPresented_ = true;
    // A second press brings the open sheet forward instead of stacking another one on it.
    if (sheet_) {
        sheet_->raise();
        return;
    }
    sheet_ = new AuthenticationView(authManager_, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->setWindowModality(Qt::WindowModal);
    connect(sheet_, &QDialog::finished, this, [this] { authIsPresented_ = false; });
    sheet_->open();
}

} // namespace tavrello
