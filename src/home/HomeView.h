#pragma once

#include "HomeBindings.h"
#include "SidebarView.h"
#include "document/AppStateManager.h"
#include "document/Project.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tavrello {

class NotificationHub;
class NewProjectSheet;
class ProjectCard;
class ProjectSection;
class TemplateCard;

// What the home screen reports to the application root. The root keeps and saves the lists.
struct HomeCallbacks {
    // Makes the project the selected one; the root then shows the editor.
    std::function<void(const Project&)> onProjectSelected;
    // Creates a project with the name and type, adds it to both lists, saves and opens it.
    std::function<void(const QString& name, const QString& type)> onCreateNewProject;
    // Optional: removes the project's id from both lists, saves both, sets the status text.
    std::function<void(const Project&)> onDeleteProject;
    // Optional: stores the project under the new name (now as its last change) in each list.
    std::function<void(const Project&, const QString& newName)> onRenameProject;
    // Optional: stores the project with the inverse of its star in each list that holds it.
    std::function<void(const Project&)> onToggleProjectStar;
};

// The shared objects and the neighbours' views the home screen places.
struct HomeEnvironment {
    AppStateManager& appState;
    NotificationHub& notifications;
    // The preferences sheet, opened from the sidebar's "Settings".
    SidebarView::PreferencesFactory preferences;
    // A compact help button for a help text (the header shows two).
    std::function<QWidget*(DocumentationType type, QWidget* parent)> documentationButton;
    // The account control at the end of the header.
    std::function<QWidget*(QWidget* parent)> accountControl;
};

// The start screen shown while no project is open: sidebar, header with search, the tabs
// Recent, All Projects and Templates, the project and template tiles and the new-project
// sheet. It owns no project storage: the lists, the status text and the new-project flag are
// the root's (HomeBindings), and changes to projects go out through the callbacks.
class HomeView : public QWidget {
    Q_OBJECT
public:
    enum Tab { recentTab = 0, allProjectsTab = 1, templatesTab = 2 };

    HomeView(HomeBindings& bindings, HomeCallbacks callbacks, HomeEnvironment environment,
             QWidget* parent = nullptr);
    ~HomeView() override;

    int selectedTab() const { return selectedTab_; }
    void setSelectedTab(int tab);
    const QString& searchText() const { return searchText_; }
    // Edits the search text as the search boxes do (and updates the status line).
    void setSearchText(const QString& text);
    const QString& selectedTemplateType() const { return selectedTemplateType_; }
    SidebarView* sidebar() const { return sidebar_; }
    // The open new-project sheet, if any.
    NewProjectSheet* newProjectSheet() const;

    std::vector<Project> filteredRecentProjects() const;
    std::vector<Project> filteredUserProjects() const;

    void updateStatusMessage();
    void updateSearchStatus(const QString& text);
    void clearSearch();
    // Escape: clears an active search, else nothing.
    void handleExitCommand();
    void deleteProject(const Project& project);
    void toggleProjectStar(const Project& project);
    // The "New Project" button: a blank sheet with a free choice of type.
    void startNewProject();
    // A template tap: the sheet with "Design" locked, the template pending for the editor.
    void selectTemplate(const QString& templateID);
    void handleCreateProject(const QString& name, const QString& type);

    // The three built-in templates: name, type, id.
    struct TemplateEntry {
        QString name, type, id;
    };
    static const std::vector<TemplateEntry>& templates();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildTabBar();
    QScrollArea* buildProjectPage(const QString& objectName, const QString& title, ProjectSection*& section);
    QScrollArea* buildTemplatesPage();
    ProjectCard* makeCard(const Project& project, QWidget* parent);
    void observeTabNotifications();
    void refreshPages();
    void syncNewProjectSheet();
    void updateTabButtons();

    HomeBindings& bindings_;
    HomeCallbacks callbacks_;
    HomeEnvironment environment_;
    QString searchText_;
    int selectedTab_ = recentTab;
    QString selectedTemplateType_;
    bool observingTabs_ = false;

    SidebarView* sidebar_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QToolButton* clearSearchButton_ = nullptr;
    QList<QAbstractButton*> tabButtons_;
    QLabel* statusLabel_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    ProjectSection* recentSection_ = nullptr;
    ProjectSection* allSection_ = nullptr;
    QPointer<NewProjectSheet> newProjectSheet_;
};

} // namespace tavrello
