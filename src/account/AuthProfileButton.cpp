/*
 * Paints the current user's initials in a circle and opens the profile sheet on a click. Nothing
 * about the user is cached: userChanged only asks for a repaint, and painting reads the manager
 * again. The sheet is a child of the window and is held by a QPointer, so the destructor and
 * hideEvent must dismiss it themselves.
 */
#include "account/AuthProfileButton.h"

#include "account/AccountRules.h"
#include "account/AuthenticationManager.h"
#include "account/UserProfileView.h"
#include "symbols/AccountIcons.h"

#include <QPainter>

namespace tavrello {

AuthProfileButton::AuthProfileButton(AuthenticationManager& authManager, QWidget* parent)
    : QAbstractButton(parent), authManager_(authManager) {
    setObjectName(QStringLiteral("auth-profile-button"));
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("View profile and sign out"));
    setAccessibleName(tr("View profile and sign out"));
    connect(this, &QAbstractButton::clicked, this, &AuthProfileButton::present);
    connect(&authManager_, &AuthenticationManager::userChanged, this, qOverload<>(&QWidget::update));
}

AuthProfileButton::~AuthProfileButton() {
    if (sheet_) {
        // Disconnected before closing, so that finished does not write to a button that is being
        // destroyed.
        sheet_->disconnect(this);
        sheet_->close();
    }
}

QString AuthProfileButton::initials() const {
    return account::initials(authManager_.user());
}

void AuthProfileButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Button));
    // Inset by one pixel on each side, which keeps the smoothed edge of the circle inside the
    // widget.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    const QString text = initials();
    if (text.isEmpty()) {
        const QPixmap person =
            account::symbolPixmap(account::Symbol::person, palette().color(QPalette::PlaceholderText), 20);
        // Centres the 20-pixel symbol: in the 36-pixel button it starts at (36 - 20) / 2 = 8.
        p.drawPixmap(QPointF((width() - 20) / 2.0, (height() - 20) / 2.0), person);
        return;
    }
    QFont headline = font();
    headline.setBold(true);
    p.setFont(headline);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(rect(), Qt::AlignCenter, text);
}

void AuthProfileButton::present() {
    showProfile_ = true;
    if (sheet_) {
        sheet_->raise();
        return;
    }
    sheet_ = new UserProfileView(authManager_, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->setWindowModality(Qt::WindowModal);
    connect(sheet_, &QDialog::finished, this, [this] { showProfile_ = false; });
    sheet_->open();
}

void AuthProfileButton::hideEvent(QHideEvent* event) {
    // A hide event also arrives when the whole window is hidden or minimised.
    // isVisibleTo(window()) stays true then, so the sheet is kept; it turns false when the avatar
    // or a parent below the window was hidden.
    QAbstractButton::hideEvent(event);
    // The profile sheet belongs to the avatar: it goes when the avatar goes.
    if (sheet_ && !isVisibleTo(window()))
        sheet_->reject();
}

} // namespace tavrello
