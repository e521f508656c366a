#pragma once

#include "ElementState.h"
#include "ExportResult.h"
#include "FrameExporter.h"
#include "document/AudioLayer.h"
#include "document/CanvasElement.h"
#include "document/ExportFormat.h"
#include "document/Project.h"
#include "document/VideoExporter.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

// An error of the export coordinator's own domain, "ExportCoordinator".
AppError coordinatorError(int code, const QString& message);

class AnimationController;

// Runs one export request from its configuration to a finished folder or file, or to a
// reported failure. Built on the UI thread (it copies the design there); export() then runs
// on a worker thread and never reads the editor's live state.
class ExportCoordinator {
public:
    // One export request, as the export dialog builds it.
    struct ExportConfiguration {
        ExportFormat format = ExportFormat::video();
        int width = 1920;
        int height = 1080;
        float frameRate = 30.0f;
        std::optional<double> duration;
        std::optional<std::int64_t> numberOfFrames;
        // The movie file, or the folder of an image sequence.
        QUrl outputURL;
        std::optional<VideoExporter::ProResProfile> proResProfile;
        bool includeAudio = true;
        QString baseFilename = QStringLiteral("frame");
        // JPEG compression factor 0-1.
        std::optional<double> imageQuality;

        // Every field but duration and numberOfFrames; the duration is the project's
        // timeline length.
        static ExportConfiguration fromProject(const Project& project, ExportFormat format, int width,
                                               int height, float frameRate, QUrl outputURL,
                                               std::optional<VideoExporter::ProResProfile> proResProfile,
                                               bool includeAudio, QString baseFilename,
                                               std::optional<double> imageQuality);

        // numberOfFrames when present, else frameRate × duration truncated; nothing when
        // neither is given or the product is not a finite number in range.
        std::optional<std::int64_t> effectiveFrameCount() const;
        // The same two sources the other way round.
        std::optional<std::int64_t> durationFrameCount() const;
        // "<format description>-<width>x<height>-<output path>".
        QString identity() const;
    };

    using ProgressCallback = std::function<void(float)>;

    // The question asked before frames go into a folder that exists already.
    struct OverwriteQuestion {
        QString messageText;     // "Directory Already Exists"
        QString informativeText; // names the folder's full path
        QString overwriteButton; // "Overwrite"
        QString cancelButton;    // "Cancel"
        QString folderPath;
    };
    // Answers the question; true for "Overwrite". Called on the export's thread: the UI
    // asks on its own thread and blocks this one until the user answers.
    using OverwriteConfirmation = std::function<bool(const OverwriteQuestion&)>;

    // A re-export of an existing movie file, without animation data.
    explicit ExportCoordinator(QString assetPath);
    // With the editor's animation data. UI thread: the elements and a deep copy of the
    // controller's tracks are taken here, so later edits never reach the export.
    ExportCoordinator(QString assetPath, const AnimationController* animationController,
                      std::vector<CanvasElement> canvasElements, QSizeF canvasSize,
                      std::vector<AudioLayer> audioLayers);

    // Runs the request (on the calling thread, which must not be the UI thread when an
    // overwrite question may be asked). Returns the output URL.
    ExportResult<QUrl> exportMedia(const ExportConfiguration& configuration,
                                   const ProgressCallback& progress = {},
                                   const std::atomic<bool>* cancel = nullptr);

    ExportResult<QUrl> exportImageSequence(const ExportConfiguration& configuration, ImageFormat imageFormat,
                                           const ProgressCallback& progress, const std::atomic<bool>* cancel);

    // A movie: drawn from the animation data when there is some (then mixed with the audio
    // layers when asked), else a re-export of the asset; the destination is replaced
    // atomically. Returns the output URL.
    ExportResult<QUrl> exportVideo(const ExportConfiguration& configuration, const ProgressCallback& progress,
                                   const std::atomic<bool>* cancel);

    VideoExporter::ExportConfiguration
    makeVideoExporterConfiguration(const ExportConfiguration& configuration) const;

    // The canvas elements at a time, from this coordinator's copies. Holds the coordinator's
    // data weakly: once the coordinator is gone it gives an empty list.
    FrameExporter::ElementsAtTime getElements() const;

    // Without one, an existing folder is never written into (as if "Cancel" were chosen).
    void setOverwriteConfirmation(OverwriteConfirmation confirmation) { confirm_ = std::move(confirmation); }
    // Drawing threads of image sequences; 0 chooses from the machine.
    void setWorkerCount(int workers) { workers_ = workers; }
    // Called on a drawing thread after each frame of a drawn movie, with its index.
    void setMovieFrameDrawn(std::function<void(std::int64_t index)> observer) {
        movieFrameDrawn_ = std::move(observer);
    }

    const QString& assetPath() const { return assetPath_; }
    bool hasAnimationData() const;
    // Whether a movie is drawn from the design: it has elements, or it came with the editor's
    // animation data and no asset to re-export (an empty design gives its background for the
    // requested length).
    bool drawsDesign() const;
    // The pictures, clips and sound files the last export could not read (pictures and sounds
    // left out, clips drawn as grey boxes), sorted; read it once the export has returned.
    const QStringList& unreadableMedia() const { return unreadableMedia_; }
    // The older frames the last image sequence removed from its folder (file names, by index):
    // the frames of the same name pattern, those its own frames replaced by name included.
    const QStringList& replacedFrames() const { return replacedFrames_; }
    const std::vector<CanvasElement>& canvasElements() const;
    QSizeF canvasSize() const { return canvasSize_; }
    const std::vector<AudioLayer>& audioLayers() const { return audioLayers_; }
    // The controller's duration when the export was set up (0 without a controller).
    double animationDuration() const;

private:
    struct Snapshot {
        bool hasController = false;
        double animationDuration = 0.0;
        std::vector<CanvasElement> elements;
        TrackSnapshot tracks;
        // The elements' tracks, looked up once for every frame of an image sequence.
        ResolvedTracks resolved;
    };

    QString assetPath_;
    std::shared_ptr<Snapshot> snapshot_;
    QSizeF canvasSize_{1280, 720};
    std::vector<AudioLayer> audioLayers_;
    OverwriteConfirmation confirm_;
    int workers_ = 0;
    std::function<void(std::int64_t)> movieFrameDrawn_;
    QStringList unreadableMedia_;
    QStringList replacedFrames_;
};

} // namespace tavrello
