/*
 * Shows a window-modal dialog with a centred status line and a close button. The text is worked
 * out anew from the manager's current flags whenever one of three change signals arrives, so the
 * dialog keeps no sign-in state of its own. It reads from the manager and calls nothing that
 * changes it.
 */
#include "account/InterimAuthenticationSheet.h"

#include "account/AuthenticationManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrello {

InterimAuthenticationSheet::InterimAuthenticationSheet(AuthenticationManager& authManager, QWidget* parent)
    : QDialog(parent), authManager_(authManager) {
    setObjectName(QStringLiteral("authentication-sheet"));
    setWindowTitle(tr("Sign In"));
    setWindowModality(Qt::WindowModal);
    resize(480, 560);

    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addStretch(1);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("authentication-close"));
    // Push buttons in a dialog are auto-default, so without this the Enter key could press Close.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    column->addStretch(1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("authentication-status"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    column->addWidget(status_);
    column->addStretch(1);

    connect(&authManager_, &AuthenticationManager::isAuthenticatedChanged, this,
            &InterimAuthenticationSheet::refresh);
    connect(&authManager_, &AuthenticationManager::isOfflineModeChanged, this,
            &InterimAuthenticationSheet::refresh);
    connect(&authManager_, &AuthenticationManager::isAuthenticationAvailableChanged, this,
            &InterimAuthenticationSheet::refresh);
    // The signals report later changes only, so the first text is set here, once the label exists.
    refresh();
}

QString InterimAuthenticationSheet::statusText() const {
    return status_->text();
}

void InterimAuthenticationSheet::refresh() {
    // Tested first, so a signed-in user sees this text even in offline mode. Otherwise a single
    // one of the three conditions below is enough for the not-available text.
    if (authManager_.isAuthenticated())
        status_->setText(tr("You are signed in."));
    else if (!authManager_.hasServiceClient() || !authManager_.isAuthenticationAvailable() ||
             authManager_.isOfflineMode())
        status_->setText(tr("Signing in is not available in this version of Tavrello. "
                            "Everything works without an account."));
    else
        status_->setText(tr("You are not signed in."));
}

} // namespace tavrello
