/*
 * Gives typed access to settings that live in QSettings, with one table supplying keys and
 * defaults. Getters read the store on each call and check the kind and range of what they find,
 * falling back to a default when it does not fit. Setters of single values go through write, which
 * stores first and then emits settingChanged; colours are split into four such writes. Nothing is
 * cached in the model, so there is no copy to keep in step with other writers.
 */
#include "app/PreferencesViewModel.h"

#include <QDir>
#include <QSettings>
#include <charconv>
#include <cmath>

namespace tavrello {

namespace {

// The key is a bare pointer, so it must name storage that lasts as long as the table, as the
// string literals below do.
struct SettingDefault {
    const char* key;
    QVariant value;
};

// The table is built on first use, which keeps it independent of the order in which static objects
// of other files are initialised. Its order is also the order of keys(). The type of each default
// should match the accessor that reads it.
const std::vector<SettingDefault>& settingDefaults() {
    static const std::vector<SettingDefault> table = {
        {"appearance", 0},
        {"useAccentColor", false},
        {"accentColorR", 0.0},
        {"accentColorG", 0.5},
        {"accentColorB", 1.0},
        {"accentColorA", 1.0},
        {"showGrid", true},
        {"snapToGrid", true},
        {"gridSize", 16.0},
        {"gridColorR", 0.7},
        {"gridColorG", 0.7},
        {"gridColorB", 0.7},
        {"gridColorA", 0.3},
        {"canvasBgColorR", 0.95},
        {"canvasBgColorG", 0.95},
        {"canvasBgColorB", 0.95},
        {"canvasBgColorA", 1.0},
        {"defaultVideoFormat", 0},
        {"defaultFrameRate", 30},
        {"includeAlphaChannel", false},
        {"exportLocation", QString()},
        {"defaultImageFormat", 0},
        {"jpegQuality", 0.9},
        {"restorePreviousSession", true},
        {"autoSaveProjects", true},
        {"autoSaveInterval", 5},
        {"checkForUpdates", true},
        {"enableHardwareAcceleration", true},
        {"timelineCacheSize", 500.0},
        {"defaultIncludeMicrophone", true},
        {"defaultCountdown", true},
    };
    return table;
}

QVariant defaultFor(const char* key) {
    for (const auto& entry : settingDefaults())
        if (qstrcmp(entry.key, key) == 0)
            return entry.value;
    return {};
}

// Parses the whole text or nothing, independent of the locale: " 0.5 " gives 0.5, while "0,5" and
// "0.5x" give no value because the parser stops before the end.
std::optional<double> parseDouble(const QString& text) {
    const QByteArray bytes = text.trimmed().toUtf8();
    double value = 0.0;
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The error code covers text that is no number or is out of range, such as "1e400"; the
    // pointer test covers leftover characters.
    if (ec != std::errc() || ptr != end || bytes.isEmpty())
        return std::nullopt;
    return value;
}

// Follows the same whole-text rule for integers: "30" is taken, but "30.0" is refused because
// parsing stops at the point.
std::optional<long long> parseInteger(const QString& text) {
    const QByteArray bytes = text.trimmed().toUtf8();
    long long value = 0;
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || bytes.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

// The range check comes before the cast, so a stored number can never become an enum value outside
// 0 to 2. The upper bound has to grow with the enum.
std::optional<AppAppearance> appAppearanceFromRaw(int raw) {
    if (raw >= 0 && raw <= 2)
        return static_cast<AppAppearance>(raw);
    return std::nullopt;
}

// Accepts 0 (mp4) to 3 (proRes4444); a stored 4 gives nothing and lets the getter choose its
// fallback.
std::optional<VideoFormat> videoFormatFromRaw(int raw) {
    if (raw >= 0 && raw <= 3)
        return static_cast<VideoFormat>(raw);
    return std::nullopt;
}

// Accepts 0 (png) to 2 (tiff), the numbers that setDefaultImageFormat stores.
std::optional<PreferenceImageFormat> preferenceImageFormatFromRaw(int raw) {
    if (raw >= 0 && raw <= 2)
        return static_cast<PreferenceImageFormat>(raw);
    return std::nullopt;
}

PreferencesViewModel::PreferencesViewModel(QObject* parent) : QObject(parent) {}

// The list is derived from the defaults table once, so a setting added there appears here without
// further work. The reference stays valid for the rest of the run.
const QStringList& PreferencesViewModel::keys() {
    static const QStringList list = [] {
        QStringList result;
        for (const auto& entry : settingDefaults())
            result << QString::fromLatin1(entry.key);
        return result;
    }();
    return list;
}

// The temporary Latin-1 bytes live until the call has returned, which is long enough because
// defaultFor only compares them.
QVariant PreferencesViewModel::defaultValue(const QString& key) {
    return defaultFor(key.toLatin1().constData());
}

bool PreferencesViewModel::readBool(const char* key, bool fallback) const {
    return readStoredBool(QSettings().value(QString::fromLatin1(key)), fallback);
}

// Numbers are taken as they are and text is parsed, since a settings file in INI form hands values
// back as strings. Other kinds, a bool for instance, leave number empty and give the fallback.
double PreferencesViewModel::readDouble(const char* key, double fallback) const {
    const QVariant value = QSettings().value(QString::fromLatin1(key));
    if (!value.isValid())
        return fallback;
    std::optional<double> number;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        number = value.toDouble();
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        number = parseDouble(value.toString());
        break;
    default:
        break;
    }
    // Text such as "inf" or "nan" parses as a double, so finiteness is tested after parsing and
    // covers both routes.
    if (!number || !std::isfinite(*number))
        return fallback;
    return *number;
}

// Collects the value as a long long first, so that the range of int can be tested before
// narrowing.
int PreferencesViewModel::readInt(const char* key, int fallback) const {
    const QVariant value = QSettings().value(QString::fromLatin1(key));
    if (!value.isValid())
        return fallback;
    std::optional<long long> number;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        number = value.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Only whole numbers pass: 30.0 becomes 30, 30.5 gives the fallback. The bound of 1e15
        // lies far inside the range of long long, which keeps the cast defined.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            number = static_cast<long long>(d);
        break;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        number = parseInteger(value.toString());
        break;
    default:
        break;
    }
    // A stored 3000000000 fits a long long but not an int, and so gives the fallback instead of a
    // wrapped number.
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(*number);
}

// The value is stored before the signal goes out, so a slot that reads the setting back gets the
// new one. The signal is sent even when the value equals the old one.
void PreferencesViewModel::write(const char* key, const QVariant& value) {
    QSettings().setValue(QString::fromLatin1(key), value);
    emit settingChanged(QString::fromLatin1(key));
}

// Each macro use defines a getter and a setter around one key. The getter looks up its fallback in
// the defaults table, so a key misspelt here would still compile and would read as false until
// something is stored under it.
#define TAVRELLO_BOOL_SETTING(getter, setter, key)                                                           \
    bool PreferencesViewModel::getter() const {                                                              \
        return readBool(key, defaultFor(key).toBool());                                                      \
    }                                                                                                        \
    void PreferencesViewModel::setter(bool value) {                                                          \
        write(key, value);                                                                                   \
    }
// Values are stored without clamping; readDouble refuses only what is not a finite number, so
// limits on a setting are up to its users.
#define TAVRELLO_DOUBLE_SETTING(getter, setter, key)                                                         \
    double PreferencesViewModel::getter() const {                                                            \
        return readDouble(key, defaultFor(key).toDouble());                                                  \
    }                                                                                                        \
    void PreferencesViewModel::setter(double value) {                                                        \
        write(key, value);                                                                                   \
    }
// As with the other two macros, the key must be a string literal equal to the table's key, because
// it serves both the lookup and the store.
#define TAVRELLO_INT_SETTING(getter, setter, key)                                                            \
    int PreferencesViewModel::getter() const {                                                               \
        return readInt(key, defaultFor(key).toInt());                                                        \
    }                                                                                                        \
    void PreferencesViewModel::setter(int value) {                                                           \
        write(key, value);                                                                                   \
    }

// Settings whose stored form differs from their C++ type, which are the enums, the export folder
// and the combined colours, have handwritten accessors further down.
TAVRELLO_BOOL_SETTING(useAccentColor, setUseAccentColor, "useAccentColor")
TAVRELLO_DOUBLE_SETTING(accentColorR, setAccentColorR, "accentColorR")
TAVRELLO_DOUBLE_SETTING(accentColorG, setAccentColorG, "accentColorG")
TAVRELLO_DOUBLE_SETTING(accentColorB, setAccentColorB, "accentColorB")
TAVRELLO_DOUBLE_SETTING(accentColorA, setAccentColorA, "accentColorA")
TAVRELLO_BOOL_SETTING(showGrid, setShowGrid, "showGrid")
TAVRELLO_BOOL_SETTING(snapToGrid, setSnapToGrid, "snapToGrid")
TAVRELLO_DOUBLE_SETTING(gridSize, setGridSize, "gridSize")
TAVRELLO_DOUBLE_SETTING(gridColorR, setGridColorR, "gridColorR")
TAVRELLO_DOUBLE_SETTING(gridColorG, setGridColorG, "gridColorG")
TAVRELLO_DOUBLE_SETTING(gridColorB, setGridColorB, "gridColorB")
TAVRELLO_DOUBLE_SETTING(gridColorA, setGridColorA, "gridColorA")
TAVRELLO_DOUBLE_SETTING(canvasBgColorR, setCanvasBgColorR, "canvasBgColorR")
TAVRELLO_DOUBLE_SETTING(canvasBgColorG, setCanvasBgColorG, "canvasBgColorG")
TAVRELLO_DOUBLE_SETTING(canvasBgColorB, setCanvasBgColorB, "canvasBgColorB")
TAVRELLO_DOUBLE_SETTING(canvasBgColorA, setCanvasBgColorA, "canvasBgColorA")
TAVRELLO_INT_SETTING(defaultFrameRate, setDefaultFrameRate, "defaultFrameRate")
TAVRELLO_BOOL_SETTING(includeAlphaChannel, setIncludeAlphaChannel, "includeAlphaChannel")
TAVRELLO_DOUBLE_SETTING(jpegQuality, setJpegQuality, "jpegQuality")
TAVRELLO_BOOL_SETTING(restorePreviousSession, setRestorePreviousSession, "restorePreviousSession")
TAVRELLO_BOOL_SETTING(autoSaveProjects, setAutoSaveProjects, "autoSaveProjects")
TAVRELLO_INT_SETTING(autoSaveInterval, setAutoSaveInterval, "autoSaveInterval")
TAVRELLO_BOOL_SETTING(checkForUpdates, setCheckForUpdates, "checkForUpdates")
TAVRELLO_BOOL_SETTING(enableHardwareAcceleration, setEnableHardwareAcceleration, "enableHardwareAcceleration")
TAVRELLO_DOUBLE_SETTING(timelineCacheSize, setTimelineCacheSize, "timelineCacheSize")
TAVRELLO_BOOL_SETTING(defaultIncludeMicrophone, setDefaultIncludeMicrophone, "defaultIncludeMicrophone")
TAVRELLO_BOOL_SETTING(defaultCountdown, setDefaultCountdown, "defaultCountdown")

#undef TAVRELLO_BOOL_SETTING
#undef TAVRELLO_DOUBLE_SETTING
#undef TAVRELLO_INT_SETTING

AppAppearance PreferencesViewModel::appearance() const {
    // Two guards apply: a value of the wrong kind reads as 0, and a number outside the enum reads
    // as system. The 0 repeats the table's default, so a new default has to be set in both places.
    return appAppearanceFromRaw(readInt("appearance", 0)).value_or(AppAppearance::system);
}

// The enum is stored as its number, which means that renumbering the choices would change the
// meaning of settings already saved.
void PreferencesViewModel::setAppearance(AppAppearance value) {
    write("appearance", static_cast<int>(value));
}

// A stored 2 gives proRes422HQ; a stored 9 or unreadable text gives mp4.
VideoFormat PreferencesViewModel::defaultVideoFormat() const {
    return videoFormatFromRaw(readInt("defaultVideoFormat", 0)).value_or(VideoFormat::mp4);
}

void PreferencesViewModel::setDefaultVideoFormat(VideoFormat value) {
    write("defaultVideoFormat", static_cast<int>(value));
}

PreferenceImageFormat PreferencesViewModel::defaultImageFormat() const {
    return preferenceImageFormatFromRaw(readInt("defaultImageFormat", 0))
        .value_or(PreferenceImageFormat::png);
}

void PreferencesViewModel::setDefaultImageFormat(PreferenceImageFormat value) {
    write("defaultImageFormat", static_cast<int>(value));
}

// The kind is checked because QVariant would turn a stored number into text, and that text would
// then pass for a path.
QString PreferencesViewModel::exportLocation() const {
    const QVariant value = QSettings().value(QStringLiteral("exportLocation"));
    if (!value.isValid() || (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray))
        return QString();
    return value.toString();
}

void PreferencesViewModel::setExportLocation(const QString& value) {
    write("exportLocation", value);
}

// Each component is read with its own fallback, so one damaged component is replaced alone and the
// other three keep their stored values.
Color PreferencesViewModel::accentColor() const {
    return Color::rgba(accentColorR(), accentColorG(), accentColorB(), accentColorA());
}

Color PreferencesViewModel::gridColor() const {
    return Color::rgba(gridColorR(), gridColorG(), gridColorB(), gridColorA());
}

Color PreferencesViewModel::canvasBackgroundColor() const {
    return Color::rgba(canvasBgColorR(), canvasBgColorG(), canvasBgColorB(), canvasBgColorA());
}

// settingChanged is emitted four times, in the order red, green, blue, alpha. A slot that reads
// the whole colour finds it complete only when the alpha key is announced.
void PreferencesViewModel::writeColor(const char* r, const char* g, const char* b, const char* a,
                                      const Color& color) {
    write(r, color.red);
    write(g, color.green);
    write(b, color.blue);
    write(a, color.alpha);
}

// Returns nothing for an invalid colour, such as a cancelled colour dialog gives, so the setters
// below leave the stored colour alone.
std::optional<Color> PreferencesViewModel::colorFromQColor(const QColor& color) {
    if (!color.isValid())
        return std::nullopt;
    // Grey, HSV, HSL and CMYK colours all have an sRGB form; extended RGB keeps values outside 0..1.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return Color::rgba(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

void PreferencesViewModel::setAccentColor(const Color& color) {
    writeColor("accentColorR", "accentColorG", "accentColorB", "accentColorA", color);
}

// Converts, then hands over to the Color overload, so both overloads store by the same route. The
// grid and canvas setters are built the same way.
void PreferencesViewModel::setAccentColor(const QColor& color) {
    if (const auto c = colorFromQColor(color))
        setAccentColor(*c);
}

void PreferencesViewModel::setGridColor(const Color& color) {
    writeColor("gridColorR", "gridColorG", "gridColorB", "gridColorA", color);
}

void PreferencesViewModel::setGridColor(const QColor& color) {
    if (const auto c = colorFromQColor(color))
        setGridColor(*c);
}

void PreferencesViewModel::setCanvasBackgroundColor(const Color& color) {
    writeColor("canvasBgColorR", "canvasBgColorG", "canvasBgColorB", "canvasBgColorA", color);
}

void PreferencesViewModel::setCanvasBackgroundColor(const QColor& color) {
    if (const auto c = colorFromQColor(color))
        setCanvasBackgroundColor(*c);
}

// Gathers ten settings into one value. The fields are read one after another from the store, and
// snapToGrid is not among them.
CanvasPreferences PreferencesViewModel::canvasPreferences() const {
    CanvasPreferences p;
    p.showGrid = showGrid();
    p.gridSize = gridSize();
    p.gridColorR = gridColorR();
    p.gridColorG = gridColorG();
    p.gridColorB = gridColorB();
    p.gridColorA = gridColorA();
    p.canvasBgColorR = canvasBgColorR();
    p.canvasBgColorG = canvasBgColorG();
    p.canvasBgColorB = canvasBgColorB();
    p.canvasBgColorA = canvasBgColorA();
    return p;
}

// Stores each field through the ordinary setters, so listeners hear of the change as if the user
// had made it: ten signals, two for the grid switch and size and four for each colour.
void PreferencesViewModel::setCanvasPreferences(const CanvasPreferences& p) {
    setShowGrid(p.showGrid);
    setGridSize(p.gridSize);
    setGridColor(Color::rgba(p.gridColorR, p.gridColorG, p.gridColorB, p.gridColorA));
    setCanvasBackgroundColor(
        Color::rgba(p.canvasBgColorR, p.canvasBgColorG, p.canvasBgColorB, p.canvasBgColorA));
}

void PreferencesViewModel::setFolderChooser(FolderChooser chooser) {
    folderChooser_ = std::move(chooser);
}

// Without an installed chooser the call does nothing.
void PreferencesViewModel::chooseExportLocation() {
    if (!folderChooser_)
        return;
    const std::optional<QString> chosen = folderChooser_();
    if (!chosen || chosen->isEmpty())
        return;
    // Cleaning works on the text alone and does not look at the disk: "/home/me/out/../movies/" is
    // stored as "/home/me/movies".
    setExportLocation(QDir::cleanPath(*chosen));
}

QString PreferencesViewModel::privacySettingsHint() {
    return tr("This desktop has no privacy settings page for recording. If the camera or microphone "
              "cannot be opened, check that your user account may use the device (for example, "
              "membership of the \"video\" and \"audio\" groups) and that no other application holds it.");
}

} // namespace tavrello
