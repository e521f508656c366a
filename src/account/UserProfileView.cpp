/*
 * Shows the signed-in user's name and email in a fixed-size sheet, lets the user edit the name,
 * and offers signing out. The account data, the loading state and the error text stay in the
 * authentication manager; the sheet itself keeps just whether it is editing and whether its last
 * request failed. Buttons change those two flags or send a request, and refresh() then works out
 * all texts and visibility again from both sources. The manager's change signals lead to the same
 * refresh(). Colours are handled apart from this, in restyle().
 */
#include "account/UserProfileView.h"

#include "account/AccountButtons.h"
#include "account/AccountRules.h"
#include "account/AuthenticationManager.h"
#include "account/FormFieldContainer.h"
#include "symbols/AccountIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrello {

// The manager is held by reference and must outlive the sheet. All widgets are created before the
// closing calls to restyle() and refresh(), which use them without null checks; a widget that
// either one touches has to be created above them.
UserProfileView::UserProfileView(AuthenticationManager& authManager, QWidget* parent)
    : QDialog(parent), authManager_(authManager) {
    setObjectName(QStringLiteral("profile-sheet"));
    setWindowTitle(tr("Profile"));
    setFixedSize(400, 500);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(20);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tr("Profile"), this);
    title->setFont(account::scaledFont(font(), 1.4, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    auto* done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("profile-done"));
    done->setAutoDefault(false); // Return in the name fields must not close the sheet
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    stack->addLayout(header);

    auto* identity = new QVBoxLayout;
    identity->setSpacing(12);
    avatar_ = new QLabel(this);
    avatar_->setFixedSize(60, 60);
    identity->addWidget(avatar_, 0, Qt::AlignHCenter);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("profile-name"));
    // Names and addresses are account data. Without this, QLabel would guess the format, and a
    // name like "<b>Ann</b>" would show as bold text instead of as typed.
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(account::scaledFont(font(), 1.2, QFont::Medium));
    name_->setAlignment(Qt::AlignCenter);
    identity->addWidget(name_);
    email_ = new QLabel(this);
    email_->setObjectName(QStringLiteral("profile-email"));
    email_->setTextFormat(Qt::PlainText);
    email_->setFont(account::scaledFont(font(), 0.85));
    email_->setAlignment(Qt::AlignCenter);
    // Labels in this list get the muted text colour from restyle(). A new caption that should
    // follow a change of palette has to be added here as well.
    secondaryLabels_.append(email_);
    identity->addWidget(email_);
    stack->addLayout(identity);

    // The background is given as a function of the palette and not as a fixed colour.
    auto* card = new account::RoundedPanel(
        [](const QPalette& palette) { return palette.color(QPalette::Base); }, 12, this);
    card->setObjectName(QStringLiteral("profile-card"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 12, 12, 12);
    cardColumn->setSpacing(12);
    auto* heading = new QLabel(tr("Personal Information"), card);
    heading->setFont(account::scaledFont(font(), 1.0, QFont::DemiBold));
    cardColumn->addWidget(heading);

    // The read-only row and the editor below are both built once and share the card; refresh()
    // shows exactly one of them, depending on isEditingProfile_.
    display_ = new QWidget(card);
    auto* displayRow = new QHBoxLayout(display_);
    displayRow->setContentsMargins(0, 0, 0, 0);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(4);
    auto* nameCaption = new QLabel(tr("Name"), display_);
    nameCaption->setFont(account::scaledFont(font(), 0.85));
    secondaryLabels_.append(nameCaption);
    nameColumn->addWidget(nameCaption);
    cardName_ = new QLabel(display_);
    cardName_->setObjectName(QStringLiteral("profile-card-name"));
    cardName_->setTextFormat(Qt::PlainText);
    nameColumn->addWidget(cardName_);
    displayRow->addLayout(nameColumn);
    displayRow->addStretch(1);
    auto* editButton = new QPushButton(tr("Edit"), display_);
    editButton->setObjectName(QStringLiteral("profile-edit"));
    editButton->setAutoDefault(false);
    connect(editButton, &QPushButton::clicked, this, &UserProfileView::edit);
    displayRow->addWidget(editButton);
    cardColumn->addWidget(display_);

    editor_ = new QWidget(card);
    auto* editorColumn = new QVBoxLayout(editor_);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(12);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    firstName_ = new QLineEdit(editor_);
    firstName_->setObjectName(QStringLiteral("profile-first-name"));
    firstName_->setPlaceholderText(tr("First name"));
    lastName_ = new QLineEdit(editor_);
    lastName_->setObjectName(QStringLiteral("profile-last-name"));
    lastName_->setPlaceholderText(tr("Last name"));
    fields->addWidget(firstName_);
    fields->addWidget(lastName_);
    editorColumn->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(tr("Cancel"), editor_);
    cancelButton->setObjectName(QStringLiteral("profile-cancel"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Return in a name field
    // could press Cancel and throw away what was typed.
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &UserProfileView::cancel);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    save_ = new QPushButton(tr("Save"), editor_);
    save_->setObjectName(QStringLiteral("profile-save"));
    save_->setAutoDefault(false);
    connect(save_, &QPushButton::clicked, this, &UserProfileView::save);
    buttons->addWidget(save_);
    editorColumn->addLayout(buttons);
    cardColumn->addWidget(editor_);
    stack->addWidget(card);

    // Sits outside the card because it serves failed sign-outs as well as failed saves.
    failure_ = new QLabel(this);
    failure_->setObjectName(QStringLiteral("profile-error"));
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    failure_->setFont(account::scaledFont(font(), 0.85));
    stack->addWidget(failure_);

    stack->addStretch(1);
    signOut_ = new PrimaryButton(tr("Sign Out"), this);
    signOut_->setObjectName(QStringLiteral("profile-sign-out"));
    connect(signOut_, &QPushButton::clicked, this, &UserProfileView::signOut);
    stack->addWidget(signOut_);

    // The three signals share one slot, since refresh() reads the current state itself and does
    // not depend on which signal came or in what order.
    connect(&authManager_, &AuthenticationManager::userChanged, this, &UserProfileView::refresh);
    connect(&authManager_, &AuthenticationManager::isLoadingChanged, this, &UserProfileView::refresh);
    connect(&authManager_, &AuthenticationManager::errorMessageChanged, this, &UserProfileView::refresh);
    restyle();
    refresh();
}

QString UserProfileView::displayName() const {
    return account::displayName(authManager_.user());
}

QString UserProfileView::emailLine() const {
    return account::primaryEmail(authManager_.user());
}

// The manager's message is shown only after a request from this sheet has failed. An error it
// still holds from something else stays hidden while failed_ is false.
QString UserProfileView::failureText() const {
    return failed_ ? authManager_.errorMessage().value_or(QString()) : QString();
}

// Fills the fields from the account each time, so text from an earlier edit does not come back. A
// missing user or a missing name part gives an empty field.
void UserProfileView::edit() {
    isEditingProfile_ = true;
    const std::optional<AuthUser>& user = authManager_.user();
    firstName_->setText(user ? user->firstName.value_or(QString()) : QString());
    lastName_->setText(user ? user->lastName.value_or(QString()) : QString());
    refresh();
    // Comes after refresh() has made the editor visible, so the user can type at once.
    firstName_->setFocus();
}

// Puts the account's names back into the fields and drops the failure message, whichever request
// it came from.
void UserProfileView::cancel() {
    isEditingProfile_ = false;
    const std::optional<AuthUser>& user = authManager_.user();
    firstName_->setText(user ? user->firstName.value_or(QString()) : QString());
    lastName_->setText(user ? user->lastName.value_or(QString()) : QString());
    failed_ = false;
    refresh();
}

void UserProfileView::save() {
    // The button is disabled while loading, but this also stops a call that reaches the slot
    // another way from sending a second request.
    if (authManager_.isLoading())
        return;
    const QString first = firstName_->text(), last = lastName_->text();
    // The answer may come after the sheet has been closed and deleted, so the callback holds a
    // guarded pointer and not this.
    QPointer<UserProfileView> self(this);
    // An empty field is passed as no value: "Ann" and "" send a first name and no last name. The
    // text is not trimmed, so a field with a single space is sent as that space.
    authManager_.updateProfile(first.isEmpty() ? std::nullopt : std::optional(first),
                               last.isEmpty() ? std::nullopt : std::optional(last), [self](bool succeeded) {
                                   if (!self)
                                       return;
                                   // The editor closes on success; on failure it stays open
                                   // with what was typed, under the message.
                                   if (succeeded)
                                       self->isEditingProfile_ = false;
                                   // Called for success too, which clears an older message. It
                                   // ends in refresh(), so the editing flag has to be changed
                                   // before it for the editor to close.
                                   self->showFailure(succeeded);
                               });
}

// Follows the pattern of save(): one request at a time, and an answer that is ignored once the
// sheet is gone. Nothing here closes the sheet after a successful sign-out; it is refreshed from
// the manager's new state.
void UserProfileView::signOut() {
    if (authManager_.isLoading())
        return;
    QPointer<UserProfileView> self(this);
    authManager_.signOut([self](bool succeeded) {
        if (self)
            self->showFailure(succeeded);
    });
}

void UserProfileView::showFailure(bool succeeded) {
    // The manager's error signal may already have run refresh() while failed_ was false and the
    // text therefore empty. Refreshing after the flag is set makes the message appear.
    failed_ = !succeeded;
    refresh();
}

void UserProfileView::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The pixmap and the label colours were computed from the old palette and would keep them, for
    // example after a switch between light and dark appearance.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void UserProfileView::restyle() {
    avatar_->setPixmap(
        account::symbolPixmap(account::Symbol::personFilled, account::secondaryTextColor(palette()), 60));
    for (QLabel* label : std::as_const(secondaryLabels_))
        account::setTextColor(label, account::secondaryTextColor(palette()));
    account::setTextColor(failure_, account::errorColor(palette()));
    // Starts from the button's present palette so that the other roles keep their colours. White
    // on this red has a contrast of about 5.6 to 1.
    QPalette danger = signOut_->palette();
    danger.setColor(QPalette::Highlight, QColor(0xC6, 0x28, 0x28)); // white reads on it in both appearances
    danger.setColor(QPalette::HighlightedText, Qt::white);
    signOut_->setPalette(danger);
}

// Changes nothing but widgets, so it can be called at any time and as often as needed. It leaves
// the name fields alone, because a signal arriving during an edit must not overwrite what is being
// typed.
void UserProfileView::refresh() {
    const bool loading = authManager_.isLoading();
    name_->setText(displayName());
    cardName_->setText(displayName());
    email_->setText(emailLine());
    display_->setVisible(!isEditingProfile_);
    editor_->setVisible(isEditingProfile_);
    save_->setEnabled(!loading);
    signOut_->setEnabled(!loading);
    // The manager has a single loading state, so this button looks busy during a save as well as
    // during a sign-out.
    signOut_->setBusy(loading);
    failure_->setText(failureText());
    // Hidden when empty, so the layout keeps no gap for it.
    failure_->setVisible(!failureText().isEmpty());
}

} // namespace tavrello
