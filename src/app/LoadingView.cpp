/*
 * Shows a centred busy bar with a caption and, while authentication is unavailable, a notice with
 * a button for going on offline. The authentication manager drives the notice: its availability
 * signal calls syncNotice(), which reads the current state, and the button calls straight back
 * into the manager.
 */
#include "app/LoadingView.h"

#include "account/AuthenticationManager.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrello {

// The manager is held by reference and must outlive this view.
LoadingView::LoadingView(AuthenticationManager& authManager, QWidget* parent)
    : QWidget(parent), authManager_(authManager) {
    setObjectName(QStringLiteral("loading-view"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch(1);
    auto* spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("loading-indicator"));
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(180, 12);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loading = new QLabel(tr("Loading..."), this);
    QFont headline = loading->font();
    headline.setBold(true);
    loading->setFont(headline);
    column->addWidget(loading, 0, Qt::AlignHCenter);

    // The caption and button share one container, so a single visibility change covers both. A
    // hidden widget takes no space in the layout, and the stretches above and below then centre
    // the bar and label alone.
    notice_ = new QWidget(this);
    notice_->setObjectName(QStringLiteral("authentication-delay-notice"));
    auto* noticeColumn = new QVBoxLayout(notice_);
    noticeColumn->setContentsMargins(0, 20, 0, 0);
    noticeColumn->setSpacing(12);
    auto* caption = new QLabel(tr("Authentication service is taking longer than expected"), notice_);
    caption->setAlignment(Qt::AlignCenter);
    caption->setForegroundRole(QPalette::PlaceholderText);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    noticeColumn->addWidget(caption, 0, Qt::AlignHCenter);
    auto* offline = new QPushButton(tr("Continue Without Signing In"), notice_);
    offline->setObjectName(QStringLiteral("continue-offline-button"));
    offline->setDefault(true);
    noticeColumn->addWidget(offline, 0, Qt::AlignHCenter);
    column->addWidget(notice_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(offline, &QPushButton::clicked, &authManager_, &AuthenticationManager::continueOffline);
    connect(&authManager_, &AuthenticationManager::isAuthenticationAvailableChanged, this,
            &LoadingView::syncNotice);
    // The signal reports later changes only, so the state at construction has to be read once
    // here.
    syncNotice();
}

// Reads the manager instead of taking a signal argument, which lets the constructor and the signal
// share it.
void LoadingView::syncNotice() {
    notice_->setVisible(!authManager_.isAuthenticationAvailable());
}

} // namespace tavrello
