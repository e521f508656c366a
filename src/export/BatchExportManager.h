#pragma once

#include "AssetVideoExporter.h"
#include "document/ExportFormat.h"
#include "document/VideoExporter.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

// Runs a list of asset export jobs one after another on one source movie and collects one
// result per job. UI thread only; each job's work runs on a worker thread.
class BatchExportManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(float progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int currentExportIndex READ currentExportIndex NOTIFY currentExportIndexChanged)
    Q_PROPERTY(int totalExportCount READ totalExportCount NOTIFY totalExportCountChanged)
    Q_PROPERTY(QString currentExportName READ currentExportName NOTIFY currentExportNameChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)

public:
    struct ExportResult {
        enum class ExportStatus { success, failure, skipped };
        VideoExporter::ExportConfiguration configuration;
        ExportStatus status = ExportStatus::success;
        std::optional<QUrl> outputURL;
        std::optional<VideoExporter::ExportError> error;
    };
    using Completion = std::function<void(const std::vector<ExportResult>&)>;

    explicit BatchExportManager(QObject* parent = nullptr);
    ~BatchExportManager() override;

    float progress() const { return progress_; }
    int currentExportIndex() const { return currentExportIndex_; }
    int totalExportCount() const { return totalExportCount_; }
    QString currentExportName() const { return currentExportName_; }
    bool isExporting() const { return isExporting_; }

    // Starts the jobs on the source movie. An empty list completes at once with no results.
    // Refused (false, nothing changes, completion not called) while a batch runs. Jobs that
    // name an output file an earlier job of the batch writes get a numbered name of their own
    // ("clip 2.mp4"), so no job overwrites another's result.
    bool startBatchExport(std::vector<VideoExporter::ExportConfiguration> configurations, QString assetPath,
                          Completion completion);
    // The running job finishes; no further job starts.
    void stopExport();
    void processNextExport();
    void finishBatchExport();
    // Empties the queue and the counters; the running job's result is still recorded.
    void reset();
    void setAsset(QString assetPath) { asset_ = std::move(assetPath); }
    // The saved project file that project-file jobs copy; none makes them fail.
    void setProjectFile(std::optional<QString> path) { projectFile_ = std::move(path); }
    void addExport(const ExportFormat& format, VideoExporter::ExportConfiguration configuration);
    const std::vector<VideoExporter::ExportConfiguration>& queuedConfigurations() const {
        return configurations_;
    }
    bool startQueuedExports(Completion completion);

    // "H.264 MP4 Video", "ProRes hq", "PNG Image Sequence", …
    static QString exportDisplayName(const VideoExporter::ExportConfiguration& configuration);

signals:
    void progressChanged(float progress);
    void currentExportIndexChanged(int index);
    void totalExportCountChanged(int count);
    void currentExportNameChanged(const QString& name);
    void isExportingChanged(bool exporting);

private:
    void setProgress(float value);
    void setCurrentExportIndex(int value);
    void setTotalExportCount(int value);
    void setCurrentExportName(const QString& value);
    void setExporting(bool value);
    void record(int job, const VideoExporter::ExportConfiguration& configuration,
                const AssetVideoExporter::Result& result);

    float progress_ = 0.0f;
    int currentExportIndex_ = 0;
    int totalExportCount_ = 0;
    QString currentExportName_;
    bool isExporting_ = false;
    std::vector<VideoExporter::ExportConfiguration> configurations_;
    std::optional<QString> asset_;
    std::optional<QString> projectFile_;
    std::vector<ExportResult> exportResults_;
    Completion completionHandler_;
    std::shared_ptr<AssetVideoExporter> running_;
    int jobSerial_ = 0;
};

} // namespace tavrello
