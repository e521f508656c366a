/*
 * Runs one export from a snapshot of the design taken at construction, so later edits to the
 * canvas do not reach it. The format decides the route: image sequences and videos are exported,
 * and the other kinds are refused with an error. An image sequence first has its settings and
 * folder checked, then the folder recovered, confirmed, created and probed, and only then are
 * frames written. The frame writer asks for elements through a callback that evaluates the
 * snapshot's tracks at each frame time. If a step fails after folders were created, they are
 * removed again.
 */
#include "ExportCoordinator.h"

#include "ExportFolders.h"
#include "ExportLeftovers.h"
#include "animation/AnimationController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrello {

// Codes used here: 1 project file, 2 unsupported format, 3 GIF, 4 overwriting declined, 5 output
// folder cannot be prepared or opened, 6 protected folder. A stop through the cancel flag is
// reported as exportCancelledError instead, so that callers can tell it from the rest.
AppError coordinatorError(int code, const QString& message) {
    return AppError{QStringLiteral("ExportCoordinator"), code, message};
}

namespace {

Q_LOGGING_CATEGORY(lcCoordinator, "com.app.Tavrello.ExportCoordinator", QtInfoMsg)

std::optional<std::int64_t> truncatedProduct(double frameRate, double duration) {
    // The limit of 9.2e18 lies just under the largest 64-bit integer, about 9.22e18.
    const double product = frameRate * duration;
    // Out of range or not a number: no count rather than an undefined conversion.
    if (!std::isfinite(product) || std::abs(product) >= 9.2e18)
        return std::nullopt;
    // The fraction is dropped, not rounded: 29.97 frames a second for 2 seconds is 59.94, which
    // counts as 59 frames. A negative product stays negative, so callers have to check the range.
    return static_cast<std::int64_t>(product);
}

// Whether a folder is the home folder or the root, which never hold an image sequence.
bool isProtectedFolder(const QString& path) {
    // The canonical path resolves symbolic links, so a link that leads to the home folder is
    // caught too. It is empty for a path that does not exist, and a folder still to be created
    // therefore passes.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    return canonical == QLatin1String("/") || canonical == QFileInfo(QDir::homePath()).canonicalFilePath();
}

} // namespace

ExportCoordinator::ExportConfiguration ExportCoordinator::ExportConfiguration::fromProject(
    const Project& project, ExportFormat format, int width, int height, float frameRate, QUrl outputURL,
    std::optional<VideoExporter::ProResProfile> proResProfile, bool includeAudio, QString baseFilename,
    std::optional<double> imageQuality) {
    ExportConfiguration c;
    c.format = format;
    c.width = width;
    c.height = height;
    c.frameRate = frameRate;
    c.duration = project.timelineLength;
    // Left empty so that the count follows from the timeline length and the frame rate. A caller
    // that sets it afterwards overrides that in effectiveFrameCount.
    c.numberOfFrames = std::nullopt;
    c.outputURL = std::move(outputURL);
    c.proResProfile = proResProfile;
    c.includeAudio = includeAudio;
    c.baseFilename = std::move(baseFilename);
    c.imageQuality = imageQuality;
    return c;
}

std::optional<std::int64_t> ExportCoordinator::ExportConfiguration::effectiveFrameCount() const {
    // An explicit count wins over the duration, the reverse of durationFrameCount. With 10 frames
    // set, 2 seconds and 24 frames a second, this gives 10 and the other gives 48.
    if (numberOfFrames)
        return numberOfFrames;
    if (duration)
        return truncatedProduct(frameRate, *duration);
    return std::nullopt;
}

std::optional<std::int64_t> ExportCoordinator::ExportConfiguration::durationFrameCount() const {
    // A duration that is set but gives no usable product ends in no count; numberOfFrames is
    // consulted only when there is no duration.
    if (duration)
        return truncatedProduct(frameRate, *duration);
    return numberOfFrames;
}

QString ExportCoordinator::ExportConfiguration::identity() const {
    // Frame rate, duration, quality and base filename are left out, so two configurations that
    // differ only in those share one identity.
    return QStringLiteral("%1-%2x%3-%4")
        .arg(format.description())
        .arg(width)
        .arg(height)
        .arg(outputURL.path());
}

// Even without a design a snapshot is made, because the accessors dereference snapshot_ without
// checking it.
ExportCoordinator::ExportCoordinator(QString assetPath)
    : assetPath_(std::move(assetPath)), snapshot_(std::make_shared<Snapshot>()) {}

ExportCoordinator::ExportCoordinator(QString assetPath, const AnimationController* animationController,
                                     std::vector<CanvasElement> canvasElements, QSizeF canvasSize,
                                     std::vector<AudioLayer> audioLayers)
    : assetPath_(std::move(assetPath)), snapshot_(std::make_shared<Snapshot>()), canvasSize_(canvasSize),
      audioLayers_(std::move(audioLayers)) {
    // The order matters: the elements and the cloned tracks must be in the snapshot before they
    // are resolved, since resolved points at tracks the snapshot owns. Keeping all three in one
    // object gives them one lifetime. The controller itself is read here and not kept.
    snapshot_->elements = std::move(canvasElements);
    if (animationController) {
        snapshot_->hasController = true;
        snapshot_->animationDuration = animationController->duration();
        snapshot_->tracks = snapshotTracks(*animationController);
        snapshot_->resolved = ResolvedTracks(snapshot_->elements, snapshot_->tracks);
    }
}

bool ExportCoordinator::hasAnimationData() const {
    // Asks for a controller and at least one element, not for keyframes: a design with no tracks
    // at all still counts.
    return snapshot_->hasController && !snapshot_->elements.empty();
}

bool ExportCoordinator::drawsDesign() const {
    // The second part covers an empty design: with a controller and no asset path it is still
    // drawn as a design, whereas an asset path with no elements gives false.
    return hasAnimationData() || (snapshot_->hasController && assetPath_.isEmpty());
}

const std::vector<CanvasElement>& ExportCoordinator::canvasElements() const {
    return snapshot_->elements;
}

double ExportCoordinator::animationDuration() const {
    return snapshot_->animationDuration;
}

FrameExporter::ElementsAtTime ExportCoordinator::getElements() const {
    // The callback holds the snapshot weakly, so keeping a copy of it does not prolong the
    // snapshot's life. A call made after the snapshot is gone returns an empty list.
    std::weak_ptr<Snapshot> weak = snapshot_;
    return
        [weak](const MediaTime& time) -> std::vector<CanvasElement> {
            qCDebug(lcCoordinator).noquote()
                << QStringLiteral("Getting elements for frame at time %1").arg(time.seconds(), 0, 'f', 6);
            // The strong reference lasts until the call returns, so the snapshot cannot vanish
            // while its tracks are being evaluated.
            const std::shared_ptr<Snapshot> snapshot = weak.lock();
            if (!snapshot) {
                qCWarning(lcCoordinator) << "ExportCoordinator instance is nil, cannot get elements at time.";
                return {};
            }
            if (!snapshot->hasController) {
                qCWarning(lcCoordinator)
                    << "AnimationController is nil in ExportCoordinator. Cannot apply animations. "
                       "Returning current elements.";
                return snapshot->elements;
            }
            if (snapshot->elements.empty()) {
                qCInfo(lcCoordinator) << "CanvasElements is empty in ExportCoordinator. Returning empty.";
                return {};
            }
            // Each call works on a fresh copy in the stored order, which is what the indices in
            // resolved refer to. The stored elements stay untouched, but evaluation writes the
            // tracks' caches, so calls must not overlap.
            std::vector<CanvasElement> elements = snapshot->elements;
            snapshot->resolved.applyAt(elements, time.seconds());
            return elements;
        };
}

VideoExporter::ExportConfiguration
ExportCoordinator::makeVideoExporterConfiguration(const ExportConfiguration& configuration) const {
    VideoExporter::ExportConfiguration job;
    job.format = configuration.format;
    job.width = configuration.width;
    job.height = configuration.height;
    job.frameRate = configuration.frameRate;
    // The count is settled here, from the explicit number or the duration, and the duration itself
    // is not handed on. It stays empty when neither gives a number.
    job.numberOfFrames = configuration.effectiveFrameCount();
    job.bitrate = std::nullopt;
    job.proResProfile = configuration.proResProfile;
    job.includeAudio = configuration.includeAudio;
    job.outputURL = configuration.outputURL;
    job.baseFilename = configuration.baseFilename;
    job.imageQuality = configuration.imageQuality;
    job.additionalSettings = std::nullopt;
    return job;
}

ExportResult<QUrl> ExportCoordinator::exportMedia(const ExportConfiguration& configuration,
                                                  const ProgressCallback& progress,
                                                  const std::atomic<bool>* cancel) {
    qCInfo(lcCoordinator).noquote()
        << QStringLiteral("Starting export with format: %1").arg(configuration.format.description());
    // Both lists describe the latest call only. They are emptied before the format is looked at,
    // so a refused export does not leave the previous one's results behind.
    unreadableMedia_.clear();
    replacedFrames_.clear();
    switch (configuration.format.kind()) {
    case ExportFormat::Case::imageSequence:
        // The dereference relies on imageFormat() holding a value whenever the kind is
        // imageSequence.
        return exportImageSequence(configuration, *configuration.format.imageFormat(), progress, cancel);
    case ExportFormat::Case::projectFile:
        qCInfo(lcCoordinator) << "Project file export not yet implemented.";
        return coordinatorError(1, QStringLiteral("Project file export is not yet implemented."));
    case ExportFormat::Case::video:
    case ExportFormat::Case::videoProRes:
        // The profile a videoProRes format carries is not used: the codec comes from the
        // configuration's proResProfile.
        return exportVideo(configuration, progress, cancel);
    case ExportFormat::Case::gif:
        // The engine has no GIF encoder: the request is refused before any frame is drawn or
        // any file or folder is made, rather than after frames nobody could use were written.
        qCInfo(lcCoordinator) << "Exporting GIF animation";
        qCWarning(lcCoordinator)
            << "GIF export refused before any frame was written: there is no GIF encoder";
        return coordinatorError(3, QStringLiteral("GIF export not fully implemented"));
    case ExportFormat::Case::batchExport:
        // Leaves the switch for the unsupported-format error below.
        break;
    }
    qCWarning(lcCoordinator).noquote()
        << QStringLiteral("Unsupported export format: %1").arg(configuration.format.description());
    return coordinatorError(2, QStringLiteral("Unsupported export format encountered."));
}

ExportResult<QUrl> ExportCoordinator::exportImageSequence(const ExportConfiguration& configuration,
                                                          ImageFormat imageFormat,
                                                          const ProgressCallback& progress,
                                                          const std::atomic<bool>* cancel) {
    qCInfo(lcCoordinator).noquote()
        << QStringLiteral("Exporting image sequence in %1 format").arg(rawValue(imageFormat));
    const QUrl& outputURL = configuration.outputURL;
    // A URL that is not local becomes an empty path, which is refused further down. cleanPath also
    // drops a trailing slash: without that, the parent of "/a/frames/" would come out as
    // "/a/frames" instead of "/a".
    const QString output = outputURL.isLocalFile() ? QDir::cleanPath(outputURL.toLocalFile()) : QString();
    const QString parent = QFileInfo(output).path();
    qCDebug(lcCoordinator).noquote()
        << QStringLiteral("[DEBUG] ExportCoordinator: outputURL passed to export: %1").arg(output);
    qCDebug(lcCoordinator).noquote()
        << QStringLiteral("[DEBUG] ExportCoordinator: parentDirectory for security scope: %1").arg(parent);
    // The parent is checked for the log alone. A missing one does not end the export, as the
    // folders are created later.
    if (QFileInfo(parent).isDir())
        qCDebug(lcCoordinator).noquote()
            << QStringLiteral("Successfully accessed parent directory: %1").arg(parent);
    else
        qCWarning(lcCoordinator).noquote()
            << QStringLiteral("Failed to access parent directory with security-scoped resources: %1")
                   .arg(parent);

    // Everything that can be refused is refused before the disk is touched.
    if (auto error = FrameExporter::validateFrameRate(configuration.frameRate))
        return *error;
    // Shared by the three ways the folder can prove unusable: it is not local, it cannot be
    // created, or it fails the write probe. The log tells them apart.
    const AppError prepareFailed = coordinatorError(
        5, QStringLiteral("Failed to create output directory. Please check permissions and try again."));
    if (output.isEmpty()) {
        qCWarning(lcCoordinator).noquote()
            << QStringLiteral("Failed to create or access output directory: %1 is not a local folder")
                   .arg(outputURL.toString());
        return prepareFailed;
    }
    if (isProtectedFolder(output)) {
        qCWarning(lcCoordinator).noquote()
            << QStringLiteral("Refusing to write an image sequence into %1").arg(output);
        return coordinatorError(
            6, QStringLiteral("The folder \"%1\" cannot hold an image sequence: choose or create "
                              "a folder of its own for the frames.")
                   .arg(output));
    }
    // The last point at which a cancel leaves the disk wholly untouched. A null cancel pointer
    // means the export cannot be stopped this way.
    if (cancel && cancel->load())
        return exportCancelledError();

    // An export that died in this folder may have left its hidden frames, or a swap cut short:
    // the folder is put right before anything else happens, unless another export is running
    // here. The folder stays locked (shared) meanwhile.
    std::optional<FolderExportLock> folderLock;
    // Only an existing folder can be locked at this point; a new one gets its lock after it has
    // been created. The lock is a local of the whole function, so it lasts through the writing of
    // the frames. Recovery comes before the overwrite question, so a folder is put right even if
    // the user then declines.
    if (QFileInfo(output).isDir()) {
        folderLock.emplace(output);
        if (folderLock->tryExclusive()) {
            for (const QString& line : recoverInterruptedSequence(output))
                qCInfo(lcCoordinator).noquote() << QStringLiteral("Earlier interrupted export: %1").arg(line);
            folderLock->share();
        }
    }

    // The frames this export writes, by index.
    const float fps = configuration.frameRate;
    std::optional<MediaTime> end;
    const std::optional<std::int64_t> limit = configuration.effectiveFrameCount();
    if (limit && *limit >= 1) {
        qCInfo(lcCoordinator).noquote() << QStringLiteral("Limited export to %1 frames (%2 seconds)")
                                               .arg(*limit)
                                               .arg(double(*limit) / fps, 0, 'f', 6);
        const MediaTime step = FrameExporter::frameStep(fps);
        // The end is the time of the last frame, not the moment after it: 48 frames end 47 steps
        // after the start. Multiplying the whole-number step keeps the end exactly on a frame
        // time. A count below 1, or none, leaves the end unset.
        end = MediaTime{(*limit - 1) * step.value, MediaTime::defaultTimescale};
    }
    const MediaTime start{0, MediaTime::defaultTimescale};

    // An existing folder: ask. On "Overwrite" the frames are written beside the older ones
    // and swapped in for them at the end (nothing else in the folder is touched); a cancelled
    // or failed export leaves the folder as it was.
    if (QFileInfo(output).isDir()) {
        const OverwriteQuestion question{
            QStringLiteral("Directory Already Exists"),
            QStringLiteral("The directory '%1' already exists. Do you want to overwrite its contents?")
                .arg(output),
            QStringLiteral("Overwrite"), QStringLiteral("Cancel"), output};
        // Without a confirm callback an existing folder counts as declined, so nothing is
        // overwritten unasked.
        if (!confirm_ || !confirm_(question))
            return coordinatorError(4, QStringLiteral("Export cancelled by user"));
    }

    // Folder preparation: create it (and remember what was created) and probe it.
    QStringList created;
    // Noted before createFolders runs, because afterwards the folder exists either way and the log
    // could not tell a new one from an old one.
    const bool existed = QFileInfo::exists(output);
    if (auto error = createFolders(output, created)) {
        qCWarning(lcCoordinator).noquote()
            << QStringLiteral("Failed to create or access output directory: %1").arg(error->message);
        // Creation can stop partway through a nested path, so the folders listed as made so far
        // are taken away again.
        removeCreatedFolders(created);
        return prepareFailed;
    }
    if (!existed)
        qCDebug(lcCoordinator).noquote() << QStringLiteral("Created output directory: %1").arg(output);
    // Covers a folder that was not there earlier; an existing one keeps the lock it already has.
    if (!folderLock)
        folderLock.emplace(output);
    // This path only serves the log messages; probeFolder is given the folder itself.
    const QString probe = QDir(output).filePath(QStringLiteral(".test_access"));
    bool probeRemoved = false;
    // Being able to create or find a folder does not prove that files can be written in it, so
    // this is tried before any frame is drawn.
    const bool probed = QFileInfo(output).isDir() && probeFolder(output, &probeRemoved);
    qCDebug(lcCoordinator).noquote()
        << QStringLiteral("[DEBUG] ExportCoordinator: Attempted to create test file at %1, success: %2")
               .arg(probe, probed ? "true" : "false");
    if (!probed) {
        qCWarning(lcCoordinator).noquote()
            << QStringLiteral("[ERROR] ExportCoordinator: Failed to create test file at %1").arg(probe);
        qCWarning(lcCoordinator).noquote()
            << QStringLiteral("Failed to create or access output directory: %1")
                   .arg(QStringLiteral("Cannot write to output directory. Please "
                                       "check permissions."));
        // A folder that existed before is not in the list and stays.
        removeCreatedFolders(created);
        return prepareFailed;
    }
    if (probeRemoved)
        qCDebug(lcCoordinator).noquote()
            << QStringLiteral("[DEBUG] ExportCoordinator: Successfully removed test file at %1").arg(probe);

    // Quality is passed for JPEG alone, 0.9 when the configuration has none. A PNG sequence gets
    // no quality even if the configuration carries one.
    const FrameExporter::Configuration frameSettings(
        configuration.width, configuration.height, fps, imageFormat,
        imageFormat == ImageFormat::jpeg ? std::optional<double>(configuration.imageQuality.value_or(0.9))
                                         : std::nullopt);
    qCDebug(lcCoordinator).noquote()
        << QStringLiteral("[DEBUG] FrameExporter will receive outputDirectory: %1").arg(output);
    const FrameExporter writer(getElements(), canvasSize_);
    FrameExporter::RunOptions options;
    options.workers = workers_;
    options.cancel = cancel;
    // The writer fills these two members through the pointers during the run, and the success
    // branch below reads them for its log.
    options.replacedFrames = &replacedFrames_;
    options.unreadableMedia = &unreadableMedia_;
    ExportResult<QStringList> frames = writer.exportFrameSequence(
        frameSettings, output, configuration.baseFilename, start, end, progress, options);
    if (frames) {
        if (!replacedFrames_.isEmpty())
            qCInfo(lcCoordinator).noquote()
                << QStringLiteral("Removed %1 frames of an earlier export from %2")
                       .arg(replacedFrames_.size())
                       .arg(output);
        // Media that could not be read does not fail the export: the frames are kept without it
        // and each path is logged.
        for (const QString& path : unreadableMedia_)
            qCWarning(lcCoordinator).noquote()
                << QStringLiteral("Could not be read, missing from the frames: %1").arg(path);
        // The result is the folder's URL as the caller gave it, not the list of frame files.
        return outputURL;
    }
    // Cancelled or failed, the folder goes back to what it was: the writer removed its files,
    // and folders this export created go again.
    removeCreatedFolders(created);
    const AppError& error = frames.error();
    // A cancel is passed on unchanged and without a warning, since it is not a failure.
    if (error == exportCancelledError())
        return error;
    qCWarning(lcCoordinator).noquote()
        << QStringLiteral("Error during image sequence export: %1").arg(error.message);
    // The error is recognised by its text, and the match is case-sensitive, so rewording that
    // message in the writer would stop this translation to code 5. Other errors go to the caller
    // as they came.
    if (error.message.contains(QLatin1String("Cannot Open")))
        return coordinatorError(
            5, QStringLiteral("Failed to access the output directory. Please check permissions and "
                              "try again."));
    return error;
}

} // namespace tavrello
