#include "canvas/EditorModifiers.h"

#include "canvas/DesignCanvasController.h"
#include "canvas/EditorSettings.h"

namespace tavrello {

PreferencesChangeModifier::PreferencesChangeModifier(DesignCanvasController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {
    takeStoredAsSeen();
    DocumentManager& documents = controller_.documentManager();
    connect(&documents, &DocumentManager::canvasWidthChanged, this,
            &PreferencesChangeModifier::canvasWidthChanged);
    connect(&documents, &DocumentManager::canvasHeightChanged, this,
            &PreferencesChangeModifier::canvasHeightChanged);
    // The editor reads the stored settings when it appears and when it applies a project
    // (whose grid settings are written to the store first). Not on every view change: pans
    // and zooms must not read the settings store.
    connect(&controller_, &DesignCanvasController::storedGridSettingsRead, this,
            &PreferencesChangeModifier::takeStoredAsSeen);
}

void PreferencesChangeModifier::takeStoredAsSeen() {
    const EditorSettings stored;
    seenShowGrid_ = stored.showGrid();
    seenGridSize_ = stored.gridSize();
    seenSnapToGrid_ = stored.snapToGrid();
}

void PreferencesChangeModifier::settingChanged(const QString& key) {
    // Colours are the user's look of the canvas, not a change of the design: show them at once.
    if (key.startsWith(QLatin1String("gridColor")) || key.startsWith(QLatin1String("canvasBgColor"))) {
        emit controller_.viewChanged();
        return;
    }
    const EditorSettings stored;
    const bool initialized = controller_.hasInitializedProject();
    if (key == QLatin1String("showGrid")) {
        const bool show = stored.showGrid();
        if (show == seenShowGrid_)
            return;
        seenShowGrid_ = show;
        if (!initialized)
            return;
        controller_.setShowGrid(show);
        controller_.setSnapToGridEnabled(show ? stored.snapToGrid() : false);
        controller_.markDocumentAsChanged(QStringLiteral("Change Grid Visibility"));
    } else if (key == QLatin1String("gridSize")) {
        const double size = stored.gridSize();
        if (size == seenGridSize_)
            return;
        seenGridSize_ = size;
        if (!initialized)
            return;
        controller_.setGridSize(size);
        controller_.markDocumentAsChanged(QStringLiteral("Change Grid Size"));
    } else if (key == QLatin1String("snapToGrid")) {
        const bool snap = stored.snapToGrid();
        if (snap == seenSnapToGrid_)
            return;
        seenSnapToGrid_ = snap;
        // Snapping follows the setting only while the editor shows its grid.
        if (!initialized || !controller_.showGrid())
            return;
        controller_.setSnapToGridEnabled(snap);
        controller_.markDocumentAsChanged(QStringLiteral("Change Snap to Grid"));
    }
}

void PreferencesChangeModifier::canvasWidthChanged(double width) {
    // The editor configures its document manager with its own size; that echo is no change.
    if (!controller_.hasInitializedProject() || width == controller_.canvasWidth())
        return;
    controller_.setCanvasSize(width, controller_.canvasHeight());
    if (controller_.canvasWidth() == width)
        controller_.markDocumentAsChanged(QStringLiteral("Change Canvas Width"));
}

void PreferencesChangeModifier::canvasHeightChanged(double height) {
    if (!controller_.hasInitializedProject() || height == controller_.canvasHeight())
        return;
    controller_.setCanvasSize(controller_.canvasWidth(), height);
    if (controller_.canvasHeight() == height)
        controller_.markDocumentAsChanged(QStringLiteral("Change Canvas Height"));
}

AppStateChangeModifier::AppStateChangeModifier(AppStateManager& appState, DesignCanvasController& controller,
                                               QObject* parent)
    : QObject(parent) {
    // The application state announces a phase only when it differs from the last one, so
    // one trip to the background saves once.
    connect(&appState, &AppStateManager::scenePhaseChanged, this, [&controller](ScenePhase phase) {
        controller.saveOnBackground(phase == ScenePhase::background);
    });
}

} // namespace tavrello
