/*
 * Keeps the recent and the user projects in memory and in QSettings, with entries matched by id.
 * The recent list runs newest first and is cut to a maximum when projects are added; the user list
 * grows at its end. Changes are made in memory, then written out as a whole list, then announced
 * through listsChanged. Loading sets damaged bytes aside before a later save can overwrite them.
 * Renaming also tries to move the project's file, and edits or deletions are carried over to the
 * selected project in the application state.
 */
#include "app/ProjectLists.h"

#include "canvas/DocumentSession.h"
#include "document/AppStateManager.h"
#include "document/AtomicWrite.h"
#include "document/RegularFile.h"
#include "home/ProjectFileName.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavrello {

Q_LOGGING_CATEGORY(lcProjectLists, "com.app.Tavrello.TavrelloApp")

namespace {

// A list may come back from the settings as text or as bytes; text is turned into UTF-8 so that
// the decoder gets one form.
QByteArray storedBytes(const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return value.toByteArray();
}

} // namespace

ProjectLists::ProjectLists(AppStateManager& appState, QObject* parent)
    : QObject(parent), appState_(appState) {}

// Replaces the list in every case and reports how the load went, which loadProjects needs to tell
// a first start from a damaged store. The two word arguments serve only the log.
ProjectLists::LoadOutcome ProjectLists::loadList(const char* key, std::vector<Project>& list,
                                                 const char* listWords, const char* failureWords) {
    QSettings settings;
    const QString name = QString::fromLatin1(key);
    const QVariant value = settings.value(name);
    const QByteArray bytes = value.isValid() ? storedBytes(value) : QByteArray();
    // A missing key and a value without bytes are treated alike, as absent, and leave no backup.
    if (bytes.isEmpty()) {
        // Nothing stored yet (a first start): an empty list, not a damaged one.
        list.clear();
        qCInfo(lcProjectLists).noquote() << QStringLiteral("No %1 stored yet").arg(QLatin1String(listWords));
        return LoadOutcome::absent;
    }
    const ProjectListDecodeResult result = decodeProjectList(bytes);
    // Readable does not mean complete: single entries may have been dropped while the rest is
    // used.
    if (result.isReadable) {
        list = result.projects;
        qCInfo(lcProjectLists).noquote()
            << QStringLiteral("✅ Successfully loaded %1 %2").arg(list.size()).arg(QLatin1String(listWords));
    } else {
        qCWarning(lcProjectLists).noquote()
            << QStringLiteral("❌ Failed to load %1: %2").arg(QLatin1String(failureWords), result.error);
        qCWarning(lcProjectLists).noquote() << QStringLiteral("📝 Raw data size: %1 bytes").arg(bytes.size());
        list.clear();
    }
    if (!result.isReadable || result.droppedEntries > 0) {
        // The next save writes only what could be read; keep the stored bytes elsewhere first.
        const QString backupKey = name + QLatin1String(unreadableSuffix);
        // There is one backup key per list, so a later damaged load replaces the earlier backup.
        settings.setValue(backupKey, bytes);
        qCWarning(lcProjectLists).noquote()
            << QStringLiteral("📦 Kept the stored bytes of \"%1\" under \"%2\"").arg(name, backupKey);
    }
    return result.isReadable ? LoadOutcome::readable : LoadOutcome::unreadable;
}

void ProjectLists::loadRecentProjects() {
    loadList(recentProjectsKey, recentProjects_, "recent projects", "recent projects");
    emit listsChanged();
}

void ProjectLists::loadUserProjects() {
    loadList(userProjectsKey, userProjects_, "user projects", "all projects");
    emit listsChanged();
}

// Both lists are loaded before anything is decided, because samples depend on the outcome of both.
// A stored list that decodes to no entries counts as readable, so a user who deleted every project
// does not get the samples back.
void ProjectLists::loadProjects() {
    const LoadOutcome recent =
        loadList(recentProjectsKey, recentProjects_, "recent projects", "recent projects");
    const LoadOutcome user = loadList(userProjectsKey, userProjects_, "user projects", "all projects");
    // Samples only on a true first run: a stored list, even a damaged one, is never replaced.
    if (recentProjects_.empty() && userProjects_.empty() && recent == LoadOutcome::absent &&
        user == LoadOutcome::absent) {
        qCInfo(lcProjectLists).noquote()
            << QStringLiteral("🔧 No projects found. Creating sample projects for testing...");
        createSampleProjects();
    }
    // Runs after the samples are added, so that the message counts them.
    updateStatusMessage();
    qCInfo(lcProjectLists).noquote()
        << QStringLiteral("📊 Loaded %1 recent projects").arg(recentProjects_.size());
    qCInfo(lcProjectLists).noquote() << QStringLiteral("📊 Loaded %1 user projects").arg(userProjects_.size());
    qCInfo(lcProjectLists).noquote() << QStringLiteral("📊 Status message: ") + statusMessage_;
    emit listsChanged();
}

// If encoding fails, the value already stored stays as it was; the change then lives only in
// memory.
void ProjectLists::saveList(const char* key, const std::vector<Project>& list, const char* failureWords) {
    const std::optional<QByteArray> bytes = encodeProjectList(list);
    if (!bytes) {
        qCWarning(lcProjectLists).noquote()
            << QStringLiteral("Failed to save %1: a value has no JSON form").arg(QLatin1String(failureWords));
        return;
    }
    QSettings().setValue(QString::fromLatin1(key), *bytes);
}

void ProjectLists::saveRecentProjects() {
    saveList(recentProjectsKey, recentProjects_, "recent projects");
}

void ProjectLists::saveUserProjects() {
    saveList(userProjectsKey, userProjects_, "all projects");
}

// Chooses by what is empty: no projects at all, none recent, or a count, as in "1 recent project"
// and "4 recent projects". The signal is sent only when the text differs from the last one.
void ProjectLists::updateStatusMessage() {
    QString message;
    if (recentProjects_.empty() && userProjects_.empty())
        message = QStringLiteral("No projects found. Create your first project to get started.");
    else if (recentProjects_.empty())
        message = QStringLiteral("No recent projects");
    else
        message = QString::number(recentProjects_.size()) + QStringLiteral(" recent project") +
                  (recentProjects_.size() == 1 ? QString() : QStringLiteral("s"));
    if (message != statusMessage_) {
        statusMessage_ = message;
        emit statusMessageChanged(message);
    }
}

// Removing the old entry first keeps ids unique and lets the given copy replace it: with A, B, C
// in the list, adding C gives C, A, B. The argument is read after the removal, so it must not
// refer to an element of recentProjects_ itself.
void ProjectLists::addToRecentProjects(const Project& project) {
    std::erase_if(recentProjects_, [&](const Project& p) { return p.id == project.id; });
    recentProjects_.insert(recentProjects_.begin(), project);
    // The newest entry is at the front, so cutting the end drops those used longest ago.
    if (recentProjects_.size() > std::size_t(maximumRecentProjects))
        recentProjects_.resize(maximumRecentProjects);
    saveRecentProjects();
    emit listsChanged();
}

// An id already in the list keeps its stored entry unchanged, unlike in the recent list, where the
// given copy wins.
void ProjectLists::addToUserProjects(const Project& project) {
    if (std::any_of(userProjects_.begin(), userProjects_.end(),
                    [&](const Project& p) { return p.id == project.id; }))
        return;
    userProjects_.push_back(project);
    saveUserProjects();
    emit listsChanged();
}

// Selects the project and makes sure that both lists hold it. The status message comes last
// because it depends on both lists.
void ProjectLists::openProject(const Project& project) {
    appState_.setSelectedProject(project);
    addToRecentProjects(project);
    addToUserProjects(project);
    saveRecentProjects();
    saveUserProjects();
    updateStatusMessage();
}

// Both paths go through filePlace, so they are compared in the same form. The user list is
// searched first and its copy wins when both lists know the file. An entry whose file no longer
// exists cannot match. The result is a copy, which can be passed on to openProject.
std::optional<Project> ProjectLists::projectWithFile(const QString& path) const {
    const QString wanted = filePlace(path);
    for (const std::vector<Project>* list : {&userProjects_, &recentProjects_})
        for (const Project& p : *list) {
            // Asked of the entry as it stands: a project never saved names no file yet.
            const std::optional<QString> file = DocumentSession::projectFileURL(p);
            if (file && QFileInfo::exists(*file) && filePlace(*file) == wanted)
                return p;
        }
    return std::nullopt;
}

// Unlike openProject, this leaves the user list alone.
void ProjectLists::selectProject(const Project& project) {
    appState_.setSelectedProject(project);
    addToRecentProjects(project);
}

// The comparison is exact, and an unknown type gets "doc". The name is stored in the project when
// it is made, so a change here affects only new projects.
QString ProjectLists::thumbnailName(const QString& type) {
    if (type == QLatin1String("Design"))
        return QStringLiteral("rectangle.on.rectangle");
    if (type == QLatin1String("Prototype"))
        return QStringLiteral("play.rectangle");
    if (type == QLatin1String("Component Library"))
        return QStringLiteral("square.grid.3x3");
    if (type == QLatin1String("Style Guide"))
        return QStringLiteral("paintbrush");
    return QStringLiteral("doc");
}

// Only builds the entry in memory. No fileURL is set, so the place of its file follows from the
// entry itself through DocumentSession::projectFileURL.
Project ProjectLists::makeProject(const QString& name, const QString& type) {
    Project project;
    project.id = QUuid::createUuid();
    project.name = name;
    project.thumbnail = thumbnailName(type);
    project.lastModified = Date::now();
    return project;
}

void ProjectLists::createNewProject(const QString& name, const QString& type) {
    openProject(makeProject(name, type));
}

// Removes the entry from the lists and leaves the file on disk alone. The selection is cleared
// last, so whoever reacts to that already finds lists without the project.
void ProjectLists::deleteProject(const Project& project) {
    const auto sameId = [&](const Project& p) { return p.id == project.id; };
    std::erase_if(recentProjects_, sameId);
    std::erase_if(userProjects_, sameId);
    saveRecentProjects();
    saveUserProjects();
    updateStatusMessage();
    emit listsChanged();
    if (appState_.selectedProject() && appState_.selectedProject()->id == project.id)
        appState_.setSelectedProject(std::nullopt);
}

// Overwrites the entry where it stands, so the order of the list is kept. A false result means
// that the id is unknown and nothing was touched.
bool ProjectLists::replaceEntry(std::vector<Project>& list, const Project& project) {
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const Project& p) { return p.id == project.id; });
    if (it == list.end())
        return false;
    *it = project;
    return true;
}

// Writes only the list that held the project and sends one signal even if both did. The selected
// project is refreshed on its own, whether or not a list contains it.
void ProjectLists::updateProjectInLists(const Project& project) {
    bool changed = false;
    if (replaceEntry(recentProjects_, project)) {
        saveRecentProjects();
        changed = true;
    }
    if (replaceEntry(userProjects_, project)) {
        saveUserProjects();
        changed = true;
    }
    if (changed)
        emit listsChanged();
    if (appState_.selectedProject() && appState_.selectedProject()->id == project.id)
        appState_.setSelectedProject(project);
}

// Only reorders in memory; callers save and signal. Rotating up to just past the entry shifts
// those before it by one and leaves the rest: A, B, C, D with C chosen becomes C, A, B, D.
bool ProjectLists::moveToFrontOfRecent(const QUuid& id) {
    const auto it = std::find_if(recentProjects_.begin(), recentProjects_.end(),
                                 [&](const Project& p) { return p.id == id; });
    if (it == recentProjects_.end())
        return false;
    std::rotate(recentProjects_.begin(), it, it + 1);
    return true;
}

// The rename itself goes through even when the file cannot be moved; the returned text then
// explains what happened to the file.
std::optional<QString> ProjectLists::renameProject(const Project& project, const QString& newName) {
    Project renamed = project;
    renamed.name = newName;
    renamed.lastModified = Date::now();
    // Must run before the lists are updated, because a failed move sets renamed.fileURL and that
    // has to be stored with the entry.
    const std::optional<QString> problem = moveProjectFile(project, renamed);
    // A renamed project has just changed: it leads the recent list (stored with the new name).
    moveToFrontOfRecent(renamed.id);
    updateProjectInLists(renamed);
    return problem;
}

// Derives the old place from project and the new one from renamed. Returns nothing when the file
// was moved or had no need to be, and a message for the user when the move failed.
std::optional<QString> ProjectLists::moveProjectFile(const Project& project, Project& renamed) {
    // A file the user chose keeps its place and name.
    if (project.fileURL)
        return std::nullopt;
    const std::optional<QString> from = DocumentSession::projectFileURL(project);
    const std::optional<QString> to = DocumentSession::projectFileURL(renamed);
    if (!from || !to)
        return std::nullopt;
    // A project never saved has no file yet; a name may give the same file name.
    const QFileInfo file(*from);
    // exists() follows links and is false for a link whose target is gone; the isSymLink test
    // makes such a link still count as a file to move.
    if ((!file.exists() && !file.isSymLink()) || QFileInfo(*to).absoluteFilePath() == file.absoluteFilePath())
        return std::nullopt;
    // The result is 0 or an errno value, which is why it can be compared with EEXIST and passed to
    // strerror below.
    const int error = renameWithoutReplacing(QFile::encodeName(*from), QFile::encodeName(*to));
    if (error == 0) {
        qCInfo(lcProjectLists).noquote() << QStringLiteral("Moved the project file to %1").arg(*to);
        return std::nullopt;
    }
    // The file keeps its name (a taken name is never replaced) and the project keeps to it.
    renamed.fileURL = QUrl::fromLocalFile(file.absoluteFilePath());
    const QString reason = error == EEXIST ? QStringLiteral("a file of that name already exists")
                                           : QString::fromLocal8Bit(std::strerror(error));
    // Both arguments go into one arg call, so a "%2" that happens to be part of the path is not
    // taken for the placeholder of the reason.
    const QString problem =
        QStringLiteral("The project keeps its file at %1, which could not take the new name: %2.")
            .arg(*from, reason);
    qCWarning(lcProjectLists).noquote() << problem;
    return problem;
}

// Flips the flag of the copy it is given, so the caller should pass the current entry: all its
// other fields are written back too. The date and the place in the list stay as they are.
void ProjectLists::toggleProjectStar(const Project& project) {
    Project starred = project;
    starred.isStarred = !starred.isStarred;
    updateProjectInLists(starred);
}

// Adds the samples to both lists in the order newest to oldest, which gives the recent list the
// order it needs.
void ProjectLists::createSampleProjects() {
    struct Sample {
        const char* name;
        const char* thumbnail;
        // Seconds before now: 3600 puts the last change one hour back, 7200 two hours and 86400
        // one day.
        double age;
        bool starred;
    };
    const Sample samples[] = {{"Sample Design Project", "design_thumbnail", 3600, true},
                              {"Mobile App Prototype", "prototype_thumbnail", 7200, false},
                              {"Component Library", "component_thumbnail", 86400, false}};
    const Date now = Date::now();
    for (const Sample& sample : samples) {
        Project project;
        project.id = QUuid::createUuid();
        project.name = QString::fromLatin1(sample.name);
        project.thumbnail = QString::fromLatin1(sample.thumbnail);
        project.lastModified = Date{now.secondsSinceReferenceDate - sample.age};
        project.isStarred = sample.starred;
        userProjects_.push_back(project);
        recentProjects_.push_back(project);
    }
    // The samples were appended directly, without addToRecentProjects, so the limit is applied
    // here.
    if (recentProjects_.size() > std::size_t(maximumRecentProjects))
        recentProjects_.resize(maximumRecentProjects);
    saveRecentProjects();
    saveUserProjects();
    qCInfo(lcProjectLists).noquote() << QStringLiteral("✅ Created %1 sample projects").arg(3);
    emit listsChanged();
}

// Merges what the editor knows into the stored entry. Media, audio, timeline and view values are
// taken over, while the star, the thumbnail and other fields keep the entry's values. A project
// that is in neither list is ignored, not added.
void ProjectLists::learnFromEditor(const Project& editorCopy, bool saved) {
    const auto findIn = [&](const std::vector<Project>& list) -> const Project* {
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const Project& p) { return p.id == editorCopy.id; });
        return it == list.end() ? nullptr : &*it;
    };
    // The pointer leads into one of the lists, so it must not be used once the recent list is
    // reordered further down.
    const Project* known = findIn(userProjects_);
    if (!known)
        known = findIn(recentProjects_);
    if (!known)
        return;
    Project updated = *known;
    updated.mediaAssets = editorCopy.mediaAssets;
    updated.audioLayers = editorCopy.audioLayers;
    updated.timelineLength = editorCopy.timelineLength;
    updated.zoomLevel = editorCopy.zoomLevel;
    updated.panOffsetX = editorCopy.panOffsetX;
    updated.panOffsetY = editorCopy.panOffsetY;
    // The editor names the project after its file, "<name>_<UUID>", whose name part is the
    // project's name made safe for a file name; the entry keeps its own spelling unless the
    // file says otherwise.
    QString name = editorCopy.name;
    // Case is ignored because the hex letters of a UUID may be written either way. "My App_"
    // followed by the project's UUID leaves "My App"; a name without that ending is kept whole.
    const QString suffix = QLatin1Char('_') + json::uuidString(editorCopy.id);
    if (name.endsWith(suffix, Qt::CaseInsensitive))
        name.chop(suffix.size());
    // Letters, digits and spaces survive: an entry called "Shop: v2!" is reduced to "Shop v2".
    static const QRegularExpression disallowed(QStringLiteral("[^a-zA-Z0-9 ]"));
    QString lettersAndDigits = known->name;
    lettersAndDigits.remove(disallowed);
    // Any of three forms counts as the same name: the entry's own, the reduced one, and the one
    // made safe for files. For the entry "Shop: v2!", a file named "Shop v2" therefore leaves the
    // entry's spelling alone.
    const bool sameName =
        name == known->name || name == lettersAndDigits ||
        name == ProjectFileName::safeBaseName(known->name, ProjectFileName::maxFileNameBytes);
    // A file name such as "Store" matches none of the forms and becomes the new project name. An
    // empty remainder is never taken.
    if (!name.isEmpty() && !sameName)
        updated.name = name;
    // A file another program moved or renamed, followed by the editor (Save There): the entry
    // opens it where it is now.
    if (editorCopy.fileURL)
        updated.fileURL = editorCopy.fileURL;
    // Only a save counts as a change of the project; otherwise the new values are stored without
    // touching its date or its place in the recent list.
    if (saved) {
        updated.lastModified = Date::now();
        moveToFrontOfRecent(updated.id);
    }
    // The entry may be in one list or in both; a list that lacks it is left as it is. Both
    // replacements come before the saves so that the stored lists agree.
    replaceEntry(recentProjects_, updated);
    replaceEntry(userProjects_, updated);
    saveRecentProjects();
    saveUserProjects();
    emit listsChanged();
}

} // namespace tavrello
