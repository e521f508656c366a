#include "canvas/DocumentSession.h"

#include "canvas/CanvasMath.h"
#include "canvas/CanvasViewport.h"
#include "canvas/EditorLog.h"
#include "canvas/ProjectOpening.h"
#include "document/AtomicWrite.h"
#include "document/Date.h"
#include "document/DesktopNotification.h"
#include "document/DialogFolders.h"
#include "document/ProjectFileLock.h"
#include "document/RegularFile.h"
#include "document/TemplateRegistry.h"
#include "document/ValueText.h"
#include "export/ElementState.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <cmath>
#include <sys/stat.h>

namespace tavrello {

namespace {

class NoDialogs final : public EditorDialogs {
public:
    std::optional<QUrl> askSaveURL(const SavePanelRequest&) override { return std::nullopt; }
    void showError(const QString& title, const AppError& error) override {
        qCWarning(lcCanvas).noquote() << title << error.message;
    }
    std::optional<QString> chooseProjectToOpen(const QString&) override { return std::nullopt; }
    void showAlert(const QString& message, const QString& informativeText) override {
        qCWarning(lcCanvas).noquote() << message << informativeText;
    }
    // Nobody can answer: an editor without dialogs leaves as it always did when it is leaving,
    // and otherwise keeps the changes unsaved.
    UnsavedChoice askToSaveElsewhere(const SaveProblem& problem) override {
        qCWarning(lcCanvas).noquote() << problem.message << problem.informativeText;
        return problem.discardLabel.isEmpty() ? UnsavedChoice::cancel : UnsavedChoice::discard;
    }
};

// Sets a flag while it lives and puts back what it was.
class FlagWhile {
public:
    explicit FlagWhile(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~FlagWhile() { flag_ = was_; }
    FlagWhile(const FlagWhile&) = delete;
    FlagWhile& operator=(const FlagWhile&) = delete;

private:
    bool& flag_;
    bool was_;
};

QString errorText(const std::optional<AppError>& error) {
    return error ? error->message : QStringLiteral("unknown error");
}

// One file however its path is spelled (links followed).
bool sameFile(const QString& a, const QString& b) {
    return filePlace(a) == filePlace(b);
}

ProjectData projectDataOf(DocumentManager::LoadedProject& loaded) {
    ProjectData data;
    data.elements = std::move(loaded.elements);
    data.tracks = std::move(loaded.tracks);
    data.duration = loaded.duration;
    data.canvasWidth = loaded.canvasWidth;
    data.canvasHeight = loaded.canvasHeight;
    data.mediaAssets = loaded.mediaAssets;
    data.audioLayers = loaded.audioLayers;
    return data;
}

// Which file a path names and the state it is in: a file replaced, written or touched since
// has another stamp.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static std::optional<FileStamp> of(const QString& path) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    friend bool operator==(const FileStamp& a, const FileStamp& b) {
        return a.device == b.device && a.inode == b.inode && a.size == b.size &&
               a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
               a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
    }
};

// A project file read for opening and checked (Open Project, a listed project's tile) before
// the editor loads it: the load that follows takes it instead of reading the file again, as
// long as the file is still the one read. One at a time; a newer read replaces it.
struct PreparedRead {
    QString path;
    FileStamp stamp;
    DocumentManager::ReadResult read;
};
std::optional<PreparedRead> preparedRead;

// What a file is called while it opens: its name without the folder, the extension and the
// identifier a default file name ends with.
QString openingName(const QString& path) {
    const QString name = stripUUIDSuffix(QFileInfo(path).completeBaseName());
    return name.isEmpty() ? QFileInfo(path).fileName() : name;
}

// Reads the project file on a worker, the window answering meanwhile (the first part of an
// open), and keeps what it read for the load that follows (see PreparedRead): what was read,
// valid until the next read, or nothing when the user cancelled (only when cancellable).
DocumentManager::ReadResult* prepareForOpening(ProjectOpening& opening, const QString& path,
                                               bool cancellable) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    preparedRead.reset();
    std::optional<PreparedRead> done = opening.onWorker<PreparedRead>(
        [absolute] {
            const std::optional<FileStamp> before = FileStamp::of(absolute);
            PreparedRead r{absolute, before.value_or(FileStamp{}),
                           DocumentManager::readForLoading(QUrl::fromLocalFile(absolute))};
            // A file written while it was read is no state of it to keep.
            if (!before || FileStamp::of(absolute) != before)
                r.path.clear();
            return r;
        },
        cancellable);
    if (!done)
        return nullptr;
    opening.reach(ProjectOpening::readShare);
    preparedRead = std::move(done);
    return &preparedRead->read;
}

// What a load reads: the file read for its open when it is still that file, else the file
// read now.
DocumentManager::ReadResult readToLoad(ProjectOpening& opening, const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    std::optional<PreparedRead> prepared = std::exchange(preparedRead, std::nullopt);
    if (prepared && prepared->read.contents && prepared->path == absolute &&
        FileStamp::of(absolute) == prepared->stamp) {
        opening.reach(ProjectOpening::readShare);
        return std::move(prepared->read);
    }
    prepared.reset();
    DocumentManager::ReadResult read = std::move(*prepareForOpening(opening, absolute, false));
    preparedRead.reset();
    return read;
}

} // namespace

DocumentSession::DocumentSession(AppStateManager& appState, std::shared_ptr<EditorScheduler> scheduler,
                                 std::shared_ptr<EditorDialogs> dialogs, CanvasViewport& viewport,
                                 QObject* parent)
    : QObject(parent), appState_(appState), scheduler_(std::move(scheduler)),
      dialogs_(dialogs ? std::move(dialogs) : std::make_shared<NoDialogs>()), viewport_(viewport),
      animationController_(std::make_unique<AnimationController>()),
      undoRedoManager_(std::make_unique<UndoRedoManager>()),
      readAhead_(std::make_unique<SnapshotReadAhead>()),
      documentManager_(std::make_unique<DocumentManager>()) {
    connect(undoRedoManager_.get(), &UndoRedoManager::historyChanged, this,
            &DocumentSession::documentStateChanged);
    connect(undoRedoManager_.get(), &UndoRedoManager::historyChanged, this,
            &DocumentSession::readAheadHistory);
    // The document manager asks for Save As files and shows every save that could not
    // write its file in an alert, whatever started the save.
    documentManager_->setDialogs(dialogs_.get());
    // The first file this editor loads (a project just made from a template, say) brings its
    // canvas settings before the editor first reads them.
    documentManager_->setPreferences(&preferencesStore_);
}

DocumentSession::~DocumentSession() {
    // Callbacks registered in the clock refer to the editor; drop them first.
    animationController_->pause();
    animationController_->clearAllTracks();
}

// ---------------------------------------------------------------------------------------
// Content

std::optional<QString> DocumentSession::workingFile() const {
    const QUrl url = documentManager_->projectURL();
    if (url.isEmpty())
        return std::nullopt;
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

void DocumentSession::setWorkingFile(const std::optional<QString>& path) {
    documentManager_->setProjectURL(path ? QUrl::fromLocalFile(*path) : QUrl());
}

std::optional<std::size_t> DocumentSession::indexOf(const QUuid& id) const {
    const auto holds = [&](std::size_t index) {
        return index < canvasElements_.size() && canvasElements_[index].id == id;
    };
    if (const auto found = elementIndex_.constFind(id); found != elementIndex_.cend() && holds(*found))
        return *found;
    // Made again from the list, the first element of an id winning (as a search from the
    // front finds it).
    elementIndex_.clear();
    elementIndex_.reserve(qsizetype(canvasElements_.size()));
    for (std::size_t i = canvasElements_.size(); i-- > 0;)
        elementIndex_.insert(canvasElements_[i].id, i);
    if (const auto found = elementIndex_.constFind(id); found != elementIndex_.cend())
        return *found;
    return std::nullopt;
}

const CanvasElement* DocumentSession::element(const QUuid& id) const {
    const std::optional<std::size_t> index = indexOf(id);
    return index ? &canvasElements_[*index] : nullptr;
}

CanvasElement* DocumentSession::mutableElement(const QUuid& id) {
    const std::optional<std::size_t> index = indexOf(id);
    return index ? &canvasElements_[*index] : nullptr;
}

void DocumentSession::setElements(std::vector<CanvasElement> elements) {
    canvasElements_ = std::move(elements);
    emit elementsChanged();
}

std::vector<CanvasElement> DocumentSession::elementsAtRest() const {
    std::vector<CanvasElement> rested = canvasElements_;
    // The elements that may have a track: the ids that start a track's id as track ids spell
    // them. Most elements of a large design have none, and spelling the ids of all of them to
    // look their tracks up took tens of milliseconds at every edit, undo and save.
    QSet<QUuid> animated;
    for (const QString& id : animationController_->allTrackIds()) {
        const QStringView prefix = QStringView(id).left(36);
        const QUuid uuid = QUuid::fromString(prefix);
        if (uuidText(uuid) == prefix)
            animated.insert(uuid);
    }
    if (animated.isEmpty())
        return rested;
    for (CanvasElement& e : rested) {
        if (!animated.contains(e.id))
            continue;
        const QString uuid = uuidText(e.id);
        // Only a keyframe exactly at 0 defines the resting value: it is the one the time-0
        // upkeep keeps equal to the element, and would overwrite with an animated value.
        auto atZero = [&](const QString& suffix, auto& field, auto tag) {
            using T = decltype(tag);
            if (const auto track = animationController_->getTrack<T>(uuid + suffix))
                for (const Keyframe<T>& k : track->keyframes())
                    if (k.time == 0.0) {
                        field = k.value;
                        return;
                    }
        };
        atZero(QStringLiteral("_position"), e.position, QPointF());
        atZero(QStringLiteral("_size"), e.size, QSizeF());
        atZero(QStringLiteral("_rotation"), e.rotation, double());
        atZero(QStringLiteral("_color"), e.color, Color());
        atZero(QStringLiteral("_opacity"), e.opacity, double());
        if (const auto track = animationController_->getTrack<CGFloat>(uuid + QStringLiteral("_fontSize")))
            for (const Keyframe<CGFloat>& k : track->keyframes())
                if (k.time == 0.0)
                    e.fontSize = k.value.value;
    }
    return rested;
}

void DocumentSession::setCanvasSize(double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
        qCWarning(lcCanvas) << "⚠️ Ignoring a canvas size that is not positive";
        return;
    }
    if (canvasWidth_ == width && canvasHeight_ == height)
        return;
    canvasWidth_ = width;
    canvasHeight_ = height;
    emit viewChanged();
}

std::optional<Project> DocumentSession::selectedProject() const {
    return appState_.selectedProject();
}

QString DocumentSession::aspectRatioLabel() const {
    return canvasmath::aspectRatioLabel(canvasWidth_, canvasHeight_);
}

QString DocumentSession::canvasSizeLabel() const {
    return QStringLiteral("Canvas: ") + canvasmath::wholeNumberText(canvasWidth_) + QChar(0x00D7) +
           canvasmath::wholeNumberText(canvasHeight_) + QStringLiteral(" (") + aspectRatioLabel() + ')';
}

QString DocumentSession::projectTitle() const {
    if (auto p = selectedProject())
        return p->name;
    return QStringLiteral("Tavrello");
}

// ---------------------------------------------------------------------------------------
// Lifecycle

void DocumentSession::selectedProjectChanged(const std::optional<Project>& oldProject,
                                             const std::optional<Project>& newProject) {
    // Projects compare by id: edits of the open project (media, audio) are no new project.
    const bool same =
        oldProject.has_value() == newProject.has_value() && (!oldProject || oldProject->id == newProject->id);
    if (same)
        return;
    // The editor made this project from what it shows (Save As): its content is on screen
    // already, and reloading it would drop the undo history.
    if (newProject && shownProjectId_ == newProject->id)
        return;
    qCInfo(lcCanvas).noquote() << "🔄 Selected project changed from " +
                                      (oldProject ? oldProject->name : "none") + " to " +
                                      (newProject ? newProject->name : "none");
    initializeProject();
}

void DocumentSession::initializeProject() {
    if (auto project = selectedProject()) {
        qCInfo(lcCanvas).noquote() << "🎯 Loading project from selection: " + project->name;
        loadProject(*project);
        return;
    }
    qCInfo(lcCanvas) << "🆕 No selected project, setting up new project with default elements";
    shownProjectId_.reset();
    fileLock_.reset();
    followedFile_.clear();
    leftOutOnRead_.clear();
    // Tracks of whatever was shown before never drive the new content.
    animationController_->pause();
    animationController_->clearAllTracks();
    setElements(createDefaultElements());
    animationController_->setDurationValue(3.0);
    animationController_->setCurrentTimeValue(0.0);
    setupDefaultAnimation();
    linkAudioManager();
    configureDocumentManager();
}

void DocumentSession::loadProject(const Project& project) {
    qCInfo(lcCanvas).noquote() << "🔄 Loading project from selection: " + project.name;
    shownProjectId_ = project.id;
    followedFile_.clear();
    leftOutOnRead_.clear();
    askedBeforeWriting_.reset();
    // Changes given up belonged to the project shown before; this one saves as usual.
    changesAbandoned_ = false;
    const std::optional<QString> url = projectFileURL(project);
    // One window at a time writes a project's file: each would put back what the other changed.
    if (url && !holdProjectFile(*url)) {
        refuseProjectOpenElsewhere(*url);
        return;
    }
    // Whatever lies at the project's path is read as its file: a named pipe or a damaged file
    // is refused below, never taken for a new project whose first save would replace it.
    bool exists = url && isAnythingAt(*url);
    if (!exists && url) {
        if (const std::optional<QString> templateId = appState_.pendingTemplateID()) {
            bool seeded = false;
            if (const std::optional<AppError> error =
                    TemplateRegistry::seedTemplate(*templateId, QUrl::fromLocalFile(*url))) {
                qCWarning(lcCanvas).noquote()
                    << "⚠️ Failed to seed template (" + *templateId + "): " + error->message;
            } else {
                seeded = QFileInfo(*url).isFile();
                if (seeded)
                    qCInfo(lcCanvas).noquote() << "🧩 Seeded project from template: " + *templateId;
            }
            appState_.setPendingTemplateID(std::nullopt);
            exists = seeded;
        }
    }
    if (!exists) {
        qCInfo(lcCanvas).noquote() << "📄 No existing file found for '" + project.name +
                                          "', setting up new project";
        setupNewProject(project);
        return;
    }
    qCInfo(lcCanvas).noquote() << "📁 Found existing project file at: " + *url;
    // The file is read on a worker (or was, for the check before this editor opened) and the
    // design built in slices: the window answers all along, and shows how far the open is.
    std::optional<ProjectOpening> opening(std::in_place, openingName(*url));
    std::optional<FlagWhile> openingProject(std::in_place, isOpening_);
    DocumentManager::LoadResult result =
        documentManager_->loadProject(QUrl::fromLocalFile(*url), readToLoad(*opening, *url));
    if (!result.project) {
        openingProject.reset();
        opening.reset();
        qCWarning(lcCanvas).noquote() << "❌ Error loading project file: " + errorText(result.error);
        refuseProject(*url, errorText(result.error));
        return;
    }
    DocumentManager::LoadedProject& loaded = *result.project;
    qCInfo(lcCanvas).noquote() << "✅ Successfully loaded project with " +
                                      QString::number(loaded.elements.size()) + " elements";
    originalProjectURL_ = *url;
    setWorkingFile(*url);
    followedFile_.follow(*url);
    applyProjectData(projectDataOf(loaded));
    // Built: the alerts below take input.
    openingProject.reset();
    opening.reset();
    for (const QString& key : loaded.keysNotRead)
        leftOutOnRead_ << QStringLiteral("the key \u201c%1\u201d, which this version does not know").arg(key);
    leftOutOnRead_ << tracksLeftOut_;
    if (!leftOutOnRead_.isEmpty())
        reportLeftOut(*url);
    qCInfo(lcCanvas).noquote() << "🎯 Project '" + project.name + "' loaded successfully from file";
}

void DocumentSession::reportLeftOut(const QString& path) {
    constexpr qsizetype shown = 8;
    QStringList lines;
    for (qsizetype i = 0; i < std::min(shown, leftOutOnRead_.size()); ++i)
        lines << QStringLiteral("\u2022 ") + leftOutOnRead_[i];
    if (leftOutOnRead_.size() > shown)
        lines << QStringLiteral("and %1 more").arg(leftOutOnRead_.size() - shown);
    qCWarning(lcCanvas).noquote() << "The reader left out of " + path + ": " + leftOutOnRead_.join("; ");
    dialogs_->showAlert(
        QStringLiteral("Parts of the Project Could Not Be Read"),
        QStringLiteral("Tavrello left out what it could not read in %1:\n%2\n\nThe file stays as "
                       "it is until you save; the first save asks before writing over it.")
            .arg(path, lines.join('\n')));
}

void DocumentSession::refuseProject(const QString& path, const QString& description) {
    filesNotToWrite_.insert(QFileInfo(path).absoluteFilePath());
    openNothing([&] { showOpeningError(*dialogs_, path, description); });
}

void DocumentSession::refuseProjectOpenElsewhere(const QString& path) {
    // Until this editor holds it, no save of its own picks the file as its working file.
    filesNotToWrite_.insert(QFileInfo(path).absoluteFilePath());
    openNothing([&] { showOpenElsewhere(*dialogs_, path); });
}

bool DocumentSession::holdProjectFile(const QString& path) {
    ProjectFileLock::Result held = ProjectFileLock::acquire(path);
    if (held.outcome == ProjectFileLock::Outcome::heldElsewhere)
        return false;
    // Without a lock (no runtime folder) the project still opens, unguarded.
    fileLock_ = std::move(held.lock);
    // Held here now: what the file holds decides (a file that fails to load is marked again).
    filesNotToWrite_.remove(QFileInfo(path).absoluteFilePath());
    return true;
}

void DocumentSession::openNothing(const std::function<void()>& tell) {
    // Nothing opens under the project's name: the editor shows no project (default content
    // without a working file, so no save of any kind can reach the file) and goes back home
    // once the alert is answered. The file stays exactly as it is.
    fileLock_.reset();
    followedFile_.clear();
    leftOutOnRead_.clear();
    shownProjectId_.reset();
    originalProjectURL_.reset();
    setWorkingFile(std::nullopt);
    {
        const ProgrammaticChange loading(*this);
        animationController_->pause();
        animationController_->clearAllTracks();
        setElements(createDefaultElements());
        setupDefaultAnimation();
        configureDocumentManager();
    }
    documentManager_->setHasUnsavedChanges(false);
    undoRedoManager_->clearHistory();
    tell();
    // Later, not inside the selection change that asked for this project.
    scheduler_->after(0, this, [this] { appState_.setSelectedProject(std::nullopt); });
}

bool DocumentSession::mustNotWrite(const std::optional<QString>& path) const {
    return path && filesNotToWrite_.contains(QFileInfo(*path).absoluteFilePath());
}

void DocumentSession::setupNewProject(const Project& project) {
    qCInfo(lcCanvas).noquote() << "🆕 Setting up new project: " + project.name;
    isProgrammaticChange_ = true;
    animationController_->pause();
    animationController_->clearAllTracks();
    setElements(createDefaultElements());
    canvasWidth_ = documentManager_->canvasWidth();
    canvasHeight_ = documentManager_->canvasHeight();
    viewport_.resetViewQuietly();
    hooks_.clearSelection();
    animationController_->setCurrentTimeValue(0.0);
    animationController_->updateAnimatedProperties();
    animationController_->setDurationValue(3.0);
    animationController_->setCurrentTimeValue(0.0);
    setupDefaultAnimation();
    // A new project's layer changes (mute, visibility, removal) are kept like a loaded one's.
    linkAudioManager();
    const std::optional<QString> file = projectFileURL(project);
    setWorkingFile(mustNotWrite(file) ? std::nullopt : file);
    documentManager_->setHasUnsavedChanges(false);
    configureDocumentManager();
    prepareProjectForAutoSave();
    isProgrammaticChange_ = false;
    emit viewChanged();
    qCInfo(lcCanvas).noquote() << "✅ New project '" + project.name + "' set up with default elements";
}

std::vector<CanvasElement> DocumentSession::createDefaultElements() const {
    CanvasElement circle(CanvasElement::ElementType::ellipse, QPointF(640, 360), QSizeF(120, 120),
                         QStringLiteral("Blue Circle"));
    circle.color = Color::rgba(0.2, 0.5, 0.9, 1.0);
    CanvasElement title(CanvasElement::ElementType::text, QPointF(640, 200), QSizeF(300, 50),
                        QStringLiteral("Title Text"));
    title.color = Color::rgba(0.1, 0.1, 0.1, 1.0);
    title.text = QStringLiteral("Title Text");
    title.fontSize = 24;
    return {circle, title};
}

void DocumentSession::setupDefaultAnimation() {
    animationController_->setDurationValue(3.0);
    animationController_->setCurrentTimeValue(0.0);
    const CanvasElement* circle = nullptr;
    for (const CanvasElement& e : canvasElements_)
        if (e.displayName == QLatin1String("Blue Circle")) {
            circle = &e;
            break;
        }
    if (!circle)
        return;
    // The circle follows the track like every element does (followTracks).
    const QString id = uuidText(circle->id) + QStringLiteral("_opacity");
    auto track = std::make_shared<KeyframeTrack<double>>(id);
    track->addKeyframe({0.0, 1.0, EasingFunction::linear()});
    track->addKeyframe({1.5, 0.3, EasingFunction::linear()});
    track->addKeyframe({3.0, 1.0, EasingFunction::linear()});
    animationController_->setTrack(id, track);
}

std::optional<QString> DocumentSession::projectsDirectory() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        qCWarning(lcCanvas) << "Could not access Documents directory";
        return std::nullopt;
    }
    const QString folder = projectsFolderPath();
    if (QFileInfo::exists(folder))
        return folder;
    if (QDir().mkpath(folder)) {
        qCInfo(lcCanvas).noquote() << "Created projects directory at: " + folder;
        return folder;
    }
    qCWarning(lcCanvas).noquote() << "Failed to create projects folder: " + folder;
    return std::nullopt;
}

std::optional<QString> DocumentSession::projectFileURL(const Project& project) {
    if (project.fileURL)
        return project.fileURL->toLocalFile();
    const std::optional<QString> folder = projectsDirectory();
    if (!folder)
        return std::nullopt;
    static const QRegularExpression disallowed(QStringLiteral("[^a-zA-Z0-9 ]"));
    QString base = project.name;
    base.remove(disallowed);
    if (base.isEmpty())
        base = QStringLiteral("Untitled Project");
    // A file name may take 255 bytes; the name part is ASCII, so cut it to leave room for
    // "_<UUID>.quennet".
    const QString suffix = '_' + uuidText(project.id) + QStringLiteral(".quennet");
    base.truncate(255 - suffix.size());
    return QDir(*folder).filePath(base + suffix);
}

void DocumentSession::prepareProjectForAutoSave() {
    const std::optional<Project> project = selectedProject();
    if (!project) {
        qCInfo(lcCanvas) << "Could not prepare project for auto-save: no selected project";
        return;
    }
    const std::optional<QString> url = projectFileURL(*project);
    if (!url || mustNotWrite(url))
        return;
    setWorkingFile(*url);
    appState_.setCurrentProjectName(project->name);
    qCInfo(lcCanvas).noquote() << "Prepared new project for auto-save at: " + *url;
}

void DocumentSession::showOpenProjectPanel() {
    // The panel starts beside the project open, else where projects were last chosen.
    QString startFolder;
    if (const std::optional<QString> file = workingFile(); file && QFileInfo(*file).absoluteDir().exists())
        startFolder = QFileInfo(*file).absolutePath();
    else
        startFolder = dialogStartFolder(DialogFileKind::project);
    if (const std::optional<QString> path = dialogs_->chooseProjectToOpen(startFolder))
        openProject(*path);
}

void DocumentSession::openProject(const QString& path) {
    const std::optional<Project> project = projectFromFile(path, *dialogs_);
    if (!project)
        return;
    // The project shown goes only once its changes are saved or given up by the user's choice.
    if (shownProjectId_ && !saveOrAskBeforeLeaving(Leaving::forAnother)) {
        preparedRead.reset();
        return;
    }
    if (projectOpener_)
        projectOpener_(*project);
    else
        appState_.setSelectedProject(*project);
    // The opener may select the listed project whose file this is rather than a new entry. An
    // editor on screen follows the selection and shows the project already.
    const Project opened = selectedProject().value_or(*project);
    if (shownProjectId_ != opened.id)
        loadProject(opened);
    // What was read for this open and not loaded (another file's project was selected) goes.
    preparedRead.reset();
    qCInfo(lcCanvas) << "Project loaded and applied successfully. Undo/Redo history cleared.";
}

void DocumentSession::showOpeningError(EditorDialogs& dialogs, const QString& path,
                                       const QString& description) {
    qCWarning(lcCanvas).noquote() << "Error loading project from URL: " + description;
    dialogs.showAlert(QStringLiteral("Error Opening Project"),
                      QStringLiteral("Could not open the project file at ") + path +
                          QStringLiteral(". Error: ") + description);
}

void DocumentSession::showOpenElsewhere(EditorDialogs& dialogs, const QString& path) {
    qCWarning(lcCanvas).noquote() << "The project file is open in another window: " + path;
    dialogs.showAlert(QStringLiteral("Project Open in Another Window"),
                      QStringLiteral("The project file at ") + path +
                          QStringLiteral(" is open in another Tavrello window, so it is not opened here: "
                                         "each window would save over the other's changes. Close it "
                                         "there, then open it again."));
}

bool DocumentSession::isAnythingAt(const QString& path) {
    // A link counts, even one that leads nowhere: a save would replace what it names.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool DocumentSession::checkListedProject(const Project& project, EditorDialogs& dialogs) {
    const std::optional<QString> url = projectFileURL(project);
    if (url && ProjectFileLock::isHeldElsewhere(*url)) {
        showOpenElsewhere(dialogs, *url);
        return false;
    }
    // No file yet: a project never saved opens as new content (or its template's).
    if (!url || !isAnythingAt(*url))
        return true;
    // Read once, on a worker: the editor that opens next takes what was read.
    const DocumentManager::ReadResult* read = nullptr;
    {
        ProjectOpening opening(openingName(*url));
        read = prepareForOpening(opening, *url, true);
        if (read && read->contents)
            opening.handOver();
    }
    if (!read) {
        qCInfo(lcCanvas).noquote() << "Opening cancelled: " + *url;
        return false;
    }
    if (read->contents)
        return true;
    showOpeningError(dialogs, *url, errorText(read->error));
    return false;
}

std::optional<Project> DocumentSession::projectFromFile(const QString& path, EditorDialogs& dialogs) {
    qCInfo(lcCanvas).noquote() << "Attempting to open project from URL: " + path;
    const auto failed = [&](const QString& description) -> std::optional<Project> {
        showOpeningError(dialogs, path, description);
        return std::nullopt;
    };
    // Read once, on a worker: the editor that opens it takes what was read.
    const DocumentManager::ReadResult* read = nullptr;
    {
        ProjectOpening opening(openingName(path));
        read = prepareForOpening(opening, path, true);
        if (read && read->contents)
            opening.handOver();
    }
    if (!read) {
        qCInfo(lcCanvas).noquote() << "Opening cancelled: " + path;
        return std::nullopt;
    }
    if (!read->contents)
        return failed(errorText(read->error));
    if (ProjectFileLock::isHeldElsewhere(path)) {
        showOpenElsewhere(dialogs, path);
        return std::nullopt;
    }

    // The file opened is the project's file, where it lies: saves write it, and the lists
    // keep its place. Nothing is copied.
    const ProjectData& data = read->contents->data;
    Project project;
    project.id = QUuid::createUuid();
    project.name = stripUUIDSuffix(QFileInfo(path).completeBaseName());
    if (project.name.isEmpty())
        project.name = QStringLiteral("Untitled Project");
    project.lastModified = Date::now();
    project.mediaAssets = data.mediaAssets;
    project.audioLayers = data.audioLayers;
    project.timelineLength = data.duration;
    project.fileURL = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    return project;
}

void DocumentSession::handleClose() {
    qCInfo(lcCanvas) << "🔍 Handling close with unsaved changes check...";
    qCInfo(lcCanvas).noquote() << "🔍 documentManager.hasUnsavedChanges = " +
                                      boolText(documentManager_->hasUnsavedChanges());
    qCInfo(lcCanvas).noquote() << "🔍 canvasElements.count = " + QString::number(canvasElements_.size());
    qCInfo(lcCanvas).noquote() << "🔍 documentManager.currentElementCount = " +
                                      QString::number(documentManager_->canvasElements().size());
    qCInfo(lcCanvas).noquote() << "🔍 documentManager.projectURL = " +
                                      workingFile().value_or(QStringLiteral("nil"));
    qCInfo(lcCanvas) << "🔄 Saving project before closing...";
    if (!saveOrAskBeforeLeaving(Leaving::toHome)) {
        qCInfo(lcCanvas) << "The editor stays open with its unsaved changes";
        return;
    }
    isClosing_ = true;
    scheduler_->after(closeDelayMs, this, [this] { closeToHome(); });
}

std::optional<AppError> DocumentSession::saveForLeaving() {
    ensureWorkingFile();
    configureKeepingWorkingFile();
    if (!workingFile())
        return AppError{QString::fromLatin1(DocumentManager::errorDomain), DocumentManager::writeFailed,
                        QStringLiteral("The project has no file yet.")};
    // The failure is said once, by the question that follows, not by the save's own alert too.
    documentManager_->setDialogs(nullptr);
    const bool saved = writeWorkingFile();
    documentManager_->setDialogs(dialogs_.get());
    emit documentStateChanged();
    if (saved)
        return std::nullopt;
    return documentManager_->lastError().value_or(
        AppError{QString::fromLatin1(DocumentManager::errorDomain), DocumentManager::writeFailed,
                 QStringLiteral("The project file could not be written.")});
}

bool DocumentSession::saveOrAskBeforeLeaving(Leaving leaving) {
    if (autoSaveTimer_)
        autoSaveTimer_->stop();
    if (changesAbandoned_)
        return true;
    const FlagWhile saving(isSaving_);
    const bool unsaved = documentManager_->hasUnsavedChanges();
    ensureWorkingFile();
    // Without a change the file stays byte for byte as it is (or, moved or deleted by another
    // program, where it went). Only a project never saved gets its file now.
    if (const std::optional<QString> file = workingFile();
        !unsaved && (followedFile_.isFollowing() || (file && isAnythingAt(*file)))) {
        qCInfo(lcCanvas) << "Nothing changed since the project was opened or saved; nothing is written";
        return true;
    }
    switch (checkBeforeWriting(false, leaving)) {
    case BeforeWriting::write:
        break;
    case BeforeWriting::saved:
    case BeforeWriting::discarded:
        return true;
    case BeforeWriting::notSaved:
        return false;
    }
    const std::optional<AppError> failure = saveForLeaving();
    if (!failure)
        return true;
    qCWarning(lcCanvas).noquote() << "❌ Save before leaving failed: " + failure->message;
    // The file on disk already holds everything: nothing is lost by going.
    if (!unsaved)
        return true;
    EditorDialogs::SaveProblem question;
    question.discardLabel = leaving == Leaving::quit ? QStringLiteral("Quit Without Saving")
                                                     : QStringLiteral("Close Without Saving");
    question.message =
        QStringLiteral("The changes to \u201c%1\u201d could not be saved.").arg(projectTitle());
    question.informativeText =
        failure->message +
        QStringLiteral(
            "\n\nSave the project to another file with Save As, or %1 and lose the changes. Cancel "
            "keeps the project open with its changes.")
            .arg(leaving == Leaving::quit ? QStringLiteral("quit without saving")
                                          : QStringLiteral("close it without saving"));
    switch (dialogs_->askToSaveElsewhere(question)) {
    case EditorDialogs::UnsavedChoice::saveAs:
        // A failed Save As says why in its own alert; the editor stays either way it fails.
        return exportProjectAs();
    case EditorDialogs::UnsavedChoice::discard:
        qCInfo(lcCanvas) << "Leaving without saving, as the user chose";
        changesAbandoned_ = true;
        return true;
    case EditorDialogs::UnsavedChoice::save:
    case EditorDialogs::UnsavedChoice::cancel:
        break;
    }
    return false;
}

void DocumentSession::closeToHome() {
    qCInfo(lcCanvas) << "Closing canvas and returning to home";
    appState_.setSelectedProject(std::nullopt);
    fileLock_.reset();
    isClosing_ = false;
}

void DocumentSession::takeStoredSettingsOnce() {
    if (hasInitializedProject_)
        return;
    hasInitializedProject_ = true;
    canvasWidth_ = documentManager_->canvasWidth();
    canvasHeight_ = documentManager_->canvasHeight();
    viewport_.readGridSettings();
}

void DocumentSession::leaveScreen() {
    if (autoSaveTimer_)
        autoSaveTimer_->stop();
    autoSaveTimer_.reset();
    if (documentManager_->hasUnsavedChanges() && !isClosing_) {
        qCInfo(lcCanvas) << "🔄 Auto-saving project on view disappear...";
        autoSaveProject();
    }
}

// ---------------------------------------------------------------------------------------
// Applying project data

void DocumentSession::applyProjectData(ProjectData data) {
    qCInfo(lcCanvas) << "Project loaded successfully. Applying data...";
    const bool wasProgrammatic = isProgrammaticChange_;
    isProgrammaticChange_ = true;
    // While a project opens, the event loop turns between the steps (see ProjectOpening).
    ProjectOpening* opening = ProjectOpening::current();
    const auto reached = [opening](double part) {
        if (opening)
            opening->reach(ProjectOpening::readShare + ProjectOpening::applyShare * part);
    };

    // Every track goes before anything else changes: values of the tracks shown so far are
    // never pushed into the restored elements, and none survives into the next design.
    animationController_->pause();
    animationController_->clearAllTracks();

    // Shown once, when all of the design is in place (below): each showing walks every view.
    canvasElements_ = std::move(data.elements);
    canvasWidth_ = data.canvasWidth;
    canvasHeight_ = data.canvasHeight;
    reached(0.2);
    documentManager_->setCanvasWidth(data.canvasWidth);
    documentManager_->setCanvasHeight(data.canvasHeight);
    viewport_.takeStoredGrid();
    if (selectedProject()) {
        std::optional<Project> project = selectedProject();
        project->mediaAssets = data.mediaAssets;
        appState_.setSelectedProject(std::move(project));
    }
    loadAudioLayers(data.audioLayers);

    animationController_->stop();
    animationController_->setDuration(data.duration);
    qCInfo(lcCanvas).noquote() << "Reconstructing " + QString::number(data.tracks.size()) +
                                      " animation tracks...";
    reached(0.3);
    const TrackRebuild rebuilt = rebuildTracks(*animationController_, data.tracks, canvasElements_);
    reached(0.6);
    for (const QString& warning : rebuilt.warnings)
        qCWarning(lcCanvas).noquote() << warning;
    for (const RebuiltTrack& track : rebuilt.tracks)
        reportUnappliedTrack(track);
    tracksLeftOut_ = rebuilt.leftOut;
    qCInfo(lcCanvas).noquote() << "Successfully reconstructed " + QString::number(data.tracks.size()) +
                                      " animation tracks with all keyframes and easing functions.";

    linkAudioManager();
    configureDocumentManager();
    reached(1.0);
    if (const std::optional<QString> url = workingFile()) {
        const QString name = stripUUIDSuffix(QFileInfo(*url).completeBaseName());
        appState_.setCurrentProjectName(name);
        qCInfo(lcCanvas).noquote() << "Project name set to: " + name;
    }
    appState_.setCurrentProjectURLToLoad(QUrl());

    if (wasProgrammatic) {
        qCInfo(lcCanvas) << "🔄 Preserving UI state during programmatic change (undo/redo)";
        hooks_.keepSelection();
    } else {
        hooks_.clearSelection();
        viewport_.resetViewQuietly();
        appState_.setCurrentTimelineScale(1.0);
        appState_.setCurrentTimelineOffset(0.0);
        undoRedoManager_->clearHistory();
        documentManager_->setHasUnsavedChanges(false);
    }
    // The clock stands at 0 and nothing is pushed: the restored elements keep exactly the
    // values they were stored with until the clock next moves.
    animationController_->setCurrentTimeValue(0.0);
    isProgrammaticChange_ = false;
    emit elementsChanged();
    reached(1.0);
    emit viewChanged();
    reached(1.0);
    emit documentStateChanged();
    qCInfo(lcCanvas) << "Project data applied and UI reset for loaded project.";
}

void DocumentSession::reportUnappliedTrack(const RebuiltTrack& track) {
    // The elements follow all of their tracks at once after every clock update
    // (followTracks); a track that no element field takes says so whenever the clock hands
    // it a value, and changes nothing.
    if (isAppliedTrack(track.propertyName, track.valueKind))
        return;
    const QString warning = "Warning: Update callback for " + valueTypeName(track.valueKind) + " property " +
                            track.propertyName + " not implemented.";
    animationController_->setCallback(
        track.id, [warning](const AnimatableValue&) { qCWarning(lcCanvas).noquote() << warning; });
}

void DocumentSession::configureDocumentManager() {
    documentManager_->configure(elementsAtRest(), animationController_.get(), selectedProject(), audioLayers_,
                                &preferencesStore_, QSizeF(canvasWidth_, canvasHeight_));
    qCInfo(lcCanvas).noquote() << "🔧 DocumentManager configured with " +
                                      QString::number(canvasElements_.size()) + " elements, " +
                                      QString::number(animationController_->trackCount()) + " tracks, " +
                                      QString::number(audioLayers_.size()) +
                                      " audio layers, hasUnsavedChanges: " +
                                      boolText(documentManager_->hasUnsavedChanges());
}

// ---------------------------------------------------------------------------------------
// Audio layers

void DocumentSession::linkAudioManager() {
    audioLayerManager_.setAnimationController(animationController_.get());
    audioLayerManager_.onAudioLayerChanged = [this](const QString& name) { audioLayerChanged(name); };
}

void DocumentSession::loadAudioLayers(const std::vector<AudioLayer>& layers) {
    audioLayers_ = layers;
    audioLayerManager_.removeAllAudioLayers();
    for (const AudioLayer& layer : layers)
        audioLayerManager_.addAudioLayer(layer);
    qCInfo(lcCanvas).noquote() << "Loaded " + QString::number(layers.size()) + " audio layers into timeline";
}

void DocumentSession::audioLayerChanged(const QString& actionName) {
    // A mute or visibility change is kept in the editor's layers, which the file is written from.
    audioLayers_ = audioLayerManager_.audioLayers();
    QTimer::singleShot(0, this, [this, actionName] { markDocumentAsChanged(actionName); });
}

void DocumentSession::addAudioToTimeline(const AudioLayer& layer) {
    std::optional<Project> project = selectedProject();
    const bool added = audioLayerManager_.addAudioLayerToTimeline(
        layer, project ? &*project : nullptr, [this](const QString& name) { markDocumentAsChanged(name); });
    if (added && project)
        appState_.setSelectedProject(std::move(project));
    audioLayers_ = audioLayerManager_.audioLayers();
    emit audioLayersChanged();
}

void DocumentSession::removeAudioLayerFromTimeline(const AudioLayer& layer) {
    std::optional<Project> project = selectedProject();
    audioLayerManager_.removeAudioLayerFromTimeline(
        layer, project ? &*project : nullptr, [this](const QString& name) { markDocumentAsChanged(name); });
    if (project)
        appState_.setSelectedProject(std::move(project));
    audioLayers_ = audioLayerManager_.audioLayers();
    emit audioLayersChanged();
}

// ---------------------------------------------------------------------------------------
// Change tracking, undo, saving

void DocumentSession::ensureWorkingFile() {
    if (workingFile())
        return;
    if (originalProjectURL_ && !mustNotWrite(originalProjectURL_)) {
        setWorkingFile(*originalProjectURL_);
        return;
    }
    if (const std::optional<Project> project = selectedProject()) {
        const std::optional<QString> url = projectFileURL(*project);
        if (url && !mustNotWrite(url))
            setWorkingFile(*url);
    }
}

void DocumentSession::configureKeepingWorkingFile() {
    const std::optional<QString> noted = workingFile();
    configureDocumentManager();
    if (!workingFile() && noted)
        setWorkingFile(*noted);
}

void DocumentSession::markDocumentAsChanged(const QString& actionName) {
    if (isProgrammaticChange_) {
        qCInfo(lcCanvas).noquote() << "⏩ Skipping markDocumentAsChanged for programmatic change: " +
                                          actionName;
        return;
    }
    // A change after leaving without saving was chosen is one to keep again.
    changesAbandoned_ = false;
    ensureWorkingFile();
    configureKeepingWorkingFile();
    documentManager_->setHasUnsavedChanges(true);
    qCInfo(lcCanvas).noquote() << "📝 Document marked as changed: " + actionName + ", hasUnsavedChanges = " +
                                      boolText(documentManager_->hasUnsavedChanges());
    qCInfo(lcCanvas).noquote() << "📝 DocumentManager now has " +
                                      QString::number(documentManager_->canvasElements().size()) +
                                      " elements and " + QString::number(animationController_->trackCount()) +
                                      " tracks";
    scheduleAutoSave();
    emit documentStateChanged();
}

void DocumentSession::recordStateBeforeChange(const QString& actionName) {
    if (isProgrammaticChange_)
        return;
    captureUndoState(actionName);
    qCInfo(lcCanvas).noquote() << "State recorded before change: " + actionName;
}

std::optional<QByteArray> DocumentSession::encodeCurrentState() {
    ensureWorkingFile();
    configureKeepingWorkingFile();
    return documentManager_->encodeProjectState();
}

void DocumentSession::captureUndoState(const QString& actionName) {
    const std::optional<QByteArray> snapshot = encodeCurrentState();
    if (!snapshot) {
        qCWarning(lcCanvas).noquote() << "Failed to capture current state for undo: " + actionName;
        return;
    }
    keepStateBeforeChange(*snapshot, actionName);
}

std::optional<QByteArray> DocumentSession::stateBeforeChange() {
    if (isProgrammaticChange_)
        return std::nullopt;
    return encodeCurrentState();
}

void DocumentSession::keepStateBeforeChange(const QByteArray& state, const QString& actionName) {
    undoRedoManager_->saveState(state);
    qCInfo(lcCanvas).noquote() << "Recorded undo state for: " + actionName;
}

void DocumentSession::performUndo() {
    restoreFromHistory(true);
}

void DocumentSession::performRedo() {
    restoreFromHistory(false);
}

void DocumentSession::setReadingAhead(bool on) {
    readingAhead_ = on;
    readAheadHistory();
}

void DocumentSession::readAheadHistory() {
    std::vector<QByteArray> next;
    if (readingAhead_)
        for (const QList<QByteArray>* stack :
             {&undoRedoManager_->undoStack(), &undoRedoManager_->redoStack()})
            if (!stack->isEmpty())
                next.push_back(stack->last());
    readAhead_->keepOnly(next);
}

void DocumentSession::restoreFromHistory(bool undo) {
    const QString which = undo ? QStringLiteral("undo") : QStringLiteral("redo");
    qCInfo(lcCanvas).noquote() << "🔄 Starting " + which + " operation...";
    if (isOpening_) {
        qCWarning(lcCanvas).noquote() << "❌ No " + which + " while a project is being opened";
        return;
    }
    const QList<QByteArray>& source = undo ? undoRedoManager_->undoStack() : undoRedoManager_->redoStack();
    if (source.isEmpty()) {
        qCWarning(lcCanvas).noquote() << "❌ No " + which + " state available";
        return;
    }
    // Taken before the history moves on, which drops every read but those of the snapshots
    // restored after this one.
    std::optional<std::optional<ProjectData>> data = readAhead_->take(source.last());
    configureDocumentManager();
    const std::optional<QByteArray> current = documentManager_->encodeProjectState();
    if (!current) {
        qCWarning(lcCanvas).noquote() << "❌ Cannot get current state for " + which + " operation";
        return;
    }
    const std::optional<QByteArray> snapshot =
        undo ? undoRedoManager_->undo(*current) : undoRedoManager_->redo(*current);
    if (!snapshot) {
        qCWarning(lcCanvas).noquote() << "❌ No " + which + " state available";
        return;
    }
    if (!data)
        data = DocumentManager::decodeProjectState(*snapshot);
    if (!*data) {
        qCWarning(lcCanvas).noquote() << "❌ Failed to decode " + which + " state";
        return;
    }
    qCInfo(lcCanvas).noquote() << "🔄 Restoring state with " + QString::number((*data)->elements.size()) +
                                      " elements and " + QString::number((*data)->tracks.size()) + " tracks";
    isProgrammaticChange_ = true;
    applyProjectData(std::move(**data));
    isProgrammaticChange_ = false;
    hooks_.historyRestored();
    // The restored state differs from the file: it is saved like any other change, but
    // records no new undo step.
    markDocumentAsChanged(undo ? QStringLiteral("Undo") : QStringLiteral("Redo"));
    qCInfo(lcCanvas).noquote() << (undo ? "✅ Undo operation completed" : "✅ Redo operation completed");
}

void DocumentSession::scheduleAutoSave() {
    if (!autoSaveTimer_)
        autoSaveTimer_ = scheduler_->makeTimer();
    autoSaveTimer_->stop();
    autoSaveTimer_->start(autoSaveDelayMs, [this] { autoSaveTimerFired(); });
}

void DocumentSession::autoSaveTimerFired() {
    const bool unsaved = documentManager_->hasUnsavedChanges();
    if (unsaved && !isClosing_) {
        qCInfo(lcCanvas) << "⏰ Scheduled auto-save triggered";
        autoSaveProject();
    } else {
        qCInfo(lcCanvas).noquote() << "⏰ Scheduled auto-save skipped - hasUnsavedChanges: " +
                                          boolText(unsaved) + ", isClosing: " + boolText(isClosing_);
    }
}

void DocumentSession::autoSaveProject() {
    if (changesAbandoned_) {
        qCInfo(lcCanvas) << "Auto-save skipped: the user chose to leave without saving";
        return;
    }
    // A save whose question or alert is up is the one that reports; another would stack its own.
    if (isSaving_) {
        qCInfo(lcCanvas) << "Auto-save skipped: a save is under way";
        return;
    }
    if (isOpening_) {
        qCInfo(lcCanvas) << "Auto-save skipped: a project is being opened";
        return;
    }
    const FlagWhile saving(isSaving_);
    qCInfo(lcCanvas) << "🔄 Starting auto-save process...";
    qCInfo(lcCanvas).noquote() << "🔄 Current canvas state: " + QString::number(canvasElements_.size()) +
                                      " elements";
    ensureWorkingFile();
    configureKeepingWorkingFile();
    if (!workingFile()) {
        qCWarning(lcCanvas) << "Auto-save found no project file to write; the project stays unsaved";
        emit documentStateChanged();
        return;
    }
    if (checkBeforeWriting(true, std::nullopt) != BeforeWriting::write) {
        emit documentStateChanged();
        return;
    }
    // A failure is shown once, by the document manager's alert.
    if (writeWorkingFile())
        qCInfo(lcCanvas) << "✅ Project auto-saved successfully";
    else
        qCWarning(lcCanvas) << "❌ Failed to auto-save project";
    emit documentStateChanged();
}

bool DocumentSession::writeWorkingFile() {
    if (!documentManager_->saveWorkingFile())
        return false;
    if (const std::optional<QString> file = workingFile())
        followedFile_.follow(*file);
    return true;
}

bool DocumentSession::saveWorkingFile() {
    qCInfo(lcCanvas) << "Handling Save Working File action...";
    // Nothing half opened is written.
    if (isOpening_) {
        qCWarning(lcCanvas) << "Save skipped: a project is being opened";
        return false;
    }
    const FlagWhile saving(isSaving_);
    configureDocumentManager();
    if (!workingFile()) {
        qCWarning(lcCanvas) << "Save working file failed: no file";
        dialogs_->showAlert(QStringLiteral("Save Failed"),
                            QStringLiteral("The project has no file yet. Use Save As to choose one."));
        emit documentStateChanged();
        return false;
    }
    switch (checkBeforeWriting(false, std::nullopt)) {
    case BeforeWriting::write:
        break;
    case BeforeWriting::saved:
        emit documentStateChanged();
        return true;
    case BeforeWriting::notSaved:
    case BeforeWriting::discarded:
        emit documentStateChanged();
        return false;
    }
    if (!writeWorkingFile()) {
        // A file that could not be written is reported by the document manager's alert.
        qCWarning(lcCanvas) << "Save working file failed.";
        emit documentStateChanged();
        return false;
    }
    if (const std::optional<QString> url = workingFile()) {
        const QString name = stripUUIDSuffix(QFileInfo(*url).completeBaseName());
        appState_.setCurrentProjectName(name);
        qCInfo(lcCanvas).noquote() << "Working file saved successfully. Name: " + name;
    }
    showSaveNotification();
    emit documentStateChanged();
    return true;
}

std::optional<DocumentSession::BeforeWriting>
DocumentSession::askBeforeWriting(const QString& key, bool automatic, std::optional<Leaving> leaving,
                                  EditorDialogs::SaveProblem question) {
    // The changes stay in the editor, unsaved, until the user chooses.
    if (automatic && askedBeforeWriting_ == key)
        return BeforeWriting::notSaved;
    askedBeforeWriting_ = key;
    if (leaving)
        question.discardLabel = *leaving == Leaving::quit ? QStringLiteral("Quit Without Saving")
                                                          : QStringLiteral("Close Without Saving");
    switch (dialogs_->askToSaveElsewhere(question)) {
    case EditorDialogs::UnsavedChoice::save:
        return std::nullopt;
    case EditorDialogs::UnsavedChoice::saveAs:
        return exportProjectAs() ? BeforeWriting::saved : BeforeWriting::notSaved;
    case EditorDialogs::UnsavedChoice::discard:
        qCInfo(lcCanvas) << "Leaving without saving, as the user chose";
        changesAbandoned_ = true;
        return BeforeWriting::discarded;
    case EditorDialogs::UnsavedChoice::cancel:
        break;
    }
    return BeforeWriting::notSaved;
}

DocumentSession::BeforeWriting DocumentSession::checkBeforeWriting(bool automatic,
                                                                   std::optional<Leaving> leaving) {
    std::optional<QString> file = workingFile();
    if (!file)
        return BeforeWriting::write;
    // Another program moved, deleted or replaced the file: a save at its old name would make a
    // new file there and leave the user's file behind with older content.
    if (followedFile_.isFollowing() && sameFile(followedFile_.path(), *file)) {
        const FollowedFile::Whereabouts where = followedFile_.whereabouts();
        if (where.state != FollowedFile::State::inPlace) {
            const bool moved = where.state == FollowedFile::State::moved;
            qCWarning(lcCanvas).noquote()
                << "The working file " + *file + (moved ? " was moved to " + where.path : " is gone");
            const EditorDialogs::SaveProblem question =
                moved
                    ? EditorDialogs::
                          SaveProblem{.message = QStringLiteral("The Project File Was Moved"),
                                      .informativeText =
                                          QStringLiteral(
                                              "Another program moved or renamed the project file: it was at "
                                              "%1 and is now at %2. Save There saves your changes to it "
                                              "where it is now; Save As… saves them to another file.")
                                              .arg(*file, where.path),
                                      .saveLabel = QStringLiteral("Save There"),
                                      .discardLabel = {}}
                    : EditorDialogs::SaveProblem{
                          .message = QStringLiteral("The Project File Is Gone"),
                          .informativeText =
                              QStringLiteral("Another program deleted, moved or replaced the project file "
                                             "at %1 since it was opened or last saved. Save Here writes your "
                                             "design there again; Save As… saves it to another file.")
                                  .arg(*file),
                          .saveLabel = QStringLiteral("Save Here"),
                          .discardLabel = {}};
            if (const std::optional<BeforeWriting> outcome =
                    askBeforeWriting(QStringLiteral("moved:") + *file, automatic, leaving, question))
                return *outcome;
            if (moved) {
                if (!followMovedFile(where.path))
                    return BeforeWriting::notSaved;
                file = workingFile();
            } else {
                // Written anew at its place, as the user chose.
                followedFile_.clear();
            }
        }
    }

    // One window at a time writes a file: this one writes only the file it holds.
    if (!holdForWriting(*file)) {
        qCWarning(lcCanvas).noquote() << "The working file is held by another window: " + *file;
        const EditorDialogs::SaveProblem question{
            .message = QStringLiteral("Project Open in Another Window"),
            .informativeText =
                QStringLiteral(
                    "The project file at %1 is open in another Tavrello window, so your changes are "
                    "not saved to it: each window would save over the other's. Choose Save As… to "
                    "keep them in another file.")
                    .arg(*file),
            .saveLabel = {},
            .discardLabel = {}};
        return askBeforeWriting(QStringLiteral("held:") + *file, automatic, leaving, question)
            .value_or(BeforeWriting::notSaved);
    }

    // Writing over a file whose reader left something out loses that for good: asked once.
    if (!leftOutOnRead_.isEmpty()) {
        EditorDialogs::SaveProblem question;
        question.message = QStringLiteral("Save Over a File That Was Not Read Whole?");
        question.informativeText =
            QStringLiteral("When %1 was opened, Tavrello left out what it could not read (%2). Save writes "
                           "your design over the file without it; Save As… saves to another file and "
                           "leaves this one as it is.")
                .arg(*file, leftOutOnRead_.front() +
                                (leftOutOnRead_.size() > 1
                                     ? QStringLiteral(", and %1 more").arg(leftOutOnRead_.size() - 1)
                                     : QString()));
        question.saveLabel = QStringLiteral("Save");
        if (const std::optional<BeforeWriting> outcome =
                askBeforeWriting(QStringLiteral("left out:") + *file, automatic, leaving, question))
            return *outcome;
        leftOutOnRead_.clear();
    }

    // Leaving writes and, when that fails, asks with a way out of its own.
    if (leaving)
        return BeforeWriting::write;
    const QString problem = writeProblem(*file);
    if (problem.isEmpty())
        return BeforeWriting::write;
    qCWarning(lcCanvas).noquote() << "The working file cannot be written: " + *file + ": " + problem;
    EditorDialogs::SaveProblem question;
    question.message = QStringLiteral("The Project Cannot Be Saved Here");
    question.informativeText = QStringLiteral("Your changes cannot be written to ") + *file +
                               QStringLiteral(": ") + problem +
                               QStringLiteral(". Choose Save As… to keep them in another file; the file "
                                              "here stays as it is.");
    return askBeforeWriting(QStringLiteral("read-only:") + *file, automatic, leaving, question)
        .value_or(BeforeWriting::notSaved);
}

std::optional<std::shared_ptr<ProjectFileLock>> DocumentSession::holdFor(const QString& path) const {
    if (fileLock_ && sameFile(fileLock_->file(), path))
        return fileLock_;
    ProjectFileLock::Result held = ProjectFileLock::acquire(path);
    if (held.outcome == ProjectFileLock::Outcome::heldElsewhere)
        return std::nullopt;
    return std::move(held.lock);
}

bool DocumentSession::holdForWriting(const QString& path) {
    const std::optional<std::shared_ptr<ProjectFileLock>> hold = holdFor(path);
    if (!hold)
        return false;
    // The hold of the file written before goes once this one is held.
    if (*hold)
        fileLock_ = *hold;
    return true;
}

bool DocumentSession::followMovedFile(const QString& path) {
    if (!holdForWriting(path)) {
        showSaveRefusedOpenElsewhere(path);
        return false;
    }
    qCInfo(lcCanvas).noquote() << "The project's file is now " + path;
    const std::optional<QString> before = workingFile();
    setWorkingFile(path);
    originalProjectURL_ = path;
    followedFile_.follow(path);
    // The project is listed at its new place. A file given another name gives the project that
    // name, as the title, the home screen and a Save As name it after its file; one only moved
    // to another folder keeps the name it has.
    if (std::optional<Project> project = selectedProject(); project && project->id == shownProjectId_) {
        project->fileURL = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        if (!before || QFileInfo(*before).completeBaseName() != QFileInfo(path).completeBaseName()) {
            project->name = stripUUIDSuffix(QFileInfo(path).completeBaseName());
            if (project->name.isEmpty())
                project->name = QStringLiteral("Untitled Project");
        }
        const QString name = project->name;
        appState_.setSelectedProject(std::move(project));
        appState_.setCurrentProjectName(name);
    }
    return true;
}

void DocumentSession::showSaveRefusedOpenElsewhere(const QString& path) {
    qCWarning(lcCanvas).noquote() << "Save refused: the file is open in another window: " + path;
    dialogs_->showAlert(QStringLiteral("Project Open in Another Window"),
                        QStringLiteral("The project file at ") + path +
                            QStringLiteral(" is open in another Tavrello window, so nothing was saved to it: "
                                           "each window would save over the other's changes. Choose another "
                                           "file, or close the project there first."));
}

bool DocumentSession::exportProjectAs() {
    qCInfo(lcCanvas) << "Handling Export Project As action...";
    if (isOpening_) {
        qCWarning(lcCanvas) << "Save As skipped: a project is being opened";
        return false;
    }
    const FlagWhile saving(isSaving_);
    configureDocumentManager();
    const std::optional<QString> before = workingFile();
    // The chosen file is held before anything is written to it: a file another window holds
    // is refused untouched.
    std::shared_ptr<ProjectFileLock> chosenHold;
    const auto mayWrite = [&](const QUrl& url) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        std::optional<std::shared_ptr<ProjectFileLock>> hold = holdFor(path);
        if (!hold) {
            showSaveRefusedOpenElsewhere(path);
            return false;
        }
        chosenHold = std::move(*hold);
        return true;
    };
    // A failed write is shown by the document manager's alert; a cancelled panel shows nothing.
    if (!documentManager_->exportProjectAs(mayWrite)) {
        qCWarning(lcCanvas) << "Export project as failed.";
        emit documentStateChanged();
        return false;
    }
    // Everything the editor holds is in the chosen file now.
    documentManager_->setHasUnsavedChanges(false);
    leftOutOnRead_.clear();
    if (const std::optional<QString> url = workingFile()) {
        qCInfo(lcCanvas).noquote() << "Project exported successfully to: " + *url;
        followedFile_.follow(*url);
        // The project's own file chosen again (the panel proposes it) was a save of it.
        if (!before || !sameFile(*before, *url)) {
            // The new file is held; the one before is let go.
            if (chosenHold)
                fileLock_ = std::move(chosenHold);
            becomeProjectOf(*url);
        }
    }
    qCInfo(lcCanvas) << "Export operation completed successfully";
    emit documentStateChanged();
    return true;
}

void DocumentSession::becomeProjectOf(const QString& path) {
    // The design goes on as a project of its own, named after the chosen file and kept there:
    // the title names it, the home screen lists it, and every later save goes to that file.
    // The project open before keeps its entry and its file as they were at this moment.
    const std::optional<Project> before = selectedProject();
    Project project;
    project.id = QUuid::createUuid();
    project.name = stripUUIDSuffix(QFileInfo(path).completeBaseName());
    if (project.name.isEmpty())
        project.name = QStringLiteral("Untitled Project");
    if (before) {
        project.thumbnail = before->thumbnail;
        project.mediaAssets = before->mediaAssets;
    }
    project.audioLayers = audioLayers_;
    project.timelineLength = animationController_->duration();
    project.lastModified = Date::now();
    project.fileURL = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    shownProjectId_ = project.id;
    originalProjectURL_ = path;
    if (!fileLock_ || !sameFile(fileLock_->file(), path))
        fileLock_ = ProjectFileLock::acquire(path).lock;
    if (projectOpener_)
        projectOpener_(project);
    else
        appState_.setSelectedProject(project);
    appState_.setCurrentProjectName(project.name);
    qCInfo(lcCanvas).noquote() << "The design is now the project '" + project.name + "' at " + path;
}

void DocumentSession::saveOnBackground(bool enteringBackground) {
    if (enteringBackground && documentManager_->hasUnsavedChanges()) {
        qCInfo(lcCanvas) << "🔄 App going to background, auto-saving project...";
        autoSaveProject();
    }
}

// ---------------------------------------------------------------------------------------
// Notices

void DocumentSession::showSaveNotification() {
    const DesktopNotification notification{QStringLiteral("Project Saved"),
                                           QStringLiteral("Your project has been saved successfully")};
    const bool posted = postDesktopNotification(notification, [](const QString& error) {
        qCWarning(lcCanvas).noquote() << "Error showing save notification: " + error;
    });
    // Without a desktop notification service the window itself says so.
    if (!posted)
        showNotice(notification.title + ": " + notification.body, false);
}

void DocumentSession::showNotice(const QString& message, bool isError) {
    const bool wasShown = showSuccessNotification_;
    notificationMessage_ = message;
    isNotificationError_ = isError;
    showSuccessNotification_ = true;
    emit notificationChanged();
    hideSuccessNotification(wasShown, true);
}

void DocumentSession::hideSuccessNotification(bool oldValue, bool newValue) {
    if (!newValue || oldValue == newValue)
        return;
    // Never cancelled: a notice shown again while one is up goes with the first one's hiding.
    scheduler_->after(notificationMs, this, [this] {
        if (!showSuccessNotification_)
            return;
        showSuccessNotification_ = false;
        emit notificationChanged();
    });
}

} // namespace tavrello
