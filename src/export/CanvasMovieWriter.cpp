/*
 * Renders the animated canvas into a movie without sound and, when audio layers are given, has
 * them mixed under it in a second step. Bad settings are refused before the encoder opens its
 * file; then a pipeline has workers draw frames by index, each with its own tracks, elements and
 * readers. The encoder must be finished before the audio step reads the movie. Errors return
 * through one helper that also silences progress still queued, and media that could not be read is
 * collected for the caller rather than stopping the render.
 */
#include "CanvasMovieWriter.h"

#include "CanvasAudioRenderer.h"
#include "CanvasVideoRenderer.h"
#include "RenderResources.h"
#include "animation/AnimationController.h"
#include "document/NotificationHub.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QUuid>
#include <cmath>
#include <memory>
#include <mutex>

namespace tavrello {

namespace {

Q_LOGGING_CATEGORY(rendererLog, "com.app.Tavrello.CanvasVideoRenderer")

TrackSnapshot deepCopy(const TrackSnapshot& tracks) {
    // Each track is cloned instead of its pointer being taken over, as workers sharing one track
    // would write its cache at the same time. A null entry is kept as null, so the set of ids
    // stays the same.
    TrackSnapshot copy;
    for (const auto& [id, track] : tracks)
        copy.emplace(id, track ? track->clone() : nullptr);
    return copy;
}

// Text must have been laid out once before threads draw it side by side: font loading and
// the first glyph rasterisation are serialised here.
std::mutex& textWarmUpMutex() {
    // A function-local static is created once, even when several threads arrive first together,
    // and is shared by every writer in the process, so two exports running side by side also take
    // turns.
    static std::mutex mutex;
    return mutex;
}

void logAudioLayers(const std::vector<AudioLayer>& layers) {
    qCInfo(rendererLog) << "=== AUDIO EXPORT DEBUG START ===";
    qCInfo(rendererLog).noquote()
        << QStringLiteral("Adding audio composition to video with %1 audio layers").arg(layers.size());
    // Asked once for the whole list, because one solo layer decides whether the others are heard.
    const bool solo = AudioLayer::anySolo(layers);
    for (size_t n = 0; n < layers.size(); ++n) {
        const AudioLayer& layer = layers[n];
        qCInfo(rendererLog).noquote() << QStringLiteral("[DEBUG] Audio Track %1:").arg(n);
        qCInfo(rendererLog).noquote() << QStringLiteral("  - Name: %1").arg(layer.name);
        qCInfo(rendererLog).noquote() << QStringLiteral("  - URL: %1").arg(layer.assetURL.toString());
        qCInfo(rendererLog).noquote() << QString::asprintf("  - Start Time: %.3f seconds", layer.startTime);
        qCInfo(rendererLog).noquote() << QString::asprintf("  - Duration: %.3f seconds", layer.duration);
        qCInfo(rendererLog).noquote() << QString::asprintf("  - Volume: %.2f", layer.volume);
        qCInfo(rendererLog).noquote() << QStringLiteral("  - Is Muted: %1").arg(layer.isMuted ? "YES" : "NO");
        qCInfo(rendererLog).noquote()
            << QStringLiteral("  - Should appear in export: %1").arg(layer.isAudible(solo) ? "YES" : "NO");
        // An address that is not a local file becomes an empty path and is logged as not found.
        const QString path = layer.assetURL.isLocalFile() ? layer.assetURL.toLocalFile() : QString();
        if (!path.isEmpty() && QFileInfo::exists(path))
            qCInfo(rendererLog) << "  - File exists: YES";
        else
            qCCritical(rendererLog) << "  - File exists: NO - FILE NOT FOUND!";
        const CanvasAudioRenderer::FileDescription file = CanvasAudioRenderer::describeFile(path);
        if (!file.error.isEmpty()) {
            qCCritical(rendererLog).noquote()
                << QStringLiteral("  - Error loading audio asset: %1").arg(file.error);
            // Without an opened file the stream count and duration mean nothing, so the layer's
            // remaining lines are skipped.
            continue;
        }
        qCInfo(rendererLog).noquote()
            << QStringLiteral("  - Audio asset is playable: %1").arg(file.audioStreams > 0 ? "YES" : "NO");
        qCInfo(rendererLog).noquote() << QStringLiteral("  - Audio tracks found: %1").arg(file.audioStreams);
        if (file.audioStreams > 0)
            qCInfo(rendererLog).noquote()
                << QString::asprintf("  - Track duration: %.3f seconds", file.duration);
    }
    qCInfo(rendererLog) << "=== AUDIO EXPORT DEBUG END ===";
}

} // namespace

// Only the cloned tracks are kept, not the controller.
CanvasMovieWriter::CanvasMovieWriter(const AnimationController& animationController)
    : tracks_(animationController.cloneTracks()) {}

CanvasMovieWriter::CanvasMovieWriter(TrackSnapshot tracks) : tracks_(std::move(tracks)) {}

std::int64_t CanvasMovieWriter::frameCount(double duration, float frameRate) {
    const double product = duration * double(frameRate);
    if (!std::isfinite(product) || product < 0.0 || product > 9.0e15)
        return 0;
    return std::int64_t(product); // truncation toward zero
}

// The codec is changed only when a ProRes profile is chosen; otherwise the default of
// MovieEncoderSettings stands. The profile numbers are spelled out, so reordering the enum cannot
// shift them. Which ProRes encoder to use is not set here: renderToVideo adds it.
MovieEncoderSettings CanvasMovieWriter::encoderSettings(const Configuration& configuration) {
    MovieEncoderSettings settings;
    settings.width = configuration.width;
    settings.height = configuration.height;
    settings.frameRate = double(configuration.frameRate);
    settings.bitRate = 5'000'000;
    if (configuration.proResProfile) {
        settings.codec = MovieEncoderSettings::Codec::proRes;
        switch (*configuration.proResProfile) {
        case VideoExporter::ProResProfile::proRes422Proxy:
            settings.proResProfile = 0;
            break;
        case VideoExporter::ProResProfile::proRes422LT:
            settings.proResProfile = 1;
            break;
        case VideoExporter::ProResProfile::proRes422:
            settings.proResProfile = 2;
            break;
        case VideoExporter::ProResProfile::proRes422HQ:
            settings.proResProfile = 3;
            break;
        case VideoExporter::ProResProfile::proRes4444:
            settings.proResProfile = 4;
            break;
        case VideoExporter::ProResProfile::proRes4444XQ:
            settings.proResProfile = 5;
            break;
        }
    }
    return settings;
}

bool CanvasMovieWriter::shouldReport(float p, float lastProgress, double now, double lastTime) {
    const double since = now - lastTime;
    return (p - lastProgress > 0.01f || since > 0.5) && since > 0.1;
}

ExportResult<QString> CanvasMovieWriter::renderToVideo(const Configuration& configuration,
                                                       const ProgressHandler& progressHandler,
                                                       const std::atomic<bool>* cancel) {
    // Progress goes to the UI thread; once the render has failed, values still queued reach
    // nobody.
    auto subscribed = std::make_shared<std::atomic<bool>>(bool(progressHandler));
    // Handler and flag are captured by value, the flag through a shared pointer, because a queued
    // delivery can run after renderToVideo has returned. Without a handler the notification is not
    // posted either.
    const auto publish = [handler = progressHandler, subscribed](float p) {
        if (!handler)
            return;
        auto deliver = [handler, subscribed, p] {
            if (!subscribed->load())
                return;
            handler(p);
            NotificationHub::defaultHub().post(QString::fromLatin1(progressNotification),
                                               {{QStringLiteral("progress"), QVariant::fromValue(p)}});
        };
        // A render run on the UI thread itself (a command-line tool) reports at once.
        QCoreApplication* app = QCoreApplication::instance();
        // Queued on the application object, the call runs in that thread's event loop and the
        // render does not wait for it. With no application object it runs here at once.
        if (app && QThread::currentThread() != app->thread())
            QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
        else
            deliver();
    };
    // Every error return below must pass through here, or values still in the queue would reach
    // the handler after the failure. On success the flag stays set, so the last values still
    // arrive.
    const auto fail = [&](const AppError& error) -> ExportResult<QString> {
        subscribed->store(false);
        return error;
    };
    const auto cancelled = [cancel] { return cancel && cancel->load(); };

    const std::int64_t total = frameCount(configuration.duration, configuration.frameRate);
    // Written as a negated comparison so that NaN is refused too. The frame count catches
    // durations shorter than one frame: 0.02 s at 30 frames per second gives 0.
    if (!(configuration.duration > 0.0) || total < 1)
        return fail(
            tavrelloError(102, QStringLiteral("Invalid export duration. Duration must be greater than 0.")));
    // Refused before anything is drawn: 4:2:0 and 4:2:2 video need even sides.
    if (const QString problem = movieSizeProblem(configuration.width, configuration.height);
        !problem.isEmpty())
        return fail(tavrelloError(101, problem));
    // Decided from the configuration alone: an empty list means no audio step, while a list whose
    // layers are all muted, or become muted below, still goes through the mix.
    const bool mixAudio =
        configuration.includeAudio && configuration.audioLayers && !configuration.audioLayers->empty();
    // The rate is a fraction, and its numerator is the divisor in the movie length below, so zero
    // has to be refused first. At 30000/1001, for example, 300 frames last 10.01 s rather than 10.
    const AVRational rate = movieFrameRate(double(configuration.frameRate));
    if (rate.num <= 0)
        return fail(
            tavrelloError(102, QStringLiteral("Invalid export duration. Duration must be greater than 0.")));
    // What the picture lasts: the frame count at the movie's exact rate.
    const double movieLength = double(total) * rate.den / rate.num;
    // Missing or unreadable audio files are found now, not after every frame was rendered,
    // and left out of the mix as unreadable pictures are left out of the frames.
    std::vector<AudioLayer> audioLayers = mixAudio ? *configuration.audioLayers : std::vector<AudioLayer>{};
    // Works on the copy, so layers muted for being unreadable stay as they were in the
    // configuration. With no audio to mix the copy is empty and so is the result.
    const QStringList unreadableSounds = CanvasAudioRenderer::leaveOutUnreadable(audioLayers, movieLength);

    // Filled again only once all frames are drawn, so a render that fails or is cancelled while
    // drawing leaves it empty.
    unreadableMedia_.clear();
    const QString folder = temporaryDirectory_.isEmpty() ? QDir::tempPath() : temporaryDirectory_;
    const bool given = !workingMovie_.isEmpty();
    const QString temporaryPath =
        given ? workingMovie_
              : QDir(folder).filePath(QStringLiteral("temp_canvas_%1.mov")
                                          .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    // Only a path made up here is cleared beforehand; a working movie named by the caller is
    // opened over as it stands.
    if (!given && QFile::exists(temporaryPath) && !QFile::remove(temporaryPath))
        return fail(
            AppError{QStringLiteral("POSIX"), EACCES,
                     QStringLiteral("The old temporary movie at %1 cannot be removed.").arg(temporaryPath)});
    qInfo().noquote() << QStringLiteral("Creating temporary video file at: %1").arg(temporaryPath);

    MovieEncoderSettings settings = encoderSettings(configuration);
    settings.proResEncoder = proResEncoder_;
    MovieEncoder encoder;
    if (!encoder.open(temporaryPath, settings)) {
        qCWarning(rendererLog).noquote() << encoder.error();
        // Abandoned before the removal because some platforms refuse to delete a file that is
        // still open.
        encoder.abandon();
        QFile::remove(temporaryPath);
        if (encoder.failedToStart())
            return fail(
                tavrelloError(107, QStringLiteral("Failed to start writing: %1").arg(encoder.error())));
        return fail(tavrelloError(103, QStringLiteral("Failed to create asset writer")));
    }

    // Built after the encoder has opened, as it asks the encoder for its frame size. Starting with
    // 4LL keeps the whole product in 64 bits; a 1920 × 1080 picture takes 8,294,400 bytes.
    MoviePipeline pipeline(pipelineOptions_, MovieFrameBytes{4LL * configuration.width * configuration.height,
                                                             encoder.frameBytes()});
    // Every worker draws with its own copy of the tracks (evaluating a track writes its cache)
    // and its own clip readers: one reader shared by all of them decodes for one worker at a
    // time, and a movie of a 1080p clip took two and a half times as long. Pictures are
    // decoded once and shared by every worker. Each element's tracks are looked up once, and
    // every frame sets the animated fields of the worker's own copy of the elements: a frame
    // allocates nothing for them.
    struct Worker {
        // In the initialisers tracks means the member, already filled from t, and not the emptied
        // parameter. This relies on tracks being declared before resolved, since members are
        // initialised in the order of declaration.
        Worker(std::shared_ptr<ImageCache> images, TrackSnapshot t, const std::vector<CanvasElement>& stored)
            : resources(std::move(images)), tracks(std::move(t)), resolved(stored, tracks), elements(stored) {
        }
        RenderResources resources;
        TrackSnapshot tracks;
        ResolvedTracks resolved; // points into tracks
        std::vector<CanvasElement> elements;
        bool warmed = false;
    };
    // A cache handed to the writer can serve several renders; otherwise one is made for this run.
    const std::shared_ptr<ImageCache> images = images_ ? images_ : std::make_shared<ImageCache>();
    // Held by pointer so that a worker never moves when the vector grows: resolved points into the
    // tracks of the same object.
    std::vector<std::unique_ptr<Worker>> workers;
    for (int w = 0; w < pipeline.workerCount(); ++w)
        workers.push_back(std::make_unique<Worker>(images, deepCopy(tracks_), canvasElements));
    bool hasText = false;
    for (const CanvasElement& element : canvasElements)
        hasText = hasText || element.type == CanvasElement::ElementType::text;

    const double fps = double(configuration.frameRate);
    // Called with the number of the worker drawing and a frame index. Nothing in a worker is
    // locked, so two threads must never use the same w at once. Frame 45 at 30 frames per second
    // is drawn for 1.5 s.
    const auto draw = [&](int w, std::int64_t index, QImage& image, QString&) {
        Worker& worker = *workers[size_t(w)];
        // Frame times from absolute indexes, never from sums.
        const double t = double(index) / fps;
        worker.resolved.applyAt(worker.elements, t);
        const std::vector<CanvasElement>& elements = worker.elements;
        // Each worker's first frame is drawn once under the lock to warm up text, then drawn over
        // below without it. The flag belongs to the worker, so later frames skip the lock, and
        // canvases without text never take it.
        if (hasText && !worker.warmed) {
            std::lock_guard lock(textWarmUpMutex());
            CanvasVideoRenderer::drawFrame(image, elements, configuration.backgroundColor,
                                           configuration.canvasWidth, configuration.canvasHeight, t,
                                           worker.resources);
            worker.warmed = true;
        }
        CanvasVideoRenderer::drawFrame(image, elements, configuration.backgroundColor,
                                       configuration.canvasWidth, configuration.canvasHeight, t,
                                       worker.resources);
        // Runs on whichever thread drew the frame, and frames may finish out of order, so the
        // callback must cope with both.
        if (frameDrawn_)
            frameDrawn_(index);
        // A picture that cannot be read does not fail the frame; it is noted in the worker's
        // resources and collected after the run.
        return true;
    };

    QElapsedTimer clock;
    clock.start();
    float lastProgress = 0.0f;
    double lastReport = 0.0;
    // Index 0 of 300 counts as 1/300, since the frame is already written. The last progress and
    // time are plain variables, so calls must not overlap.
    const auto written = [&](std::int64_t index) {
        const float p = float(index + 1) / float(total);
        const double now = double(clock.nsecsElapsed()) / 1e9;
        if (shouldReport(p, lastProgress, now, lastReport)) {
            publish(p);
            lastProgress = p;
            lastReport = now;
        }
    };

    const MoviePipeline::Outcome outcome =
        pipeline.run(encoder, total, configuration.width, configuration.height, draw, written, cancel);
    // A run that broke off while the cancel flag was set counts as cancelled and not as failed, so
    // the user sees no error about a movie they stopped.
    if (outcome.cancelled || (!outcome.completed && cancelled())) {
        encoder.abandon();
        return fail(exportCancelledError());
    }
    if (!outcome.completed) {
        qCCritical(rendererLog).noquote()
            << QStringLiteral("Failed to append pixel buffer: %1").arg(outcome.error);
        encoder.abandon();
        return fail(tavrelloError(105, QStringLiteral("Failed to create video: %1").arg(outcome.error)));
    }
    // The workers have stopped drawing, so their lists can be read without a lock. Several may
    // have met the same file, hence the removal of duplicates; sorting makes the order independent
    // of which worker met it.
    unreadableMedia_ = unreadableSounds;
    for (const std::unique_ptr<Worker>& worker : workers)
        unreadableMedia_ += worker->resources.unreadable();
    unreadableMedia_.sort();
    unreadableMedia_.removeDuplicates();
    // The throttle may have swallowed the last frame's value, so 1 is sent regardless. It means
    // the frames are written, not that the movie is ready: finishing and the audio mix are still
    // to come.
    publish(1.0f);
    if (!encoder.finish()) {
        // The text is taken before abandon, while the encoder still holds the reason for the
        // failure.
        const QString reason =
            encoder.error().isEmpty() ? QStringLiteral("Unknown asset writer error") : encoder.error();
        encoder.abandon();
        return fail(tavrelloError(105, QStringLiteral("Failed to create video: %1").arg(reason)));
    }
    if (!QFileInfo::exists(temporaryPath))
        return fail(tavrelloError(106, QStringLiteral("Temporary video file was not created successfully")));

    if (!mixAudio)
        return temporaryPath;
    // Logs the layers as configured, not the copy in which unreadable ones were muted, so the log
    // shows what was asked for.
    logAudioLayers(*configuration.audioLayers);
    // The caller's second path is used only together with a working movie of its own; otherwise
    // the composed movie gets a fresh name in the same folder as the temporary one.
    const CanvasAudioRenderer::Outcome mixed =
        given && !workingMovieWithAudio_.isEmpty()
            ? CanvasAudioRenderer::composeAudioInto(temporaryPath, audioLayers, movieLength,
                                                    workingMovieWithAudio_, cancel)
            : CanvasAudioRenderer::composeAudio(temporaryPath, audioLayers, movieLength, cancel, folder);
    if (!mixed.path.isEmpty())
        return mixed.path;
    // A failed or cancelled mix leaves its input behind, so the silent movie is removed here, even
    // when the caller named its path. After a success the mix has already deleted it.
    QFile::remove(temporaryPath);
    if (mixed.cancelled)
        return fail(exportCancelledError());
    // Covers an outcome with neither a path nor an error, so the caller still gets a reason.
    return fail(mixed.error.value_or(
        tavrelloError(112, QStringLiteral("Failed to export audio composition: Unknown export error"))));
}

} // namespace tavrello
