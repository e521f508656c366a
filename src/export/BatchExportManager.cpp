/*
 * Runs a list of export jobs strictly one after another, each with its own AssetVideoExporter on a
 * thread-pool thread. startBatchExport stores the batch and calls processNextExport, which
 * launches the job at the current index; when the job ends, record keeps its result, advances the
 * index and calls processNextExport again, until finishBatchExport hands all results to the
 * completion. The running exporter and a job serial tie each incoming result to the job that is
 * expected. A failed job is recorded like a successful one and does not end the batch.
 */
#include "BatchExportManager.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QtConcurrentRun>

namespace tavrello {

namespace {

// "clip.mp4" → "clip 2.mp4", "clip 3.mp4", … until the name is free within the batch.
QUrl uniqueOutput(const QUrl& url, QSet<QString>& taken) {
    // Only names taken by earlier jobs count, not files on disk. With clip.mp4, clip.mp4 and clip
    // 2.mp4, the second job becomes clip 2.mp4 and the third, finding that taken, clip 2 2.mp4.
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !taken.contains(path)) {
        taken.insert(path);
        return url;
    }
    // The number goes before the first dot, because baseName stops there and completeSuffix holds
    // the rest: a.b.mp4 becomes a 2.b.mp4.
    const QFileInfo info(path);
    const QString suffix =
        info.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + info.completeSuffix();
    for (int n = 2;; ++n) {
        const QString candidate =
            info.dir().filePath(QStringLiteral("%1 %2%3").arg(info.baseName()).arg(n).arg(suffix));
        if (!taken.contains(candidate)) {
            taken.insert(candidate);
            return QUrl::fromLocalFile(candidate);
        }
    }
}

QString exportProfileCaseName(ExportFormat::ProResProfile profile) {
    switch (profile) {
    case ExportFormat::ProResProfile::proxy:
        return QStringLiteral("proxy");
    case ExportFormat::ProResProfile::lt:
        return QStringLiteral("lt");
    case ExportFormat::ProResProfile::standard:
        return QStringLiteral("standard");
    case ExportFormat::ProResProfile::hq:
        return QStringLiteral("hq");
    case ExportFormat::ProResProfile::fourFourFourFour:
        return QStringLiteral("fourFourFourFour");
    case ExportFormat::ProResProfile::fourFourFourFourXQ:
        return QStringLiteral("fourFourFourFourXQ");
    }
    return {};
}

} // namespace

BatchExportManager::BatchExportManager(QObject* parent) : QObject(parent) {}

BatchExportManager::~BatchExportManager() {
    // A job still running finishes on its own; its result is recorded nowhere.
    if (running_)
        running_->cancel();
}

// The profile and image format are dereferenced unchecked, so a format of either kind must carry
// its value.
QString BatchExportManager::exportDisplayName(const VideoExporter::ExportConfiguration& configuration) {
    const ExportFormat& format = configuration.format;
    switch (format.kind()) {
    case ExportFormat::Case::videoProRes:
        return QStringLiteral("ProRes ") + exportProfileCaseName(*format.proResProfile());
    case ExportFormat::Case::imageSequence:
        return rawValue(*format.imageFormat()).toUpper() + QStringLiteral(" Image Sequence");
    case ExportFormat::Case::gif:
        return QStringLiteral("Animated GIF");
    case ExportFormat::Case::projectFile:
        return QStringLiteral("Project File");
    case ExportFormat::Case::batchExport:
        return QStringLiteral("Batch Export");
    case ExportFormat::Case::video:
        // The plain video case can still carry a ProRes profile, which makes the exporter write a
        // QuickTime movie, so the label has to depend on it.
        if (!configuration.proResProfile)
            return QStringLiteral("H.264 MP4 Video");
        return QStringLiteral("ProRes %1 (Legacy Video Case)")
            .arg(VideoExporter::caseName(*configuration.proResProfile));
    }
    return {};
}

bool BatchExportManager::startBatchExport(std::vector<VideoExporter::ExportConfiguration> configurations,
                                          QString assetPath, Completion completion) {
    // A refused start returns false and never calls the completion; an empty list counts as done
    // and calls it at once, before returning.
    if (isExporting_)
        return false;
    if (configurations.empty()) {
        if (completion)
            completion({});
        return true;
    }
    QSet<QString> taken;
    for (VideoExporter::ExportConfiguration& job : configurations)
        job.outputURL = uniqueOutput(job.outputURL, taken);
    configurations_ = std::move(configurations);
    asset_ = std::move(assetPath);
    completionHandler_ = std::move(completion);
    exportResults_.clear();
    setCurrentExportIndex(0);
    setTotalExportCount(int(configurations_.size()));
    // Must come before processNextExport, which would otherwise finish the batch without running a
    // job.
    setExporting(true);
    processNextExport();
    return true;
}

// The running job is not cancelled. When it ends, its result is still recorded, then
// processNextExport sees the cleared flag and completes with the results so far.
void BatchExportManager::stopExport() {
    setExporting(false);
}

void BatchExportManager::processNextExport() {
    // One exit serves the end of the list, a stop and a missing asset. With three jobs the indices
    // 0, 1 and 2 run, and 3 finishes.
    if (!(isExporting_ && currentExportIndex_ < int(configurations_.size()) && asset_)) {
        finishBatchExport();
        return;
    }
    // A copy, since configurations_ may be cleared or grow while the worker is using the job.
    const VideoExporter::ExportConfiguration job = configurations_[size_t(currentExportIndex_)];
    setCurrentExportName(exportDisplayName(job));
    auto exporter = std::make_shared<AssetVideoExporter>(*asset_);
    exporter->setProjectFile(projectFile_);
    // Shared with the worker's lambda, so the exporter outlives this manager if that is destroyed
    // mid-job.
    running_ = exporter;
    const int serial = ++jobSerial_;
    // The callbacks arrive on the UI thread, possibly after the manager is gone; the QPointer is
    // then null and they do nothing.
    QPointer<BatchExportManager> self(this);
    const auto progress = [self](float value) {
        if (self)
            self->setProgress(value);
    };
    const auto completion = [self, serial, job](const AssetVideoExporter::Result& result) {
        if (self)
            self->record(serial, job, result);
    };
    (void)QtConcurrent::run(
        [exporter, job, progress, completion] { exporter->exportWith(job, progress, completion); });
}

void BatchExportManager::record(int serial, const VideoExporter::ExportConfiguration& configuration,
                                const AssetVideoExporter::Result& result) {
    // Each job is recorded once, and only the job that is running.
    if (serial != jobSerial_ || !running_)
        return;
    // Cleared before the next job starts, because processNextExport puts the new exporter here.
    running_.reset();
    ExportResult entry{configuration,
                       result.url ? ExportResult::ExportStatus::success : ExportResult::ExportStatus::failure,
                       result.url, result.error};
    exportResults_.push_back(std::move(entry));
    setCurrentExportIndex(currentExportIndex_ + 1);
    setProgress(0.0f);
    processNextExport();
}

void BatchExportManager::finishBatchExport() {
    setExporting(false);
    // Handler and results move to locals and the members are cleared first, so the completion can
    // start a new batch without disturbing the results it is reading.
    Completion completion = std::move(completionHandler_);
    std::vector<ExportResult> results = std::move(exportResults_);
    exportResults_.clear();
    configurations_.clear();
    asset_.reset();
    completionHandler_ = nullptr;
    if (completion)
        completion(results);
}

void BatchExportManager::reset() {
    configurations_.clear();
    setTotalExportCount(0);
    setCurrentExportIndex(0);
    setProgress(0.0f);
    setExporting(false);
}

void BatchExportManager::addExport(const ExportFormat& format,
                                   VideoExporter::ExportConfiguration configuration) {
    // The separate format argument wins over the one inside the configuration.
    configuration.format = format;
    configurations_.push_back(std::move(configuration));
    setTotalExportCount(int(configurations_.size()));
}

bool BatchExportManager::startQueuedExports(Completion completion) {
    // finishBatchExport clears both the asset and the queue, so each must be set again before
    // another queued run.
    if (!asset_ || configurations_.empty()) {
        if (completion)
            completion({});
        return true;
    }
    // Both arguments are copied into by-value parameters, so startBatchExport can move them back
    // into the same members.
    return startBatchExport(configurations_, *asset_, std::move(completion));
}

// Like the setters below, stores the value before emitting, so a slot that reads the manager sees
// the new state; the signal is sent even if nothing changed.
void BatchExportManager::setProgress(float value) {
    progress_ = value;
    emit progressChanged(value);
}

void BatchExportManager::setCurrentExportIndex(int value) {
    currentExportIndex_ = value;
    emit currentExportIndexChanged(value);
}

void BatchExportManager::setTotalExportCount(int value) {
    totalExportCount_ = value;
    emit totalExportCountChanged(value);
}

void BatchExportManager::setCurrentExportName(const QString& value) {
    currentExportName_ = value;
    emit currentExportNameChanged(value);
}

void BatchExportManager::setExporting(bool value) {
    isExporting_ = value;
    emit isExportingChanged(value);
}

} // namespace tavrello
