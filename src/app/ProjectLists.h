#pragma once

#include "document/Project.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace tavrello {

class AppStateManager;

// The recent and known projects the home screen lists, kept in QSettings as JSON arrays under
// "recentProjects" (at most 10, the one opened or changed last first: the home screen shows
// them in this order) and "userProjects" (every project created or opened, in the order
// added), and the operations the home screen, the editor and the menu commands reach. A stored
// list that cannot be read whole is copied under "<key>Unreadable" before anything can
// overwrite it, and sample projects are only made when neither list has ever been stored.
class ProjectLists : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumRecentProjects = 10;
    static constexpr const char* recentProjectsKey = "recentProjects";
    static constexpr const char* userProjectsKey = "userProjects";
    static constexpr const char* unreadableSuffix = "Unreadable";

    explicit ProjectLists(AppStateManager& appState, QObject* parent = nullptr);

    const std::vector<Project>& recentProjects() const { return recentProjects_; }
    const std::vector<Project>& userProjects() const { return userProjects_; }
    const QString& statusMessage() const { return statusMessage_; }

    void loadProjects();
    void loadRecentProjects();
    void loadUserProjects();
    void saveRecentProjects();
    void saveUserProjects();
    void updateStatusMessage();

    void selectProject(const Project& project);
    void createNewProject(const QString& name, const QString& type);
    void deleteProject(const Project& project);
    // The project's file in the projects folder takes the new name with it, in one step and
    // never over another file. When it cannot, the file keeps its name, the entry points at it
    // (fileURL) and the reason is returned for the user; nothing when all went well.
    std::optional<QString> renameProject(const Project& project, const QString& newName);
    void toggleProjectStar(const Project& project);
    void updateProjectInLists(const Project& project);
    void openProject(const Project& project);
    // The listed project whose file is the one at path (however its path is spelled): the entry
    // a file opened again goes to. Nothing when no listed project keeps its file there.
    std::optional<Project> projectWithFile(const QString& path) const;
    void addToRecentProjects(const Project& project);
    void addToUserProjects(const Project& project);
    void createSampleProjects();

    // The thumbnail symbol of a new project's type ("Design" → "rectangle.on.rectangle" …).
    static QString thumbnailName(const QString& type);
    // A new project with a fresh id and the defaults of a new design.
    static Project makeProject(const QString& name, const QString& type);

    // The editor's copy of the open project (its name and media as read from the project file)
    // goes into the list entries with that id. Called when the editor saves (`saved`: a change
    // of the project was written, so its entry takes the time as its last change and leads the
    // recent list) and when it closes.
    void learnFromEditor(const Project& editorCopy, bool saved = false);

signals:
    void listsChanged();
    void statusMessageChanged(const QString& message);

private:
    enum class LoadOutcome { absent, readable, unreadable };
    LoadOutcome loadList(const char* key, std::vector<Project>& list, const char* listWords,
                         const char* failureWords);
    void saveList(const char* key, const std::vector<Project>& list, const char* failureWords);
    static bool replaceEntry(std::vector<Project>& list, const Project& project);
    // Moves the recent entry with the project's id to the front; false when it is not listed.
    bool moveToFrontOfRecent(const QUuid& id);
    // Renames the project's file after renamed's name, or points renamed at it (see renameProject).
    static std::optional<QString> moveProjectFile(const Project& project, Project& renamed);

    AppStateManager& appState_;
    std::vector<Project> recentProjects_;
    std::vector<Project> userProjects_;
    QString statusMessage_ = QStringLiteral("No recent projects");
};

} // namespace tavrello
