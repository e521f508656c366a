/*
 * Asks for a project's name and, unless the type is locked, its type, then reports the result
 * through two functions given by the owner. Each edit of the name runs validateName, which updates
 * the message and the Create button. Create, Cancel and close share the finished_ flag, so only
 * the first of them takes effect, and each ends in dismiss. Cancel also drops the pending
 * template, which closing keeps.
 */
#include "NewProjectSheet.h"

#include "HomeStyle.h"
#include "NewProjectNames.h"
#include "ProjectTypeCard.h"
#include "document/AppStateManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrello {

const QStringList& NewProjectSheet::projectTypes() {
    static const QStringList types{QStringLiteral("Design"), QStringLiteral("Component Library")};
    return types;
}

NewProjectSheet::NewProjectSheet(AppStateManager& appState, PresentedSetter isPresented,
                                 CreateAction onCreateProject, const QString& initialProjectType,
                                 const QStringList& existingProjectNames, bool lockProjectType,
                                 QWidget* parent)
    : QDialog(parent), appState_(appState), isPresented_(std::move(isPresented)),
      onCreateProject_(std::move(onCreateProject)), initialProjectType_(initialProjectType),
      existingProjectNames_(existingProjectNames), lockProjectType_(lockProjectType) {
    setObjectName(QStringLiteral("new-project-sheet"));
    setWindowTitle(QStringLiteral("New Project"));
    setFixedSize(600, 400);
    // indexOf gives -1 for an empty or unknown type, which becomes 0, so "Design" is preselected
    // when the owner names no type.
    selectedProjectType_ = std::max<int>(0, int(projectTypes().indexOf(initialProjectType)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("New Project"), this);
    title->setFont(HomeStyle::title2(font()));
    header->addWidget(title);
    header->addStretch();
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("new-project-close"));
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setAutoRaise(true);
    closeButton->setAccessibleName(QStringLiteral("Close"));
    connect(closeButton, &QToolButton::clicked, this, &NewProjectSheet::closeSheet);
    header->addWidget(closeButton);
    layout->addLayout(header);

    // With a locked type no cards are made and typeCards_ stays empty; createProject then uses the
    // initial type as given, not the selected index.
    if (!lockProjectType_) {
        auto* typeSection = new QVBoxLayout;
        typeSection->setSpacing(12);
        auto* typeTitle = new QLabel(QStringLiteral("Project Type"), this);
        typeTitle->setFont(HomeStyle::headline(font()));
        typeSection->addWidget(typeTitle);
        auto* cards = new QHBoxLayout;
        cards->setSpacing(16);
        for (int i = 0; i < projectTypes().size(); ++i) {
            auto* card = new ProjectTypeCard(projectTypes().at(i), i == selectedProjectType_, this);
            connect(card, &ProjectTypeCard::clicked, this, [this, i] { selectProjectType(i); });
            typeCards_.append(card);
            cards->addWidget(card);
        }
        cards->addStretch();
        typeSection->addLayout(cards);
        layout->addLayout(typeSection);
    }

    auto* nameSection = new QVBoxLayout;
    nameSection->setSpacing(8);
    auto* nameTitle = new QLabel(QStringLiteral("Project Name"), this);
    nameTitle->setFont(HomeStyle::headline(font()));
    nameSection->addWidget(nameTitle);
    nameField_ = new QLineEdit(this);
    nameField_->setObjectName(QStringLiteral("project-name-field"));
    nameField_->setPlaceholderText(QString::fromLatin1(NewProjectNames::defaultName));
    nameField_->setAccessibleName(QStringLiteral("Project Name"));
    nameField_->setFrame(false);
    nameSection->addWidget(nameField_);
    validationLabel_ = new QLabel(this);
    validationLabel_->setObjectName(QStringLiteral("name-validation-message"));
    validationLabel_->setFont(HomeStyle::caption(font()));
    // The message quotes the typed name, which must appear literally even if it looks like markup.
    validationLabel_->setTextFormat(Qt::PlainText);
    validationLabel_->hide();
    nameSection->addWidget(validationLabel_);
    layout->addLayout(nameSection);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("Cancel"));
    cancelButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape));
    createButton_ = new QPushButton(QStringLiteral("Create"), this);
    createButton_->setObjectName(QStringLiteral("Create"));
    createButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Return in the name field does nothing: neither button is a default button.
    for (QPushButton* button : {cancelButton, createButton_})
        button->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &NewProjectSheet::cancel);
    connect(createButton_, &QPushButton::clicked, this, &NewProjectSheet::createProject);
    buttons->addWidget(cancelButton);
    buttons->addWidget(createButton_);
    layout->addLayout(buttons);

    // The sheet opens for a name: typing goes to the field, never to ✕ (whose space would close it).
    nameField_->setFocus(Qt::OtherFocusReason);

    // Connected after the label and the Create button exist, because validateName writes to both.
    connect(nameField_, &QLineEdit::textChanged, this, &NewProjectSheet::validateName);
    // On opening the empty field stands for the default name; show whether that is free.
    validateName(QString::fromLatin1(NewProjectNames::defaultName));
}

QString NewProjectSheet::projectName() const {
    return nameField_->text();
}

// An empty field is allowed even when the last check failed. If "Untitled Project" is taken when
// the sheet opens, the message is red but Create works and gives "Untitled Project 1". A typed
// name that is taken disables the button until it is changed.
bool NewProjectSheet::isCreateEnabled() const {
    return isNameValid_ || projectName().isEmpty();
}

// The text checked need not be the field's: the constructor passes the default name while the
// field is empty. The result is stored before the button is updated, since isCreateEnabled reads
// it together with the field's real content.
void NewProjectSheet::validateName(const QString& text) {
    const NewProjectNames::Validation result = NewProjectNames::validate(text, existingProjectNames_);
    nameValidationMessage_ = result.message;
    isNameValid_ = result.isValid;
    validationLabel_->setText(nameValidationMessage_);
    validationLabel_->setVisible(!nameValidationMessage_.isEmpty());
    HomeStyle::setColor(validationLabel_, QPalette::WindowText,
                        isNameValid_ ? HomeStyle::secondaryText(palette())
                                     : HomeStyle::namedColor(QStringLiteral("red")));
    createButton_->setEnabled(isCreateEnabled());
}

// Indexes outside the list are ignored. All cards are updated, so exactly the chosen one is
// marked.
void NewProjectSheet::selectProjectType(int index) {
    if (index < 0 || index >= projectTypes().size())
        return;
    selectedProjectType_ = index;
    for (int i = 0; i < typeCards_.size(); ++i)
        typeCards_.at(i)->setSelected(i == index);
}

// The name is resolved again here, so an empty or blank field gets a numbered default name.
// finished_ is set before the callback, so a close or second click arriving during it does
// nothing.
void NewProjectSheet::createProject() {
    if (finished_ || !isCreateEnabled())
        return;
    finished_ = true;
    const QString name = NewProjectNames::resolvedName(projectName(), existingProjectNames_);
    const QString type = lockProjectType_ ? initialProjectType_ : projectTypes().at(selectedProjectType_);
    // The root may replace the whole screen, this sheet included, while it creates.
    const QPointer<NewProjectSheet> alive(this);
    if (onCreateProject_)
        onCreateProject_(name, type);
    // If the callback destroyed the sheet, dismiss would use members that no longer exist, so it
    // is skipped.
    if (alive)
        dismiss();
}

// Drops the pending template before the owner hears that the sheet is gone, so the template is not
// applied to a later project.
void NewProjectSheet::cancel() {
    if (finished_)
        return;
    finished_ = true;
    appState_.setPendingTemplateID(std::nullopt);
    dismiss();
}

void NewProjectSheet::closeSheet() {
    if (finished_)
        return;
    finished_ = true;
    dismiss();
}

// QDialog's own reject is not called, so its rejected signal is not sent and the owner learns of
// the closing through isPresented_.
void NewProjectSheet::reject() {
    // Escape and closing the window are the close button: the chosen template stays.
    closeSheet();
}

// Hides first and tells the owner last, because the owner answers by discarding the sheet.
// HomeView clears its flag and schedules the deletion, so the object lasts until this call has
// returned.
void NewProjectSheet::dismiss() {
    hide();
    if (isPresented_)
        isPresented_(false);
}

} // namespace tavrello
