#include "canvas/EditorSettings.h"

#include <QSettings>

namespace tavrello {

EditorSettings::EditorSettings() : preferences_(SettingsCanvasPreferencesStore().canvasPreferences()) {}

bool EditorSettings::snapToGrid() const {
    const QVariant v = QSettings().value(QStringLiteral("snapToGrid"));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Text-based settings formats hand booleans back as text.
    const QString text = v.toString();
    return text == QLatin1String("false") ? false : true;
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
