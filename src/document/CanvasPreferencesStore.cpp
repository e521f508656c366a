/*
 * Keeps the canvas settings in QSettings, with one table driving both directions: a row pairs a
 * key with the double member it fills, so reading and writing use the same names. The grid switch
 * is handled apart because it is a bool. Reading starts from the defaults and replaces a field
 * once its stored value passes the check. Writing applies the same check, so a refused number
 * leaves the earlier stored one in place.
 */
#include "CanvasPreferencesStore.h"

#include <QSettings>
#include <cmath>

namespace tavrello {

namespace {
struct NumberSetting {
    const char* key;
    double CanvasPreferences::*field;
};

constexpr NumberSetting numberSettings[] = {
    {"gridSize", &CanvasPreferences::gridSize},
    {"gridColorR", &CanvasPreferences::gridColorR},
    {"gridColorG", &CanvasPreferences::gridColorG},
    {"gridColorB", &CanvasPreferences::gridColorB},
    {"gridColorA", &CanvasPreferences::gridColorA},
    {"canvasBgColorR", &CanvasPreferences::canvasBgColorR},
    {"canvasBgColorG", &CanvasPreferences::canvasBgColorG},
    {"canvasBgColorB", &CanvasPreferences::canvasBgColorB},
    {"canvasBgColorA", &CanvasPreferences::canvasBgColorA},
};

bool acceptable(const NumberSetting& setting, double value) {
    // NaN and the infinities fail for every setting. Colour components have no range here, so 1.5
    // passes, while a grid size of 0 or -8 does not.
    if (!std::isfinite(value))
        return false;
    return setting.field != &CanvasPreferences::gridSize || value > 0.0;
}
} // namespace

bool readStoredBool(const QVariant& value, bool fallback) {
    if (!value.isValid())
        return fallback;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Text is trimmed but compared in exact case: " true " reads as true, "TRUE" gives the
    // fallback. An integer 1 arrives here as "1".
    const QString text = value.toString().trimmed();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

CanvasPreferences SettingsCanvasPreferencesStore::canvasPreferences() const {
    QSettings settings;
    CanvasPreferences preferences; // the defaults
    preferences.showGrid = readStoredBool(settings.value(QStringLiteral("showGrid")), preferences.showGrid);
    for (const NumberSetting& setting : numberSettings) {
        bool ok = false;
        const double value = settings.value(QString::fromLatin1(setting.key)).toDouble(&ok);
        if (ok && acceptable(setting, value))
            preferences.*setting.field = value;
    }
    return preferences;
}

void SettingsCanvasPreferencesStore::setCanvasPreferences(const CanvasPreferences& preferences) {
    QSettings settings;
    settings.setValue(QStringLiteral("showGrid"), preferences.showGrid);
    for (const NumberSetting& setting : numberSettings) {
        const double value = preferences.*setting.field;
        if (acceptable(setting, value))
            settings.setValue(QString::fromLatin1(setting.key), value);
    }
}

} // namespace tavrello
