#pragma once

#include "animation/Color.h"
#include "document/AppStateManager.h"
#include "document/CanvasPreferencesStore.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace tavrello {

// The default movie format of the export preferences.
enum class VideoFormat { mp4 = 0, proRes422 = 1, proRes422HQ = 2, proRes4444 = 3 };
// The default still-image format of the export preferences.
enum class PreferenceImageFormat { png = 0, jpeg = 1, tiff = 2 };

std::optional<AppAppearance> appAppearanceFromRaw(int raw);
std::optional<VideoFormat> videoFormatFromRaw(int raw);
std::optional<PreferenceImageFormat> preferenceImageFormatFromRaw(int raw);

// The user's settings. Every setting lives in the standard QSettings under a key equal to its
// name and is read from there each time, so a value written elsewhere (the application state
// writes "appearance", a loaded project writes the canvas settings) is always seen. A stored
// value of the wrong kind, or a number that names no choice, reads as the setting's default.
// Creating the model stores nothing.
class PreferencesViewModel : public QObject, public CanvasPreferencesStore {
    Q_OBJECT
public:
    explicit PreferencesViewModel(QObject* parent = nullptr);

    // Keys, in declaration order.
    static const QStringList& keys();
    // The default of a key, as the typed accessors return it (an invalid QVariant for unknown keys).
    static QVariant defaultValue(const QString& key);

    AppAppearance appearance() const;
    void setAppearance(AppAppearance value);
    bool useAccentColor() const;
    void setUseAccentColor(bool value);
    double accentColorR() const;
    void setAccentColorR(double value);
    double accentColorG() const;
    void setAccentColorG(double value);
    double accentColorB() const;
    void setAccentColorB(double value);
    double accentColorA() const;
    void setAccentColorA(double value);
    bool showGrid() const;
    void setShowGrid(bool value);
    bool snapToGrid() const;
    void setSnapToGrid(bool value);
    double gridSize() const;
    void setGridSize(double value);
    double gridColorR() const;
    void setGridColorR(double value);
    double gridColorG() const;
    void setGridColorG(double value);
    double gridColorB() const;
    void setGridColorB(double value);
    double gridColorA() const;
    void setGridColorA(double value);
    double canvasBgColorR() const;
    void setCanvasBgColorR(double value);
    double canvasBgColorG() const;
    void setCanvasBgColorG(double value);
    double canvasBgColorB() const;
    void setCanvasBgColorB(double value);
    double canvasBgColorA() const;
    void setCanvasBgColorA(double value);
    VideoFormat defaultVideoFormat() const;
    void setDefaultVideoFormat(VideoFormat value);
    int defaultFrameRate() const;
    void setDefaultFrameRate(int value);
    bool includeAlphaChannel() const;
    void setIncludeAlphaChannel(bool value);
    QString exportLocation() const;
    void setExportLocation(const QString& value);
    PreferenceImageFormat defaultImageFormat() const;
    void setDefaultImageFormat(PreferenceImageFormat value);
    double jpegQuality() const;
    void setJpegQuality(double value);
    bool restorePreviousSession() const;
    void setRestorePreviousSession(bool value);
    bool autoSaveProjects() const;
    void setAutoSaveProjects(bool value);
    int autoSaveInterval() const;
    void setAutoSaveInterval(int value);
    bool checkForUpdates() const;
    void setCheckForUpdates(bool value);
    bool enableHardwareAcceleration() const;
    void setEnableHardwareAcceleration(bool value);
    double timelineCacheSize() const;
    void setTimelineCacheSize(double value);
    bool defaultIncludeMicrophone() const;
    void setDefaultIncludeMicrophone(bool value);
    bool defaultCountdown() const;
    void setDefaultCountdown(bool value);

    // Colours assembled from their four stored components, in sRGB, unclamped.
    Color accentColor() const;
    Color gridColor() const;
    Color canvasBackgroundColor() const;
    // Writing a colour stores its sRGB red, green, blue and alpha. Any colour model is converted
    // to sRGB first (a grey or HSV colour from a picker is stored as its RGBA components); an
    // invalid colour stores nothing.
    void setAccentColor(const Color& color);
    void setAccentColor(const QColor& color);
    void setGridColor(const Color& color);
    void setGridColor(const QColor& color);
    void setCanvasBackgroundColor(const Color& color);
    void setCanvasBackgroundColor(const QColor& color);

    // How "Browse..." asks for a folder: returns the chosen folder's path, or nothing when the user
    // cancels. The application installs a file dialog; tests install their own answer.
    using FolderChooser = std::function<std::optional<QString>()>;
    void setFolderChooser(FolderChooser chooser);
    // Asks for a folder and stores its path (cleaned, no trailing slash) in "exportLocation".
    // A cancelled or empty choice changes nothing.
    void chooseExportLocation();

    // The grid and canvas-background settings that project files carry.
    CanvasPreferences canvasPreferences() const override;
    void setCanvasPreferences(const CanvasPreferences& preferences) override;

    // The desktop has no privacy pane for camera, microphone and screen access; the recording
    // preferences show this hint instead of opening one.
    static QString privacySettingsHint();

signals:
    // Emitted after any setting was written through this model, with the setting's key.
    void settingChanged(const QString& key);

private:
    bool readBool(const char* key, bool fallback) const;
    double readDouble(const char* key, double fallback) const;
    int readInt(const char* key, int fallback) const;
    void write(const char* key, const QVariant& value);
    void writeColor(const char* r, const char* g, const char* b, const char* a, const Color& color);
    static std::optional<Color> colorFromQColor(const QColor& color);

    FolderChooser folderChooser_;
};

} // namespace tavrello
