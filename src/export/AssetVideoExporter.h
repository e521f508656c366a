#pragma once

#include "ExportResult.h"
#include "document/VideoExporter.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tavrello {

// Re-exports an existing movie file: MPEG-4 (H.264 + AAC) without a ProRes profile, a
// QuickTime movie in the chosen ProRes profile with one; optionally only the first frames,
// with or without the source's sound. The destination is replaced atomically: the movie is
// written beside it under a temporary name and renamed over it, so a failed or cancelled
// export leaves the old file as it was. An image-sequence job writes the movie's frames,
// scaled to the job's size, as numbered PNG or JPEG files in the job's folder; a
// project-file job copies the project file given with setProjectFile.
//
// One exporter serves one job; it runs on the calling thread (never the UI thread), while
// the progress is polled every 0.1 s on the UI thread.
class AssetVideoExporter : public VideoExporter {
public:
    using ProgressHandler = std::function<void(float)>;
    // Success with the written file, or failure with the exporter's error.
    struct Result {
        std::optional<QUrl> url;
        std::optional<ExportError> error;
    };
    using CompletionHandler = std::function<void(const Result&)>;

    explicit AssetVideoExporter(QString assetPath);

    // The written file's URL; a file that cannot be opened gives its own FFmpeg error,
    // everything else the exporter's error as an AppError (domain "VideoExporter").
    ExportResult<QUrl> exportAsync(const ExportConfiguration& configuration,
                                   const ProgressHandler& progress = {});

    // Runs the job and calls completion exactly once, on the UI thread (queued), whatever
    // happens, cancellation included.
    void exportWith(const ExportConfiguration& configuration, const ProgressHandler& progress,
                    const CompletionHandler& completion);

    // Stops a running export from any thread; it then ends with `cancelled`.
    void cancel();
    // A flag owned by the caller that stops the export the same way when it becomes true.
    void setCancelFlag(const std::atomic<bool>* flag) { cancelFlag_ = flag; }

    // The saved project file that a project-file job copies.
    void setProjectFile(std::optional<QString> path) { projectFile_ = std::move(path); }

    // The exporter's error as it reaches a user.
    static AppError appError(const ExportError& error);

private:
    Result run(const ExportConfiguration& configuration, const ProgressHandler& progress,
               std::optional<AppError>* loadError);
    Result runImageSequence(const ExportConfiguration& configuration, ImageFormat format,
                            const ProgressHandler& progress, std::optional<AppError>* loadError);
    Result copyProjectFile(const ExportConfiguration& configuration);

    QString assetPath_;
    std::optional<QString> projectFile_;
    bool isCancelled() const { return cancelled_ || (cancelFlag_ && cancelFlag_->load()); }

    std::atomic<bool> cancelled_{false};
    const std::atomic<bool>* cancelFlag_ = nullptr;
};

} // namespace tavrello
