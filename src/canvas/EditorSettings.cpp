/*
 * Reads the stored canvas preferences once, at construction, so an instance keeps the grid and
 * colour values of that moment, while snapToGrid asks QSettings on each call with true as its
 * default.
 */
#include "canvas/EditorSettings.h"

#include <QSettings>

namespace tavrello {

EditorSettings::EditorSettings() : preferences_(SettingsCanvasPreferencesStore().canvasPreferences()) {}

bool EditorSettings::snapToGrid() const {
    return readStoredBool(QSettings().value(QStringLiteral("snapToGrid")), true);
}

Color EditorSettings::gridColor() const {
    return Color::rgba(preferences_.gridColorR, preferences_.gridColorG, preferences_.gridColorB,
                       preferences_.gridColorA);
}

Color EditorSettings::canvasBackgroundColor() const {
    return Color::rgba(preferences_.canvasBgColorR, preferences_.canvasBgColorG, preferences_.canvasBgColorB,
                       preferences_.canvasBgColorA);
}

} // namespace tavrello
