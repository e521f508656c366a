/*
 * Keeps one set of application-wide values and announces changes through signals, with the theme
 * choice held in QSettings rather than in members. Most setters go through one helper that stores
 * a value and signals only when it differs. Theme changes are stored first, then signalled, then
 * resolved to a single dark or light result. Binding an editor copies its current state and
 * forwards later changes into the same setters, so listeners here need not know which editor is
 * bound.
 */
#include "AppStateManager.h"

#include "DocumentManager.h"
#include "UndoRedoManager.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

namespace tavrello {

namespace {
// The desktop's light or dark state as the application's palette shows it.
std::optional<bool> paletteIsDark() {
    // The palette belongs to the GUI application; with no application object, or a plain
    // QCoreApplication, the answer is unknown rather than light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    // Lightness runs from 0 to 255, so a window colour of 127 counts as dark and 128 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// The field is written before the signal, so a slot that calls the getter sees the new value. An
// equal value stops here, which also ends loops where a slot sets the same value back.
template <class T, class Signal> void assign(AppStateManager* self, T& field, const T& value, Signal signal) {
    if (field == value)
        return;
    field = value;
    emit(self->*signal)(value);
}
} // namespace

AppStateManager::AppStateManager(QObject* parent, SystemDarkProvider systemDark)
    : QObject(parent), undoRedoManager_(new UndoRedoManager(this)),
      systemDark_(systemDark ? std::move(systemDark) : SystemDarkProvider(paletteIsDark)) {
    // Nothing can be connected to this object yet, so the result of this first pass is read
    // through isAppliedAppearanceDark() instead of the signal.
    applyAppearance();
}

AppStateManager::~AppStateManager() {
    disconnectEditor();
}

// The constructor reads QSettings, whose location comes from the organisation and application
// names, so those must be set before the first call.
AppStateManager& AppStateManager::shared() {
    // Lives until the process ends, like the application it serves.
    static AppStateManager* instance = new AppStateManager;
    return *instance;
}

// Signals on every call, even for an equal project, unlike the setters that compare first.
void AppStateManager::setSelectedProject(std::optional<Project> project) {
    selectedProject_ = std::move(project);
    emit selectedProjectChanged();
}

bool AppStateManager::isDarkMode() const {
    return QSettings().value(QString::fromLatin1(isDarkModeKey), false).toBool();
}

int AppStateManager::appearance() const {
    bool ok = false;
    const int value = QSettings().value(QString::fromLatin1(appearanceKey), 0).toInt(&ok);
    // Text that is no number gives 0, the system choice; a number outside the enum, such as 7, is
    // returned unchanged.
    return ok ? value : 0;
}

void AppStateManager::setActiveDocumentationType(std::optional<DocumentationType> type) {
    if (activeDocumentationType_ == type)
        return;
    activeDocumentationType_ = type;
    emit activeDocumentationTypeChanged();
}

void AppStateManager::setDocumentationVisible(bool visible) {
    assign(this, isDocumentationVisible_, visible, &AppStateManager::isDocumentationVisibleChanged);
}

void AppStateManager::setScenePhase(ScenePhase phase) {
    assign(this, scenePhase_, phase, &AppStateManager::scenePhaseChanged);
}

void AppStateManager::setProjectURL(const QUrl& url) {
    assign(this, projectURL_, url, &AppStateManager::projectURLChanged);
}

void AppStateManager::setHasUnsavedChanges(bool changed) {
    assign(this, hasUnsavedChanges_, changed, &AppStateManager::hasUnsavedChangesChanged);
}

void AppStateManager::setCurrentTimelineScale(double scale) {
    assign(this, currentTimelineScale_, scale, &AppStateManager::currentTimelineScaleChanged);
}

void AppStateManager::setCurrentTimelineOffset(double offset) {
    assign(this, currentTimelineOffset_, offset, &AppStateManager::currentTimelineOffsetChanged);
}

void AppStateManager::setCurrentProjectName(const QString& name) {
    assign(this, currentProjectName_, name, &AppStateManager::currentProjectNameChanged);
}

void AppStateManager::setPendingTemplateID(std::optional<QString> id) {
    if (pendingTemplateID_ == id)
        return;
    pendingTemplateID_ = std::move(id);
    emit pendingTemplateIDChanged();
}

void AppStateManager::setCurrentProjectURLToLoad(const QUrl& url) {
    assign(this, currentProjectURLToLoad_, url, &AppStateManager::currentProjectURLToLoadChanged);
}

void AppStateManager::setShowingOpenDialog(bool showing) {
    assign(this, isShowingOpenDialog_, showing, &AppStateManager::isShowingOpenDialogChanged);
}

void AppStateManager::setCanUndo(bool canUndo) {
    assign(this, canUndo_, canUndo, &AppStateManager::canUndoChanged);
}

void AppStateManager::setCanRedo(bool canRedo) {
    assign(this, canRedo_, canRedo, &AppStateManager::canRedoChanged);
}

void AppStateManager::setAppearance(AppAppearance choice) {
    QSettings settings;
    const int raw = int(choice);
    // The old values must be read before the writes below, or no change could be detected.
    const bool wasDark = isDarkMode();
    const int previous = appearance();
    settings.setValue(QString::fromLatin1(appearanceKey), raw);
    std::optional<bool> dark;
    switch (choice) {
    case AppAppearance::light:
        dark = false;
        break;
    case AppAppearance::dark:
        dark = true;
        break;
    case AppAppearance::system:
        dark = systemDark_(); // unknown: the flag stays
        break;
    }
    if (dark)
        settings.setValue(QString::fromLatin1(isDarkModeKey), *dark);
    // Both settings are stored by now, so slots read a matching pair. Going from light (1, false)
    // to dark stores 2 and true, then emits appearanceChanged(2), isDarkModeChanged(true) and
    // finally appearanceApplied(true).
    if (previous != raw)
        emit appearanceChanged(raw);
    if (dark && *dark != wasDark)
        emit isDarkModeChanged(*dark);
    applyAppearance();
}

void AppStateManager::applyAppearance() {
    switch (appearance()) {
    case 1:
        appliedDark_ = false;
        break;
    case 2:
        appliedDark_ = true;
        break;
    default: // system, and any value outside 0 to 2
        // Uses the flag stored by the last choice and does not ask the desktop again.
        appliedDark_ = isDarkMode();
        break;
    }
    emit appearanceApplied(appliedDark_);
}

// Replaces only the undo and redo actions. A null history or document leaves its mirrors at their
// present values.
void AppStateManager::bindEditor(Action undo, Action redo, UndoRedoManager* history,
                                 DocumentManager* document) {
    undoAction = std::move(undo);
    redoAction = std::move(redo);
    // Must come before the new connections, or an earlier editor would keep writing the mirrors;
    // it also clears the bound flag, which is therefore set afterwards.
    disconnectEditor();
    editorBound_ = true;
    // Direct connections on the UI thread: a value never arrives after an unbind.
    if (history) {
        setCanUndo(history->canUndo());
        setCanRedo(history->canRedo());
        connections_.append(
            connect(history, &UndoRedoManager::canUndoChanged, this, &AppStateManager::setCanUndo));
        connections_.append(
            connect(history, &UndoRedoManager::canRedoChanged, this, &AppStateManager::setCanRedo));
    }
    if (document) {
        setHasUnsavedChanges(document->hasUnsavedChanges());
        setProjectURL(document->projectURL());
        connections_.append(connect(document, &DocumentManager::hasUnsavedChangesChanged, this,
                                    &AppStateManager::setHasUnsavedChanges));
        connections_.append(
            connect(document, &DocumentManager::projectURLChanged, this, &AppStateManager::setProjectURL));
    }
}

void AppStateManager::unbindEditor() {
    undoAction = nullptr;
    redoAction = nullptr;
    deleteAction = nullptr;
    cutAction = nullptr;
    copyAction = nullptr;
    pasteAction = nullptr;
    selectAllAction = nullptr;
    saveAction = nullptr;
    saveAsAction = nullptr;
    openProjectAction = nullptr;
    setCanUndo(false);
    setCanRedo(false);
    setHasUnsavedChanges(false);
    setProjectURL(QUrl());
    // Comes last, so slots run by the resets above still see isEditorBound() as true.
    disconnectEditor();
}

void AppStateManager::disconnectEditor() {
    // Only the stored handles are cut, leaving other listeners of the same history or document
    // connected.
    for (const QMetaObject::Connection& connection : connections_)
        disconnect(connection);
    connections_.clear();
    editorBound_ = false;
}

} // namespace tavrello
