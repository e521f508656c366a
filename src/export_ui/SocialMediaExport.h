#pragma once

#include "ExportDesktopServices.h"
#include "ExportProgressView.h"
#include "export/SocialMediaPlatform.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace tavrello {

// "export_instagram_square.mp4" for the prefix "export".
QString socialMediaFileName(const QString& prefix, SocialMediaPlatform platform, AspectRatio ratio);
// The path of name in folder, or "name 2.ext", "name 3.ext", … when a file of that name
// exists already: an earlier export is never silently replaced.
QString unusedPath(const QString& folder, const QString& name);

// The platform and aspect-ratio choice with the platform's recommendations, shared by the
// social-media sheet and form.
class SocialMediaPicker : public QWidget {
    Q_OBJECT
public:
    explicit SocialMediaPicker(bool accessibility, QWidget* parent = nullptr);
    SocialMediaPlatform platform() const { return platform_; }
    AspectRatio aspectRatio() const { return ratio_; }
    void setPlatform(SocialMediaPlatform platform);
    void setAspectRatio(AspectRatio ratio);

private:
    void refresh();

    SocialMediaPlatform platform_ = SocialMediaPlatform::instagram;
    AspectRatio ratio_ = AspectRatio::square;
    QComboBox* platforms_ = nullptr;
    QComboBox* ratios_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* resolution_ = nullptr;
    QLabel* frameRate_ = nullptr;
    QLabel* bitrate_ = nullptr;
};

// The social-media export sheet: choose a platform, then the export of the asset runs in
// the progress sheet, into the Documents folder.
class ExportOptionsSheet : public QWidget {
    Q_OBJECT
public:
    ExportOptionsSheet(QString assetPath, QString projectName, std::function<void()> onClose,
                       ExportDesktopServices& services, QWidget* parent = nullptr);

    SocialMediaPicker* picker() const { return picker_; }
    const std::optional<VideoExporter::ExportConfiguration>& exportConfig() const { return exportConfig_; }
    ExportProgressView* progressView() const { return progress_; }
    void startExport();
    // The export step: the progress view running request, or, without one, the message
    // "Invalid export configuration" in its place.
    void showExportingStep(std::optional<VideoExporter::ExportConfiguration> request);

    // The engine of a social-media export: the asset re-encoded with the job's size, rate
    // and bit rate.
    static ExportProgressView::EngineFactory assetEngine(VideoExporter::ExportConfiguration job);

private:
    QString assetPath_;
    std::function<void()> onClose_;
    ExportDesktopServices& services_;
    std::optional<VideoExporter::ExportConfiguration> exportConfig_;
    SocialMediaPicker* picker_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QStackedWidget* steps_ = nullptr;
    ExportProgressView* progress_ = nullptr;
};

// The single-page social-media form: builds the request and hands it to its presenter,
// which reports the export's progress and end back to it.
class SocialMediaExportView : public QWidget {
    Q_OBJECT
public:
    using OnExport = std::function<void(const VideoExporter::ExportConfiguration&)>;
    SocialMediaExportView(QString projectName, OnExport onExport, ExportDesktopServices& services,
                          QWidget* parent = nullptr);

    SocialMediaPicker* picker() const { return picker_; }
    bool isExporting() const { return isExporting_; }
    float exportProgress() const { return exportProgress_; }
    void startExport();
    // The presenter's reports of the running export.
    void setExportProgress(float progress);
    void finishExport();

private:
    void refresh();

    QString projectName_;
    OnExport onExport_;
    ExportDesktopServices& services_;
    bool isExporting_ = false;
    float exportProgress_ = 0.0f;
    SocialMediaPicker* picker_ = nullptr;
    QPushButton* export_ = nullptr;
    QWidget* progressBlock_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* caption_ = nullptr;
};

} // namespace tavrello
