#include "canvas/DesignCanvasController.h"

#include "canvas/CanvasMath.h"
#include "canvas/EditorSettings.h"
#include "document/AnimationPropertyManager.h"
#include "document/AtomicWrite.h"
#include "document/Date.h"
#include "document/DesktopNotification.h"
#include "document/NotificationHub.h"
#include "document/TemplateRegistry.h"
#include "document/TrackRebuild.h"
#include "document/ValueText.h"
#include "export/ElementState.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <cmath>

namespace tavrello {

Q_LOGGING_CATEGORY(lcCanvas, "com.app.Tavrello.DesignCanvas")

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Decimal text of a double as the logs write it ("200.0").
QString decimalText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 17);
}

bool isFiniteSize(const QSizeF& size) {
    return std::isfinite(size.width()) && std::isfinite(size.height());
}

class NoDialogs final : public EditorDialogs {
public:
    std::optional<QUrl> askSaveURL(const SavePanelRequest&) override { return std::nullopt; }
    void showError(const QString& title, const AppError& error) override {
        qCWarning(lcCanvas).noquote() << title << error.message;
    }
    std::optional<QString> chooseProjectToOpen() override { return std::nullopt; }
    void showAlert(const QString& message, const QString& informativeText) override {
        qCWarning(lcCanvas).noquote() << message << informativeText;
    }
};

QString errorText(const std::optional<AppError>& error) {
    return error ? error->message : QStringLiteral("unknown error");
}

ProjectData projectDataOf(const DocumentManager::LoadedProject& loaded) {
    ProjectData data;
    data.elements = loaded.elements;
    data.tracks = loaded.tracks;
    data.duration = loaded.duration;
    data.canvasWidth = loaded.canvasWidth;
    data.canvasHeight = loaded.canvasHeight;
    data.mediaAssets = loaded.mediaAssets;
    data.audioLayers = loaded.audioLayers;
    return data;
}

} // namespace

DesignCanvasController::DesignCanvasController(AppStateManager& appState,
                                               std::shared_ptr<EditorScheduler> scheduler,
                                               std::shared_ptr<EditorDialogs> dialogs, QObject* parent)
    : QObject(parent), appState_(appState),
      scheduler_(scheduler ? std::move(scheduler) : std::make_shared<QtEditorScheduler>()),
      dialogs_(dialogs ? std::move(dialogs) : std::make_shared<NoDialogs>()),
      animationController_(std::make_unique<AnimationController>()),
      undoRedoManager_(std::make_unique<UndoRedoManager>()),
      documentManager_(std::make_unique<DocumentManager>()) {
    connect(undoRedoManager_.get(), &UndoRedoManager::historyChanged, this,
            &DesignCanvasController::documentStateChanged);
    connect(animationController_.get(), &AnimationController::animatedPropertiesUpdated, this,
            &DesignCanvasController::followTracks);
    // The document manager asks for Save As files and shows every save that could not
    // write its file in an alert, whatever started the save.
    documentManager_->setDialogs(dialogs_.get());
    // The first file this editor loads (a project just made from a template, say) brings its
    // canvas settings before the editor first reads them.
    documentManager_->setPreferences(&preferencesStore_);
}

std::optional<QString> DesignCanvasController::workingFile() const {
    const QUrl url = documentManager_->projectURL();
    if (url.isEmpty())
        return std::nullopt;
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

void DesignCanvasController::setWorkingFile(const std::optional<QString>& path) {
    documentManager_->setProjectURL(path ? QUrl::fromLocalFile(*path) : QUrl());
}

DesignCanvasController::~DesignCanvasController() {
    // Callbacks registered in the clock refer to this controller; drop them first.
    animationController_->pause();
    animationController_->clearAllTracks();
}

// ---------------------------------------------------------------------------------------
// State helpers

const CanvasElement* DesignCanvasController::element(const QUuid& id) const {
    for (const CanvasElement& e : canvasElements_)
        if (e.id == id)
            return &e;
    return nullptr;
}

CanvasElement* DesignCanvasController::mutableElement(const QUuid& id) {
    for (CanvasElement& e : canvasElements_)
        if (e.id == id)
            return &e;
    return nullptr;
}

void DesignCanvasController::setElements(std::vector<CanvasElement> elements) {
    canvasElements_ = std::move(elements);
    emit elementsChanged();
}

void DesignCanvasController::refreshSelectedCopy(const QUuid& id) {
    if (selectedElementId_ != id)
        return;
    const bool was = isProgrammaticChange_;
    isProgrammaticChange_ = true;
    if (const CanvasElement* e = element(id))
        selectedElement_ = *e;
    isProgrammaticChange_ = was;
    emit selectionChanged();
}

void DesignCanvasController::emitElementsChangedSoon() {
    // Animation writers run once per track per clock step; one redraw per event-loop turn.
    if (elementsSignalPending_)
        return;
    elementsSignalPending_ = true;
    QTimer::singleShot(0, this, [this] {
        elementsSignalPending_ = false;
        if (selectedElementId_)
            refreshSelectedCopy(*selectedElementId_);
        emit elementsChanged();
    });
}

void DesignCanvasController::clearSelection() {
    setSelectedElementId(std::nullopt);
}

std::optional<Project> DesignCanvasController::selectedProject() const {
    return appState_.selectedProject();
}

QString DesignCanvasController::aspectRatioLabel() const {
    return canvasmath::aspectRatioLabel(canvasWidth_, canvasHeight_);
}

QString DesignCanvasController::canvasSizeLabel() const {
    return QStringLiteral("Canvas: ") + canvasmath::wholeNumberText(canvasWidth_) + QChar(0x00D7) +
           canvasmath::wholeNumberText(canvasHeight_) + QStringLiteral(" (") + aspectRatioLabel() + ')';
}

QString DesignCanvasController::projectTitle() const {
    if (auto p = selectedProject())
        return p->name;
    return QStringLiteral("Tavrello");
}

// ---------------------------------------------------------------------------------------
// Lifecycle

void DesignCanvasController::readGridSettings() {
    const EditorSettings settings;
    showGrid_ = settings.showGrid();
    gridSize_ = settings.gridSize();
    snapToGridEnabled_ = showGrid_ ? settings.snapToGrid() : false;
    emit storedGridSettingsRead();
    emit viewChanged();
}

void DesignCanvasController::onAppearSetup() {
    if (!hasInitializedProject_) {
        hasInitializedProject_ = true;
        canvasWidth_ = documentManager_->canvasWidth();
        canvasHeight_ = documentManager_->canvasHeight();
        readGridSettings();
    }
    // The menu commands and notifications reach this editor exactly while it is on screen,
    // on every appearance (its disappearance unbinds them).
    bindApplicationState();
    initializeProject();
}

void DesignCanvasController::bindApplicationState() {
    // The Edit menu's Delete asks through a notification; the editor's observer deletes.
    appState_.deleteAction = [] {
        NotificationHub::defaultHub().post(QString::fromLatin1(deleteSelectedElementNotification));
    };
    appState_.saveAction = [this] { saveWorkingFile(); };
    appState_.saveAsAction = [this] { exportProjectAs(); };
    observeNotifications();
    appState_.bindEditor([this] { performUndo(); }, [this] { performRedo(); }, undoRedoManager_.get(),
                         documentManager_.get());
}

void DesignCanvasController::onDisappearCleanup() {
    if (autoSaveTimer_)
        autoSaveTimer_->stop();
    autoSaveTimer_.reset();
    stopObservingNotifications();
    appState_.unbindEditor();
    if (documentManager_->hasUnsavedChanges() && !isClosing_) {
        qCInfo(lcCanvas) << "🔄 Auto-saving project on view disappear...";
        autoSaveProject();
    }
}

void DesignCanvasController::selectedProjectChanged(const std::optional<Project>& oldProject,
                                                    const std::optional<Project>& newProject) {
    // Projects compare by id: edits of the open project (media, audio) are no new project.
    const bool same =
        oldProject.has_value() == newProject.has_value() && (!oldProject || oldProject->id == newProject->id);
    if (same)
        return;
    qCInfo(lcCanvas).noquote() << "🔄 Selected project changed from " +
                                      (oldProject ? oldProject->name : "none") + " to " +
                                      (newProject ? newProject->name : "none");
    initializeProject();
}

void DesignCanvasController::linkAudioManager() {
    audioLayerManager_.animationController = animationController_.get();
    audioLayerManager_.onAudioLayerChanged = [this](const QString& name) { audioLayerChanged(name); };
}

void DesignCanvasController::initializeProject() {
    if (auto project = selectedProject()) {
        qCInfo(lcCanvas).noquote() << "🎯 Loading project from selection: " + project->name;
        loadProject(*project);
        return;
    }
    qCInfo(lcCanvas) << "🆕 No selected project, setting up new project with default elements";
    shownProjectId_.reset();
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

void DesignCanvasController::loadProject(const Project& project) {
    qCInfo(lcCanvas).noquote() << "🔄 Loading project from selection: " + project.name;
    shownProjectId_ = project.id;
    const std::optional<QString> url = projectFileURL(project);
    bool exists = url && QFileInfo(*url).isFile();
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
    const DocumentManager::LoadResult result = documentManager_->loadProject(QUrl::fromLocalFile(*url));
    if (!result.project) {
        qCWarning(lcCanvas).noquote() << "❌ Error loading project file: " + errorText(result.error);
        // The unreadable file stays as it is: the new content gets no working file, so no
        // automatic save can replace it.
        unreadableFiles_.insert(QFileInfo(*url).absoluteFilePath());
        setupNewProject(project);
        showNotice(QStringLiteral("Could not open the project file. It was left unchanged."), true);
        return;
    }
    const DocumentManager::LoadedProject& loaded = *result.project;
    qCInfo(lcCanvas).noquote() << "✅ Successfully loaded project with " +
                                      QString::number(loaded.elements.size()) + " elements";
    originalProjectURL_ = *url;
    setWorkingFile(*url);
    applyProjectData(projectDataOf(loaded));
    qCInfo(lcCanvas).noquote() << "🎯 Project '" + project.name + "' loaded successfully from file";
}

bool DesignCanvasController::isUnreadableFile(const std::optional<QString>& path) const {
    return path && unreadableFiles_.contains(QFileInfo(*path).absoluteFilePath());
}

void DesignCanvasController::setupNewProject(const Project& project) {
    qCInfo(lcCanvas).noquote() << "🆕 Setting up new project: " + project.name;
    isProgrammaticChange_ = true;
    animationController_->pause();
    animationController_->clearAllTracks();
    setElements(createDefaultElements());
    canvasWidth_ = documentManager_->canvasWidth();
    canvasHeight_ = documentManager_->canvasHeight();
    zoom_ = 1.0;
    viewportOffset_ = QSizeF(0, 0);
    clearSelection();
    animationController_->setCurrentTimeValue(0.0);
    animationController_->updateAnimatedProperties();
    animationController_->setDurationValue(3.0);
    animationController_->setCurrentTimeValue(0.0);
    setupDefaultAnimation();
    const std::optional<QString> file = projectFileURL(project);
    setWorkingFile(isUnreadableFile(file) ? std::nullopt : file);
    documentManager_->setHasUnsavedChanges(false);
    configureDocumentManager();
    prepareProjectForAutoSave();
    isProgrammaticChange_ = false;
    emit viewChanged();
    qCInfo(lcCanvas).noquote() << "✅ New project '" + project.name + "' set up with default elements";
}

std::vector<CanvasElement> DesignCanvasController::createDefaultElements() const {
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

void DesignCanvasController::setupDefaultAnimation() {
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

std::optional<QString> DesignCanvasController::projectsDirectory() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        qCWarning(lcCanvas) << "Could not access Documents directory";
        return std::nullopt;
    }
    const QString folder = QDir(documents).filePath(QStringLiteral("Tavrello Projects"));
    if (QFileInfo::exists(folder))
        return folder;
    if (QDir().mkpath(folder)) {
        qCInfo(lcCanvas).noquote() << "Created projects directory at: " + folder;
        return folder;
    }
    qCWarning(lcCanvas).noquote() << "Failed to create projects folder: " + folder;
    return std::nullopt;
}

std::optional<QString> DesignCanvasController::projectFileURL(const Project& project) {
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

void DesignCanvasController::prepareProjectForAutoSave() {
    const std::optional<Project> project = selectedProject();
    if (!project) {
        qCInfo(lcCanvas) << "Could not prepare project for auto-save: no selected project";
        return;
    }
    const std::optional<QString> url = projectFileURL(*project);
    if (!url || isUnreadableFile(url))
        return;
    setWorkingFile(*url);
    appState_.setCurrentProjectName(project->name);
    qCInfo(lcCanvas).noquote() << "Prepared new project for auto-save at: " + *url;
}

void DesignCanvasController::showOpenProjectPanel() {
    if (const std::optional<QString> path = dialogs_->chooseProjectToOpen())
        openProject(*path);
}

void DesignCanvasController::openProject(const QString& path) {
    const std::optional<Project> project = projectFromFile(path, *dialogs_);
    if (!project)
        return;
    if (shownProjectId_)
        saveBeforeLeaving();
    if (projectOpener_)
        projectOpener_(*project);
    else
        appState_.setSelectedProject(*project);
    // An editor on screen follows the selection and shows the project already.
    if (shownProjectId_ != project->id)
        loadProject(*project);
    qCInfo(lcCanvas) << "Project loaded and applied successfully. Undo/Redo history cleared.";
}

std::optional<Project> DesignCanvasController::projectFromFile(const QString& path, EditorDialogs& dialogs) {
    qCInfo(lcCanvas).noquote() << "Attempting to open project from URL: " + path;
    const auto failed = [&](const QString& description) -> std::optional<Project> {
        qCWarning(lcCanvas).noquote() << "Error loading project from URL: " + description;
        dialogs.showAlert(QStringLiteral("Error Opening Project"),
                          QStringLiteral("Could not open the project file at ") + path +
                              QStringLiteral(". Error: ") + description);
        return std::nullopt;
    };
    const DocumentManager::ReadResult read = DocumentManager::readProjectFile(QUrl::fromLocalFile(path));
    if (!read.contents)
        return failed(errorText(read.error));

    // The file becomes a project of its own: whatever project is open keeps its entry, its
    // name and its file, and the file opened is never written by this editor.
    const ProjectData& data = read.contents->data;
    Project project;
    project.id = QUuid::createUuid();
    project.name = stripUUIDSuffix(QFileInfo(path).completeBaseName());
    if (project.name.isEmpty())
        project.name = QStringLiteral("Untitled Project");
    project.lastModified = Date::now();
    project.mediaAssets = data.mediaAssets;
    project.audioLayers = data.audioLayers;
    project.timelineLength = data.duration;
    const std::optional<QString> copy = projectFileURL(project);
    if (!copy)
        return failed(QStringLiteral("the projects folder could not be reached or made"));
    if (const std::optional<AppError> error = writeFileAtomically(
            QUrl::fromLocalFile(*copy), read.contents->bytes,
            QString::fromLatin1(DocumentManager::errorDomain), DocumentManager::writeFailed))
        return failed(error->message);
    qCInfo(lcCanvas).noquote() << "Copied " + path + " as the new project '" + project.name + "' at " + *copy;
    return project;
}

void DesignCanvasController::handleClose() {
    qCInfo(lcCanvas) << "🔍 Handling close with unsaved changes check...";
    qCInfo(lcCanvas).noquote() << "🔍 documentManager.hasUnsavedChanges = " +
                                      boolText(documentManager_->hasUnsavedChanges());
    qCInfo(lcCanvas).noquote() << "🔍 canvasElements.count = " + QString::number(canvasElements_.size());
    qCInfo(lcCanvas).noquote() << "🔍 documentManager.currentElementCount = " +
                                      QString::number(documentManager_->canvasElements().size());
    qCInfo(lcCanvas).noquote() << "🔍 documentManager.projectURL = " +
                                      workingFile().value_or(QStringLiteral("nil"));
    isClosing_ = true;
    qCInfo(lcCanvas) << "🔄 Auto-saving project before closing...";
    saveBeforeLeaving();
    scheduler_->after(closeDelayMs, this, [this] { closeToHome(); });
}

void DesignCanvasController::saveBeforeLeaving() {
    if (autoSaveTimer_)
        autoSaveTimer_->stop();
    autoSaveProject();
}

void DesignCanvasController::closeToHome() {
    qCInfo(lcCanvas) << "Closing canvas and returning to home";
    appState_.setSelectedProject(std::nullopt);
    isClosing_ = false;
}

// ---------------------------------------------------------------------------------------
// Applying project data

void DesignCanvasController::applyProjectData(const ProjectData& data) {
    qCInfo(lcCanvas) << "Project loaded successfully. Applying data...";
    const bool wasProgrammatic = isProgrammaticChange_;
    isProgrammaticChange_ = true;

    // Every track goes before anything else changes: values of the tracks shown so far are
    // never pushed into the restored elements, and none survives into the next design.
    animationController_->pause();
    animationController_->clearAllTracks();

    setElements(data.elements);
    canvasWidth_ = data.canvasWidth;
    canvasHeight_ = data.canvasHeight;
    documentManager_->setCanvasWidth(data.canvasWidth);
    documentManager_->setCanvasHeight(data.canvasHeight);
    {
        const EditorSettings settings;
        showGrid_ = settings.showGrid();
        gridSize_ = settings.gridSize();
    }
    emit storedGridSettingsRead();
    if (selectedProject()) {
        std::optional<Project> project = selectedProject();
        project->mediaAssets = data.mediaAssets;
        appState_.setSelectedProject(std::move(project));
    }
    audioLayers_ = data.audioLayers;
    audioLayerManager_.removeAllAudioLayers();
    for (const AudioLayer& layer : data.audioLayers)
        audioLayerManager_.addAudioLayer(layer);
    qCInfo(lcCanvas).noquote() << "Loaded " + QString::number(data.audioLayers.size()) +
                                      " audio layers into timeline";

    animationController_->stop();
    animationController_->setDuration(data.duration);
    qCInfo(lcCanvas).noquote() << "Reconstructing " + QString::number(data.tracks.size()) +
                                      " animation tracks...";
    const TrackRebuild rebuilt = rebuildTracks(*animationController_, data.tracks, canvasElements_);
    for (const QString& warning : rebuilt.warnings)
        qCWarning(lcCanvas).noquote() << warning;
    for (const RebuiltTrack& track : rebuilt.tracks)
        reportUnappliedTrack(track);
    qCInfo(lcCanvas).noquote() << "Successfully reconstructed " + QString::number(data.tracks.size()) +
                                      " animation tracks with all keyframes and easing functions.";

    linkAudioManager();
    configureDocumentManager();
    if (const std::optional<QString> url = workingFile()) {
        const QString name = stripUUIDSuffix(QFileInfo(*url).completeBaseName());
        appState_.setCurrentProjectName(name);
        qCInfo(lcCanvas).noquote() << "Project name set to: " + name;
    }
    appState_.setCurrentProjectURLToLoad(QUrl());

    if (wasProgrammatic) {
        qCInfo(lcCanvas) << "🔄 Preserving UI state during programmatic change (undo/redo)";
        // The kept selection shows the restored element, or nothing when it is gone.
        if (selectedElementId_ && !element(*selectedElementId_))
            clearSelection();
        else if (selectedElementId_)
            refreshSelectedCopy(*selectedElementId_);
    } else {
        clearSelection();
        zoom_ = 1.0;
        viewportOffset_ = QSizeF(0, 0);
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
    emit viewChanged();
    emit documentStateChanged();
    qCInfo(lcCanvas) << "Project data applied and UI reset for loaded project.";
}

void DesignCanvasController::reportUnappliedTrack(const RebuiltTrack& track) {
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

void DesignCanvasController::configureDocumentManager() {
    documentManager_->configure(elementsAtRest(), animationController_.get(), selectedProject(), audioLayers_,
                                &preferencesStore_, QSizeF(canvasWidth_, canvasHeight_));
    qCInfo(lcCanvas).noquote() << "🔧 DocumentManager configured with " +
                                      QString::number(canvasElements_.size()) + " elements, " +
                                      QString::number(animationController_->trackCount()) + " tracks, " +
                                      QString::number(audioLayers_.size()) +
                                      " audio layers, hasUnsavedChanges: " +
                                      boolText(documentManager_->hasUnsavedChanges());
}

void DesignCanvasController::audioLayerChanged(const QString& actionName) {
    QTimer::singleShot(0, this, [this, actionName] { markDocumentAsChanged(actionName); });
}

void DesignCanvasController::removeAudioLayerFromTimeline(const AudioLayer& layer) {
    std::optional<Project> project = selectedProject();
    audioLayerManager_.removeAudioLayerFromTimeline(
        layer, project ? &*project : nullptr, [this](const QString& name) { markDocumentAsChanged(name); });
    if (project)
        appState_.setSelectedProject(std::move(project));
    audioLayers_ = audioLayerManager_.audioLayers;
    emit panelsChanged();
}

// ---------------------------------------------------------------------------------------
// Change tracking, undo, saving

void DesignCanvasController::ensureWorkingFile() {
    if (workingFile())
        return;
    if (originalProjectURL_ && !isUnreadableFile(originalProjectURL_)) {
        setWorkingFile(*originalProjectURL_);
        return;
    }
    if (const std::optional<Project> project = selectedProject()) {
        const std::optional<QString> url = projectFileURL(*project);
        if (url && !isUnreadableFile(url))
            setWorkingFile(*url);
    }
}

void DesignCanvasController::configureKeepingWorkingFile() {
    const std::optional<QString> noted = workingFile();
    configureDocumentManager();
    if (!workingFile() && noted)
        setWorkingFile(*noted);
}

void DesignCanvasController::markDocumentAsChanged(const QString& actionName) {
    if (isProgrammaticChange_) {
        qCInfo(lcCanvas).noquote() << "⏩ Skipping markDocumentAsChanged for programmatic change: " +
                                          actionName;
        return;
    }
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

void DesignCanvasController::recordStateBeforeChange(const QString& actionName) {
    if (isProgrammaticChange_)
        return;
    captureUndoState(actionName);
    qCInfo(lcCanvas).noquote() << "State recorded before change: " + actionName;
}

void DesignCanvasController::captureUndoState(const QString& actionName) {
    ensureWorkingFile();
    configureKeepingWorkingFile();
    const std::optional<QByteArray> snapshot = documentManager_->encodeProjectState();
    if (!snapshot) {
        qCWarning(lcCanvas).noquote() << "Failed to capture current state for undo: " + actionName;
        return;
    }
    undoRedoManager_->saveState(*snapshot);
    qCInfo(lcCanvas).noquote() << "Recorded undo state for: " + actionName;
}

void DesignCanvasController::performUndo() {
    restoreFromHistory(true);
}

void DesignCanvasController::performRedo() {
    restoreFromHistory(false);
}

void DesignCanvasController::restoreFromHistory(bool undo) {
    const QString which = undo ? QStringLiteral("undo") : QStringLiteral("redo");
    qCInfo(lcCanvas).noquote() << "🔄 Starting " + which + " operation...";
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
    const std::optional<ProjectData> data = DocumentManager::decodeProjectState(*snapshot);
    if (!data) {
        qCWarning(lcCanvas).noquote() << "❌ Failed to decode " + which + " state";
        return;
    }
    qCInfo(lcCanvas).noquote() << "🔄 Restoring state with " + QString::number(data->elements.size()) +
                                      " elements and " + QString::number(data->tracks.size()) + " tracks";
    isProgrammaticChange_ = true;
    applyProjectData(*data);
    isProgrammaticChange_ = false;
    // An inspector gesture still running goes on as a new undo step.
    inspectorEditElementId_.reset();
    // The restored state differs from the file: it is saved like any other change, but
    // records no new undo step.
    markDocumentAsChanged(undo ? QStringLiteral("Undo") : QStringLiteral("Redo"));
    qCInfo(lcCanvas).noquote() << (undo ? "✅ Undo operation completed" : "✅ Redo operation completed");
}

void DesignCanvasController::scheduleAutoSave() {
    if (!autoSaveTimer_)
        autoSaveTimer_ = scheduler_->makeTimer();
    autoSaveTimer_->stop();
    autoSaveTimer_->start(autoSaveDelayMs, [this] { autoSaveTimerFired(); });
}

void DesignCanvasController::autoSaveTimerFired() {
    const bool unsaved = documentManager_->hasUnsavedChanges();
    if (unsaved && !isClosing_) {
        qCInfo(lcCanvas) << "⏰ Scheduled auto-save triggered";
        autoSaveProject();
    } else {
        qCInfo(lcCanvas).noquote() << "⏰ Scheduled auto-save skipped - hasUnsavedChanges: " +
                                          boolText(unsaved) + ", isClosing: " + boolText(isClosing_);
    }
}

void DesignCanvasController::autoSaveProject() {
    qCInfo(lcCanvas) << "🔄 Starting auto-save process...";
    qCInfo(lcCanvas).noquote() << "🔄 Current canvas state: " + QString::number(canvasElements_.size()) +
                                      " elements";
    configureDocumentManager();
    if (canvasElements_.size() != documentManager_->canvasElements().size()) {
        qCWarning(lcCanvas) << "⚠️ WARNING: State mismatch detected!";
        configureDocumentManager();
    }
    if (documentManager_->saveWorkingFile()) {
        qCInfo(lcCanvas) << "✅ Project auto-saved successfully";
    } else {
        qCWarning(lcCanvas) << "❌ Failed to auto-save project - no project URL set";
        autoSaveProjectFile();
    }
    emit documentStateChanged();
}

void DesignCanvasController::autoSaveProjectFile() {
    const std::optional<Project> project = selectedProject();
    if (!project) {
        qCWarning(lcCanvas) << "Could not create default project file: no selected project";
        return;
    }
    const std::optional<QString> url = projectFileURL(*project);
    if (!url || isUnreadableFile(url)) {
        qCWarning(lcCanvas) << "Auto-save found no project file to write; the project stays unsaved";
        return;
    }
    setWorkingFile(*url);
    appState_.setCurrentProjectName(project->name);
    if (documentManager_->saveWorkingFile())
        qCInfo(lcCanvas).noquote() << "Project file auto-saved to: " + *url;
    else
        qCWarning(lcCanvas).noquote() << "Failed to auto-save project file to: " + *url;
}

bool DesignCanvasController::saveWorkingFile() {
    qCInfo(lcCanvas) << "Handling Save Working File action...";
    configureDocumentManager();
    if (!documentManager_->saveWorkingFile()) {
        qCWarning(lcCanvas) << "Save working file failed.";
        // A file that could not be written is reported by the document manager's alert.
        if (!workingFile())
            dialogs_->showAlert(QStringLiteral("Save Failed"),
                                QStringLiteral("The project has no file yet. Use Save As to choose one."));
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

bool DesignCanvasController::exportProjectAs() {
    qCInfo(lcCanvas) << "Handling Export Project As action...";
    configureDocumentManager();
    // A failed write is shown by the document manager's alert; a cancelled panel shows nothing.
    if (!documentManager_->exportProjectAs()) {
        qCWarning(lcCanvas) << "Export project as failed.";
        emit documentStateChanged();
        return false;
    }
    if (const std::optional<QString> url = workingFile())
        qCInfo(lcCanvas).noquote() << "Project exported successfully to: " + *url;
    qCInfo(lcCanvas) << "Export operation completed successfully";
    emit documentStateChanged();
    return true;
}

void DesignCanvasController::showSaveNotification() {
    const DesktopNotification notification{QStringLiteral("Project Saved"),
                                           QStringLiteral("Your project has been saved successfully")};
    const bool posted = postDesktopNotification(notification, [](const QString& error) {
        qCWarning(lcCanvas).noquote() << "Error showing save notification: " + error;
    });
    // Without a desktop notification service the window itself says so.
    if (!posted)
        showNotice(notification.title + ": " + notification.body, false);
}

void DesignCanvasController::showNotice(const QString& message, bool isError) {
    const bool wasShown = showSuccessNotification_;
    notificationMessage_ = message;
    isNotificationError_ = isError;
    showSuccessNotification_ = true;
    emit notificationChanged();
    hideSuccessNotification(wasShown, true);
}

void DesignCanvasController::saveOnBackground(bool enteringBackground) {
    if (enteringBackground && documentManager_->hasUnsavedChanges()) {
        qCInfo(lcCanvas) << "🔄 App going to background, auto-saving project...";
        autoSaveProject();
    }
}

// ---------------------------------------------------------------------------------------
// Surface

void DesignCanvasController::showZoomIndicatorBriefly() {
    showZoomIndicator_ = true;
    emit viewChanged();
    scheduler_->after(zoomIndicatorMs, this, [this] {
        showZoomIndicator_ = false;
        emit viewChanged();
    });
}

void DesignCanvasController::zoomIn() {
    zoomKeepingAnchor(canvasmath::zoomedIn(zoom_));
}

void DesignCanvasController::zoomOut() {
    zoomKeepingAnchor(canvasmath::zoomedOut(zoom_));
}

void DesignCanvasController::resetZoom() {
    zoomKeepingAnchor(1.0);
}

void DesignCanvasController::zoomKeepingAnchor(double newZoom) {
    const std::optional<QPointF> anchor = zoomAnchor_ ? std::optional(zoomAnchor_()) : std::nullopt;
    // The canvas scales about its centre; moving the pan offset by the anchor's share of the
    // change keeps the canvas point under the anchor where it was on screen.
    if (anchor && zoom_ > 0 && std::isfinite(anchor->x()) && std::isfinite(anchor->y())) {
        const double ratio = newZoom / zoom_;
        const QPointF offset =
            *anchor * (1 - ratio) + QPointF(viewportOffset_.width(), viewportOffset_.height()) * ratio;
        viewportOffset_ = QSizeF(offset.x(), offset.y());
    }
    zoom_ = newZoom;
    showZoomIndicatorBriefly();
}

void DesignCanvasController::centerContent() {
    viewportOffset_ = QSizeF(0, 0);
    emit viewChanged();
}

void DesignCanvasController::setCurrentMousePosition(std::optional<QPointF> canvasPoint) {
    currentMousePosition_ = canvasPoint;
}

// ---------------------------------------------------------------------------------------
// Selection and direct manipulation

void DesignCanvasController::setSelectedElementId(const std::optional<QUuid>& id) {
    selectedElementId_ = id;
    // The copy follows the id: the element with that id, or nothing.
    const bool was = isProgrammaticChange_;
    isProgrammaticChange_ = true;
    selectedElement_.reset();
    if (id)
        if (const CanvasElement* e = element(*id))
            selectedElement_ = *e;
    isProgrammaticChange_ = was;
    emit selectionChanged();
}

void DesignCanvasController::runTimeZeroUpkeep(const CanvasElement& element) {
    AnimationPropertyManager manager(*animationController_);
    const CanvasElement rest = AnimationPropertyManager::restingElement(element, *animationController_);
    manager.updateAnimationProperties(&rest, elementsBinding());
}

void DesignCanvasController::keepUserEdit(const QUuid& id) {
    // The keyframes at time 0 hold the element's resting values: every save, undo snapshot
    // and clock step reads them, so an edit that left them behind would be undone by the
    // next of those.
    if (const CanvasElement* e = element(id))
        runTimeZeroUpkeep(*e);
    refreshSelectedCopy(id);
}

ElementListBinding DesignCanvasController::elementsBinding() {
    return [this](const std::function<bool(std::vector<CanvasElement>&)>& edit) {
        if (edit(canvasElements_))
            emitElementsChangedSoon();
    };
}

void DesignCanvasController::selectAll() {
    if (!canvasElements_.empty())
        selectElement(canvasElements_.front().id);
}

void DesignCanvasController::selectElement(const QUuid& id) {
    const CanvasElement* found = element(id);
    if (!found)
        return;
    const CanvasElement chosen = *found;
    qCInfo(lcCanvas).noquote() << "🎯 Element selected: " + chosen.displayName;
    qCInfo(lcCanvas).noquote() << "🎯 Timeline enabled: " + boolText(showAnimationPreview_) +
                                      ", Timeline height: " + decimalText(timelineHeight_);
    setSelectedElementId(id);
    if (chosen.type == CanvasElement::ElementType::text) {
        isEditingText_ = true;
        editingText_ = chosen.text;
    } else {
        isEditingText_ = false;
    }
    emit panelsChanged();
    runTimeZeroUpkeep(chosen);
    emit elementsChanged();
}

void DesignCanvasController::elementTapped(const QUuid& id) {
    if (selectedTool_ == DesignTool::select)
        selectElement(id);
}

void DesignCanvasController::moveElement(const QUuid& id, const QPointF& location,
                                         const QPointF& startLocation) {
    if (selectedTool_ != DesignTool::select)
        return;
    if (draggedElementId_ != id) {
        // What is dragged is what is selected: the inspector and the timeline show the
        // element being moved.
        if (selectedElementId_ != id && element(id))
            selectElement(id);
        draggedElementId_ = id;
        recordStateBeforeChange(QStringLiteral("Move Element"));
        if (const CanvasElement* e = element(id))
            initialDragElementPosition_ = e->position;
    }
    if (!initialDragElementPosition_)
        return;
    CanvasElement* e = mutableElement(id);
    if (!e)
        return;
    QPointF position = *initialDragElementPosition_ + (location - startLocation);
    if (snapToGridEnabled_)
        position = QPointF(canvasmath::snapToGrid(position.x(), gridSize_),
                           canvasmath::snapToGrid(position.y(), gridSize_));
    if (!std::isfinite(position.x()) || !std::isfinite(position.y()))
        return;
    e->position = position;
    refreshSelectedCopy(id);
    emit elementsChanged();
}

void DesignCanvasController::endElementDrag() {
    if (draggedElementId_) {
        keepUserEdit(*draggedElementId_);
        markDocumentAsChanged(QStringLiteral("Move Element"));
    }
    draggedElementId_.reset();
    initialDragElementPosition_.reset();
    emit elementsChanged();
}

void DesignCanvasController::resizeElement(const QUuid& id, const QSizeF& size) {
    CanvasElement* e = mutableElement(id);
    if (!e || !isFiniteSize(size))
        return;
    const QString action = QStringLiteral("Resize Element");
    if (gestureElementId_ != id || gestureActionName_ != action) {
        endElementGesture();
        recordStateBeforeChange(action);
        gestureElementId_ = id;
        gestureActionName_ = action;
        e = mutableElement(id);
    }
    e->size = size;
    refreshSelectedCopy(id);
    emit elementsChanged();
}

void DesignCanvasController::rotateElement(const QUuid& id, double degrees) {
    CanvasElement* e = mutableElement(id);
    if (!e || !std::isfinite(degrees))
        return;
    const QString action = QStringLiteral("Rotate Element");
    if (gestureElementId_ != id || gestureActionName_ != action) {
        endElementGesture();
        recordStateBeforeChange(action);
        gestureElementId_ = id;
        gestureActionName_ = action;
        e = mutableElement(id);
    }
    e->rotation = degrees;
    refreshSelectedCopy(id);
    emit elementsChanged();
}

void DesignCanvasController::endElementGesture() {
    if (!gestureElementId_)
        return;
    const QString action = gestureActionName_;
    const QUuid id = *gestureElementId_;
    gestureElementId_.reset();
    gestureActionName_.clear();
    keepUserEdit(id);
    markDocumentAsChanged(action);
}

void DesignCanvasController::setSelectedElement(const std::optional<CanvasElement>& edited) {
    selectedElement_ = edited;
    if (isProgrammaticChange_)
        return;
    qCInfo(lcCanvas).noquote() << "🔍 Selected element changed: " +
                                      (edited ? QStringLiteral("Optional(\"%1\")").arg(edited->displayName)
                                              : QStringLiteral("nil"));
    qCInfo(lcCanvas).noquote() << "🔍 Timeline height: " + decimalText(timelineHeight_) +
                                      ", Preview enabled: " + boolText(showAnimationPreview_);
    if (!edited)
        return;
    CanvasElement* current = mutableElement(edited->id);
    if (!current)
        return;
    const CanvasElement& n = *edited;
    const bool same =
        current->position == n.position && current->size == n.size && current->rotation == n.rotation &&
        current->opacity == n.opacity && current->color == n.color && current->text == n.text &&
        current->textAlignment == n.textAlignment && current->fontSize == n.fontSize &&
        current->displayName == n.displayName && current->isAspectRatioLocked == n.isAspectRatioLocked;
    if (same)
        return;
    if (!n.hasFiniteValues()) {
        // A value that is not a number could never be saved again; keep the element.
        refreshSelectedCopy(n.id);
        return;
    }
    applyInspectorEdit(n);
}

void DesignCanvasController::deleteElement(const QUuid& id, const QString& actionName) {
    // An element already gone leaves nothing to undo.
    if (!element(id))
        return;
    recordStateBeforeChange(actionName);
    std::erase_if(canvasElements_, [&](const CanvasElement& e) { return e.id == id; });
    animationController_->removeTracksForElement(id);
    if (selectedElementId_ == id)
        clearSelection();
    if (gestureElementId_ == id)
        gestureElementId_.reset();
    markDocumentAsChanged(actionName);
    qCInfo(lcCanvas).noquote() << "🗑️ Element deleted and " + actionName +
                                      " completed. Animation tracks cleaned up for element: " + uuidText(id);
    emit elementsChanged();
}

void DesignCanvasController::deleteSelectedElement() {
    // A copy: deleting clears the selection the id is read from.
    if (const std::optional<QUuid> id = selectedElementId_)
        deleteElement(*id, QStringLiteral("Delete Element"));
}

// ---------------------------------------------------------------------------------------
// Drawing tools

void DesignCanvasController::setSelectedTool(DesignTool tool) {
    selectedTool_ = tool;
    emit panelsChanged();
}

void DesignCanvasController::handleCanvasTap(const QPointF& location) {
    if (isEditingText_) {
        isEditingText_ = false;
        emit panelsChanged();
        return;
    }
    if (selectedTool_ == DesignTool::text) {
        const QString action = QStringLiteral("Create Text");
        recordStateBeforeChange(action);
        CanvasElement text(CanvasElement::ElementType::text, location, QSizeF(200, 50),
                           QStringLiteral("Text"));
        text.color = Color::rgba(0.1, 0.1, 0.1, 1.0);
        canvasElements_.push_back(text);
        emit elementsChanged();
        selectElement(text.id);
        isEditingText_ = true;
        editingText_ = text.text;
        emit panelsChanged();
        markDocumentAsChanged(action);
    } else if (selectedTool_ == DesignTool::select) {
        clearSelection();
    }
}

QRectF DesignCanvasController::drawnRect(const QPointF& start, const QPointF& end) const {
    return canvasmath::drawnRect(start, end, isBreakingAspectRatio_);
}

void DesignCanvasController::updateShapeDrawing(const QPointF& start, const QPointF& current,
                                                bool shiftHeld) {
    bool& drawing = selectedTool_ == DesignTool::ellipse ? isDrawingEllipse_ : isDrawingRectangle_;
    if (selectedTool_ != DesignTool::rectangle && selectedTool_ != DesignTool::ellipse)
        return;
    if (!drawing) {
        drawing = true;
        rectangleStartPoint_ = start;
        aspectRatioInfoVisible_ = true;
    }
    rectangleCurrentPoint_ = current;
    isBreakingAspectRatio_ = shiftHeld;
    emit drawingChanged();
}

void DesignCanvasController::finishShapeDrawing(const QPointF& finalLocation) {
    if (selectedTool_ == DesignTool::ellipse || isDrawingEllipse_)
        createShape(true, finalLocation);
    else
        createShape(false, finalLocation);
}

void DesignCanvasController::createShape(bool ellipse, const QPointF& finalLocation) {
    const bool drawing = ellipse ? isDrawingEllipse_ : isDrawingRectangle_;
    if (rectangleStartPoint_ && drawing) {
        const QRectF r = drawnRect(*rectangleStartPoint_, finalLocation);
        if (r.width() > minimumShapeSide && r.height() > minimumShapeSide) {
            const QString action =
                ellipse ? QStringLiteral("Create Ellipse") : QStringLiteral("Create Rectangle");
            recordStateBeforeChange(action);
            CanvasElement shape(
                ellipse ? CanvasElement::ElementType::ellipse : CanvasElement::ElementType::rectangle,
                r.center(), r.size(), ellipse ? QStringLiteral("Ellipse") : QStringLiteral("Rectangle"));
            shape.color = ellipse ? Color::rgba(0.3, 0.7, 0.3, 1.0) : Color::rgba(0.2, 0.5, 0.9, 1.0);
            canvasElements_.push_back(shape);
            emit elementsChanged();
            selectElement(shape.id);
            markDocumentAsChanged(action);
        }
    }
    isDrawingRectangle_ = false;
    isDrawingEllipse_ = false;
    rectangleStartPoint_.reset();
    rectangleCurrentPoint_.reset();
    isBreakingAspectRatio_ = false;
    emit drawingChanged();
    scheduler_->after(aspectInfoMs, this, [this] {
        aspectRatioInfoVisible_ = false;
        emit drawingChanged();
    });
}

bool DesignCanvasController::canPan() const {
    return selectedTool_ == DesignTool::select || selectedTool_ == DesignTool::hand || isSpaceBarPressed_;
}

void DesignCanvasController::panCanvas(const QSizeF& translation) {
    if (!canPan() || !isFiniteSize(translation))
        return;
    if (!isPanning_) {
        isPanning_ = true;
        panStartOffset_ = viewportOffset_;
    }
    viewportOffset_ = panStartOffset_ + translation;
    emit viewChanged();
}

void DesignCanvasController::endPan() {
    isPanning_ = false;
}

void DesignCanvasController::setSpaceBarPressed(bool pressed) {
    isSpaceBarPressed_ = pressed;
    emit panelsChanged();
}

// ---------------------------------------------------------------------------------------
// Panels

void DesignCanvasController::setShowGrid(bool show) {
    showGrid_ = show;
    emit viewChanged();
}

void DesignCanvasController::setShowRulers(bool show) {
    showRulers_ = show;
    emit viewChanged();
}

void DesignCanvasController::setInspectorVisible(bool visible) {
    isInspectorVisible_ = visible;
    emit panelsChanged();
}

void DesignCanvasController::setShowAnimationPreview(bool show) {
    showAnimationPreview_ = show;
    emit panelsChanged();
}

void DesignCanvasController::setSnapToGridEnabled(bool enabled) {
    snapToGridEnabled_ = enabled;
    emit viewChanged();
}

void DesignCanvasController::setGridSize(double size) {
    if (std::isfinite(size) && size > 0)
        gridSize_ = size;
    emit viewChanged();
}

void DesignCanvasController::setTimelineHeight(double height) {
    if (std::isfinite(height) && height >= 0)
        timelineHeight_ = height;
    emit panelsChanged();
}

} // namespace tavrello
