/*
 * Combines a password input with a show/hide button and a painted four-bar strength meter. The
 * line edit is the one holder of the text. Typing, toggling, a palette change and switching the
 * meter on or off all lead to refresh, which derives the icon, tooltip, score and meter visibility
 * from that text and two flags. On an edit, refresh runs before the signal is passed on, so
 * listeners find the meter up to date.
 */
#include "account/PasswordField.h"

#include "account/AccountRules.h"
#include "account/FormFieldContainer.h"
#include "symbols/AccountIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tavrello {

namespace {
constexpr int barWidth = 30, barHeight = 4, barSpacing = 4, wordGap = 6;

QFont captionFont(QFont font) {
    font.setPointSizeF(font.pointSizeF() * 0.8);
    return font;
}
} // namespace

PasswordStrengthView::PasswordStrengthView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("password-strength"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PasswordStrengthView::setScore(int score) {
    if (score_ == score)
        return;
    score_ = score;
    update();
}

int PasswordStrengthView::filledBars() const {
    // Scores outside the range are pulled in, -1 to 0 and 7 to 4, which also keeps the index into
    // the five words valid.
    return std::clamp(score_, 0, 4);
}

QString PasswordStrengthView::word() const {
    static const char* words[] = {"Very weak", "Weak", "Fair", "Good", "Strong"};
    return QString::fromLatin1(words[filledBars()]);
}

QColor PasswordStrengthView::scoreColor() const {
    switch (filledBars()) {
    // With a score of 0 no bar is filled, so this red is first painted at 1.
    case 0:
    case 1:
        return QColor(0xE5, 0x39, 0x35); // red
    case 2:
        return QColor(0xFB, 0x8C, 0x00); // orange
    case 3:
        return QColor(0xFD, 0xD8, 0x35); // yellow
    default:
        return QColor(0x43, 0xA0, 0x47); // green
    }
}

QSize PasswordStrengthView::sizeHint() const {
    const QFontMetrics metrics(captionFont(font()));
    // Room is kept for "Very weak" rather than for the current word, so the meter keeps its width
    // while the user types.
    return {4 * barWidth + 3 * barSpacing + wordGap + metrics.horizontalAdvance(QStringLiteral("Very weak")) +
                2,
            std::max(barHeight, metrics.height())};
}

void PasswordStrengthView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal y = (height() - barHeight) / 2.0;
    QColor empty = palette().color(QPalette::WindowText);
    empty.setAlphaF(0.2);
    for (int i = 0; i < 4; ++i) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(i * (barWidth + barSpacing), y, barWidth, barHeight), 2, 2);
        // With a score of 2 the bars at x 0 and 34 are orange and those at 68 and 102 stay faint.
        p.fillPath(bar, i < filledBars() ? scoreColor() : empty);
    }
    p.setFont(captionFont(font()));
    p.setPen(account::secondaryTextColor(palette()));
    // Comes to 4 * 30 + 3 * 4 + 6 = 138, the same sum as in sizeHint; the two must change together
    // or the word may be cut off.
    const int x = 4 * barWidth + 3 * barSpacing + wordGap;
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, word());
}

PasswordField::PasswordField(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("password-input"));
    edit_->setFrame(false);
    edit_->setEchoMode(QLineEdit::Password);
    row->addWidget(edit_, 1);
    toggle_ = new QToolButton(this);
    toggle_->setObjectName(QStringLiteral("password-visibility"));
    toggle_->setAutoRaise(true);
    // A click on the button leaves the keyboard focus, and so the cursor, in the input.
    toggle_->setFocusPolicy(Qt::NoFocus);
    toggle_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    row->addWidget(toggle_);
    column->addLayout(row);
    meter_ = new PasswordStrengthView(this);
    column->addWidget(meter_);
    // Giving focus to this widget passes it to the line edit.
    setFocusProxy(edit_);

    connect(toggle_, &QToolButton::clicked, this, [this] { setSecure(!secure_); });
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        refresh();
        emit textChanged(text);
    });
    connect(edit_, &QLineEdit::returnPressed, this, &PasswordField::returnPressed);
    refresh();
}

QString PasswordField::text() const {
    return edit_->text();
}

void PasswordField::setText(const QString& text) {
    edit_->setText(text);
}

void PasswordField::clear() {
    // Emptying a filled input also emits textChanged through the connection above. The next
    // password then starts out masked, even if the last one was shown.
    edit_->clear();
    setSecure(true);
}

void PasswordField::setSecure(bool secure) {
    secure_ = secure;
    edit_->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    refresh();
}

void PasswordField::setShowsStrength(bool shows) {
    if (showsStrength_ == shows)
        return;
    showsStrength_ = shows;
    refresh();
}

void PasswordField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon is drawn in a colour taken from the palette, so it has to be made again when the
    // palette changes.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void PasswordField::refresh() {
    // The icon and tooltip tell what a click will do, not the present state: the plain eye stands
    // for showing a masked password.
    toggle_->setIcon(account::symbolIcon(secure_ ? account::Symbol::eye : account::Symbol::eyeSlash,
                                         account::secondaryTextColor(palette()), 16));
    toggle_->setToolTip(secure_ ? tr("Show password") : tr("Hide password"));
    // The button has no text, so the tooltip also serves as its name for screen readers.
    toggle_->setAccessibleName(toggle_->toolTip());
    meter_->setScore(account::passwordStrength(edit_->text()));
    // An empty input hides the meter even when it is switched on, so "Very weak" is not shown
    // before anything is typed.
    meter_->setVisible(showsStrength_ && !edit_->text().isEmpty());
}

} // namespace tavrello
