#include "account/AuthControls.h"

#include "account/AuthenticationManager.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace tavrello {

namespace {

// A person in a circle, in the given colour.
QIcon personIcon(const QColor& color) {
    const int side = 16;
    QPixmap pixmap(QSize(side, side) * 2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2.0 * side / 24.0, 2.0 * side / 24.0);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.drawEllipse(QPointF(12, 9.5), 3.5, 3.5);
    QPainterPath shoulders;
    shoulders.moveTo(5.5, 19);
    shoulders.cubicTo(7, 15, 17, 15, 18.5, 19);
    p.drawPath(shoulders);
    p.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

} // namespace

AuthControls::AuthControls(AuthenticationManager& authManager, SignInSheetFactory signInSheet,
                           QWidget* parent)
    : QWidget(parent), authManager_(authManager), signInSheet_(std::move(signInSheet)) {
    setObjectName(QStringLiteral("auth-controls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    signIn_ = new QToolButton(this);
    signIn_->setObjectName(QStringLiteral("auth-sign-in-button"));
    signIn_->setText(tr("Sign in"));
    signIn_->setToolTip(tr("Sign in"));
    signIn_->setIcon(personIcon(palette().color(QPalette::WindowText)));
    signIn_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    signIn_->setAutoRaise(true);
    signIn_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 8px; }"));
    connect(signIn_, &QToolButton::clicked, this, &AuthControls::signIn);
    row->addWidget(signIn_);
}

void AuthControls::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        signIn_->setIcon(personIcon(palette().color(QPalette::WindowText)));
}

void AuthControls::signIn() {
    // The set-up runs once: not while it runs, not after the user chose to continue offline,
    // and not when a client already exists.
    if (!authManager_.hasServiceClient() && !authManager_.isOfflineMode() && !authManager_.isLoading())
        authManager_.initializeAuthentication();
    authIsPresented_ = true;
    if (sheet_) {
        sheet_->raise();
        return;
    }
    QDialog* sheet = signInSheet_ ? signInSheet_(authManager_, window()) : nullptr;
    if (!sheet) {
        authIsPresented_ = false;
        return;
    }
    sheet_ = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this] { authIsPresented_ = false; });
    sheet->open();
}

} // namespace tavrello
