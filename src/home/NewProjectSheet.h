#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrello {

class AppStateManager;
class ProjectTypeCard;

// The sheet in which a new project is named and given a type. It checks the typed name
// against the existing projects' names, suggests a free numbered variant of a taken one, and
// on "Create" reports the settled name and the type once. "Cancel" drops the pending template;
// the close button, Escape and the window's close only close the sheet and keep it.
class NewProjectSheet : public QDialog {
    Q_OBJECT
public:
    using CreateAction = std::function<void(const QString& name, const QString& type)>;
    // Called with false when the sheet asks to be closed.
    using PresentedSetter = std::function<void(bool)>;

    NewProjectSheet(AppStateManager& appState, PresentedSetter isPresented, CreateAction onCreateProject,
                    const QString& initialProjectType, const QStringList& existingProjectNames,
                    bool lockProjectType, QWidget* parent = nullptr);

    // "Design", "Component Library".
    static const QStringList& projectTypes();

    QString projectName() const;
    int selectedProjectType() const { return selectedProjectType_; }
    const QString& nameValidationMessage() const { return nameValidationMessage_; }
    bool isNameValid() const { return isNameValid_; }
    bool isCreateEnabled() const;

    void validateName(const QString& text);
    void selectProjectType(int index);
    // "Create": reports the resolved name and the type, then closes.
    void createProject();
    // "Cancel": drops the pending template, then closes.
    void cancel();
    // The close button and Escape: closes; the pending template stays.
    void closeSheet();

protected:
    void reject() override;

private:
    void dismiss();

    AppStateManager& appState_;
    PresentedSetter isPresented_;
    CreateAction onCreateProject_;
    QString initialProjectType_;
    QStringList existingProjectNames_;
    bool lockProjectType_ = false;
    int selectedProjectType_ = 0;
    QString nameValidationMessage_;
    bool isNameValid_ = true;
    bool finished_ = false;

    QList<ProjectTypeCard*> typeCards_;
    QLineEdit* nameField_ = nullptr;
    QLabel* validationLabel_ = nullptr;
    QPushButton* createButton_ = nullptr;
};

} // namespace tavrello
