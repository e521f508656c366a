// The movie path of the export coordinator: canvas movies drawn by the movie writer, or a
// re-export of the asset, and the atomic replacement of the destination file.
#include "AssetVideoExporter.h"
#include "CanvasMovieWriter.h"
#include "ExportCoordinator.h"
#include "ExportLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tavrello {

namespace {

Q_LOGGING_CATEGORY(lcCoordinatorMovie, "com.app.Tavrello.ExportCoordinator", QtInfoMsg)

AppError moveFailed(const QString& reason) {
    return coordinatorError(
        110, QStringLiteral("Failed to move rendered video to final location: %1").arg(reason));
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why nothing can be written into the destination's folder, or an empty text.
QString destinationProblem(const QString& destination) {
    const QFileInfo folder(QFileInfo(destination).absolutePath());
    if (!folder.exists())
        return systemError(ENOENT);
    if (!folder.isDir())
        return systemError(ENOTDIR);
    if (::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK | X_OK) != 0)
        return systemError(errno);
    return {};
}

// Puts the rendered movie in place of the destination in one step: a rename within the
// destination's folder replaces an old file atomically, so the old file is never deleted
// before the new one is there. A movie on another file system is first copied beside the
// destination under a temporary name.
std::optional<AppError> replaceDestination(const QString& rendered, const QString& destination) {
    const QFileInfo target(destination);
    if (target.exists() && !target.isFile())
        return coordinatorError(
            109, QStringLiteral("Failed to remove existing file: %1").arg(systemError(EISDIR)));
    const bool replacing = target.exists();
    QString source = rendered;
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) != 0) {
        int error = errno;
        if (error != EXDEV)
            return moveFailed(systemError(error));
        const HiddenTemporary beside(destination);
        QFile copy(beside.path());
        QFile rendering(source);
        bool copied = beside.isValid() && copy.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                      rendering.open(QIODevice::ReadOnly);
        while (copied && !rendering.atEnd()) {
            const QByteArray block = rendering.read(1 << 20);
            copied = !block.isEmpty() && copy.write(block) == block.size();
        }
        copied = copied && copy.flush();
        copy.close();
        if (!copied)
            return moveFailed(
                QStringLiteral("the movie could not be copied to %1").arg(target.absolutePath()));
        if (std::rename(QFile::encodeName(beside.path()).constData(),
                        QFile::encodeName(destination).constData()) != 0)
            return moveFailed(systemError(errno));
        QFile::remove(source);
    }
    if (replacing)
        qCInfo(lcCoordinatorMovie).noquote()
            << QStringLiteral("Removed existing file at: %1").arg(destination);
    return std::nullopt;
}

} // namespace

ExportResult<QUrl> ExportCoordinator::exportVideo(const ExportConfiguration& configuration,
                                                  const ProgressCallback& progress,
                                                  const std::atomic<bool>* cancel) {
    qCInfo(lcCoordinatorMovie).noquote()
        << QStringLiteral("Exporting video with ProRes profile: %1")
               .arg(configuration.proResProfile ? VideoExporter::displayName(*configuration.proResProfile)
                                                : QStringLiteral("Standard MP4"));
    if (auto error = FrameExporter::validateFrameRate(configuration.frameRate))
        return *error;
    // Without a destination nothing could be written: that is a failure, never a success.
    const QString destination = configuration.outputURL.isLocalFile()
                                    ? QDir::cleanPath(configuration.outputURL.toLocalFile())
                                    : QString();
    if (destination.isEmpty())
        return moveFailed(QStringLiteral("no destination file was given"));
    // A folder that cannot take the movie is found before anything is rendered.
    if (const QString problem = destinationProblem(destination); !problem.isEmpty())
        return moveFailed(problem);
    if (QFileInfo(destination).isDir())
        return coordinatorError(
            109, QStringLiteral("Failed to remove existing file: %1").arg(systemError(EISDIR)));

    // Working files that earlier exports to this destination left when they died.
    for (const QString& leftover : removeStaleTemporaries(destination))
        qCInfo(lcCoordinatorMovie).noquote()
            << QStringLiteral("Removed the working file of an interrupted export: %1").arg(leftover);

    const bool shouldIncludeAudio = configuration.includeAudio && !audioLayers_.empty();
    const std::optional<std::int64_t> frames = configuration.effectiveFrameCount();

    if (!drawsDesign()) {
        qCInfo(lcCoordinatorMovie) << "No animation data available, using traditional VideoExporter";
        qCInfo(lcCoordinatorMovie).noquote()
            << QStringLiteral(
                   "Audio export decision for VideoExporter: includeAudio=%1, audioLayers.count=%2, "
                   "shouldIncludeAudio=%3")
                   .arg(configuration.includeAudio ? "true" : "false")
                   .arg(audioLayers_.size())
                   .arg(shouldIncludeAudio ? "true" : "false");
        VideoExporter::ExportConfiguration job;
        job.format = ExportFormat::video();
        job.width = configuration.width;
        job.height = configuration.height;
        job.frameRate = configuration.frameRate;
        job.numberOfFrames = frames;
        job.proResProfile = configuration.proResProfile;
        job.includeAudio = shouldIncludeAudio;
        job.outputURL = configuration.outputURL;
        AssetVideoExporter exporter(assetPath_);
        exporter.setCancelFlag(cancel);
        ExportResult<QUrl> result = exporter.exportAsync(job, progress);
        if (!result.ok() &&
            result.error() == AssetVideoExporter::appError(VideoExporter::ExportError::cancelled()))
            return exportCancelledError();
        return result;
    }

    qCInfo(lcCoordinatorMovie) << "Using canvas rendering for video export";
    const double fps = double(configuration.frameRate);
    double length = 5.0;
    if (frames && *frames > 0)
        length = double(*frames) / fps;
    else if (configuration.duration && *configuration.duration > 0)
        length = *configuration.duration;
    else if (animationDuration() > 0)
        length = animationDuration();
    qCInfo(lcCoordinatorMovie).noquote()
        << QStringLiteral(
               "Audio export decision: includeAudio=%1, audioLayers.count=%2, shouldIncludeAudio=%3")
               .arg(configuration.includeAudio ? "true" : "false")
               .arg(audioLayers_.size())
               .arg(shouldIncludeAudio ? "true" : "false");

    CanvasMovieWriter::Configuration movie;
    movie.width = configuration.width;
    movie.height = configuration.height;
    // A frame count is rendered exactly: the length is nudged by a fraction of a frame so
    // that length × rate never truncates to one frame fewer.
    movie.duration = frames && *frames > 0 ? (double(*frames) + 0.25) / fps : length;
    movie.frameRate = configuration.frameRate;
    movie.canvasWidth = canvasSize_.width();
    movie.canvasHeight = canvasSize_.height();
    movie.backgroundColor = Qt::white;
    movie.proResProfile = configuration.proResProfile;
    if (shouldIncludeAudio)
        movie.audioLayers = audioLayers_;
    movie.includeAudio = shouldIncludeAudio;

    // Rendered into hidden files beside the destination, so that putting the movie in place
    // is a rename; both are locked while this export runs and go with it whatever happens.
    const HiddenTemporary silentMovie(destination);
    const HiddenTemporary movieWithAudio(destination);
    for (const HiddenTemporary* file : {&silentMovie, &movieWithAudio})
        if (!file->isValid())
            return moveFailed(file->error() ? file->error()->message : QString());
    CanvasMovieWriter writer(snapshot_->tracks);
    writer.canvasElements = snapshot_->elements;
    writer.setWorkingFiles(silentMovie.path(), movieWithAudio.path());
    writer.setFrameDrawn(movieFrameDrawn_);
    ExportResult<QString> rendered = writer.renderToVideo(movie, progress, cancel);
    if (!rendered.ok())
        return rendered.error();
    unreadableMedia_ = writer.unreadableMedia();
    qCInfo(lcCoordinatorMovie).noquote()
        << (configuration.proResProfile
                ? QStringLiteral("ProRes video rendered directly by CanvasVideoRenderer")
                : QStringLiteral("H.264 video rendered by CanvasVideoRenderer"));
    if (cancel && cancel->load()) {
        QFile::remove(rendered.value());
        return exportCancelledError();
    }
    if (std::optional<AppError> error = replaceDestination(rendered.value(), destination)) {
        QFile::remove(rendered.value());
        return *error;
    }
    qCInfo(lcCoordinatorMovie).noquote()
        << QStringLiteral("Moved rendered video from: %1 to: %2").arg(rendered.value(), destination);
    for (const QString& path : unreadableMedia_)
        qCWarning(lcCoordinatorMovie).noquote()
            << QStringLiteral("Could not be read, missing from the movie: %1").arg(path);
    return configuration.outputURL;
}

} // namespace tavrello
