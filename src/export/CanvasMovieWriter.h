#pragma once

#include "ElementState.h"
#include "ExportResult.h"
#include "MovieEncoder.h"
#include "MoviePipeline.h"
#include "document/AudioLayer.h"
#include "document/CanvasElement.h"
#include "document/VideoExporter.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

class ImageCache;

class AnimationController;

// Turns the canvas elements and their keyframe animation into a QuickTime movie (H.264 at
// 5,000,000 bit/s Baseline, or a ProRes profile), then mixes the audio layers in when asked.
// Frames are drawn on several worker threads (each with its own painter, resources and copy
// of the tracks) and encoded in order by one encoder. Errors: domain "Tavrello", codes 101
// to 108; the audio mix-down's errors are passed on.
class CanvasMovieWriter {
public:
    struct Configuration {
        int width = 0;
        int height = 0;
        double duration = 0.0; // seconds to render
        float frameRate = 30.0f;
        double canvasWidth = 1280.0;
        double canvasHeight = 720.0;
        QColor backgroundColor = Qt::white;
        std::optional<VideoExporter::ProResProfile> proResProfile; // absent: H.264
        std::optional<std::vector<AudioLayer>> audioLayers;
        bool includeAudio = false;
    };

    // The fraction done, 0 to 1, delivered on the UI thread.
    using ProgressHandler = std::function<void(float)>;

    // The name of the notification posted with every progress value.
    static constexpr const char* progressNotification = "ExportProgressUpdate";

    // UI thread: takes a deep copy of the controller's tracks; later edits never reach the
    // movie. canvasElements starts empty; the caller sets it before rendering.
    explicit CanvasMovieWriter(const AnimationController& animationController);
    explicit CanvasMovieWriter(TrackSnapshot tracks);

    std::vector<CanvasElement> canvasElements;

    // Renders on the calling thread (a worker, never the UI thread) into
    // "temp_canvas_<UUID>.mov" (or, with audio, "composed_video_<UUID>.mov") in the temporary
    // folder, or into the working files when set, and returns its path. Every partial or temporary file is
    // removed when it fails or is cancelled (then the error is exportCancelledError()).
    ExportResult<QString> renderToVideo(const Configuration& configuration,
                                        const ProgressHandler& progressHandler = {},
                                        const std::atomic<bool>* cancel = nullptr);

    // Where the temporary movies are written (the system's temporary folder by default);
    // the export coordinator puts them beside the destination so that the final move is a
    // rename.
    void setTemporaryDirectory(const QString& folder) { temporaryDirectory_ = folder; }
    // Files of the caller's to render into instead (the silent movie, and the movie with its
    // sound when audio is mixed in): they are written over, never removed and made again, so
    // that a lock the caller holds on them stays.
    void setWorkingFiles(const QString& movie, const QString& withAudio) {
        workingMovie_ = movie;
        workingMovieWithAudio_ = withAudio;
    }
    // The pictures, clips and sound files the last render could not read (pictures and sounds
    // left out, clips drawn as grey boxes), sorted.
    const QStringList& unreadableMedia() const { return unreadableMedia_; }
    void setPipelineOptions(const MoviePipelineOptions& options) { pipelineOptions_ = options; }
    // The ProRes encoder, in place of the profile's default (benchmarks compare them).
    void setProResEncoder(ProResEncoder encoder) { proResEncoder_ = encoder; }
    // Called on a drawing thread after each frame is drawn, with its index: what the frames
    // drawn so far cost can be seen (tests count them).
    using FrameDrawn = std::function<void(std::int64_t index)>;
    void setFrameDrawn(FrameDrawn observer) { frameDrawn_ = std::move(observer); }
    // The picture cache the drawing threads share (a new one for each render when not set):
    // what was decoded can then be seen (tests count the decodings).
    void setImageCache(std::shared_ptr<ImageCache> images) { images_ = std::move(images); }

    // duration × frame rate truncated (the frame rate widened from single precision).
    static std::int64_t frameCount(double duration, float frameRate);
    // How the configuration is encoded: each ProRes profile with its own FFmpeg profile
    // number (4444 XQ is 5, written as ap4x).
    static MovieEncoderSettings encoderSettings(const Configuration& configuration);
    // Whether a progress value p at now (seconds) is reported, after lastProgress at lastTime.
    static bool shouldReport(float p, float lastProgress, double now, double lastTime);

private:
    TrackSnapshot tracks_;
    QString temporaryDirectory_;
    QString workingMovie_;
    QString workingMovieWithAudio_;
    QStringList unreadableMedia_;
    MoviePipelineOptions pipelineOptions_;
    std::optional<ProResEncoder> proResEncoder_; // nothing: the profile's default
    FrameDrawn frameDrawn_;
    std::shared_ptr<ImageCache> images_;
};

} // namespace tavrello
