/*
 * Records the first X11 display into a movie file and answers permission checks for it, logging
 * the steps as it goes. A start queries the shareable content on a pool thread, returns to the
 * main thread, and there beginTake claims the file, opens a fresh session and starts writing.
 * Answers from the session are passed to the main thread before they touch the recorder's members.
 * Starts and stops share session_ and the counter generation_, which lets a late answer see that
 * its take is no longer the current one.
 */
#include "recording/X11CaptureStreamRecorder.h"

#include "recording/MainThread.h"
#include "recording/RecordingFiles.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThreadPool>

namespace tavrello {

Q_LOGGING_CATEGORY(lcScreenRecorder, "com.app.Tavrello.X11CaptureStreamRecorder")

void screenRecorderLog(const QString& line) {
    qCInfo(lcScreenRecorder).noquote() << line;
}

namespace {

QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The lines about an error that ended a step.
void logError(const X11CaptureStreamRecorder::Log& log, const AppError& error) {
    log(QStringLiteral("❌ [DEBUG] Error: ") + errorDescription(error));
    log(QStringLiteral("❌ [DEBUG] Error domain: ") + error.domain);
    log(QStringLiteral("❌ [DEBUG] Error code: ") + QString::number(error.code));
}

void logDisplays(const X11CaptureStreamRecorder::Log& log, const QString& prefix,
                 const ShareableContent& content, bool applications) {
    log(prefix + QStringLiteral("Available displays: ") + QString::number(content.displays.size()));
    log(prefix + QStringLiteral("Available windows: ") + QString::number(content.windows));
    if (applications)
        log(prefix + QStringLiteral("Available applications: ") + QString::number(content.applications));
}

} // namespace

X11CaptureStreamRecorder::X11CaptureStreamRecorder(std::shared_ptr<CapturePermissions> permissions)
    : permissions_(std::move(permissions)), log_(&screenRecorderLog) {}

X11CaptureStreamRecorder::~X11CaptureStreamRecorder() {
    // A capture still running is abandoned with its unfinished file.
    session_.reset();
}

// The check holds the recorder only weakly: it may be released meanwhile, and completion still
// answers, because the static overload works from the provider and the callbacks alone. Only
// permissionProblem_ is then left unwritten.
void X11CaptureStreamRecorder::requestPermission(PermissionCompletion completion) {
    std::weak_ptr<X11CaptureStreamRecorder> weak = weak_from_this();
    requestPermission(permissions_, std::move(completion), log_,
                      [weak](const std::optional<AppError>& problem) {
                          if (std::shared_ptr<X11CaptureStreamRecorder> self = weak.lock())
                              self->permissionProblem_ = problem;
                      });
}

void X11CaptureStreamRecorder::requestPermission(
    const std::shared_ptr<CapturePermissions>& permissions, PermissionCompletion completion, const Log& log,
    std::function<void(const std::optional<AppError>&)> problem) {
    log(QStringLiteral("🔍 [DEBUG] Starting permission check process..."));
    log(QStringLiteral("🔍 [DEBUG] Application: ") + QCoreApplication::applicationName());
    log(QStringLiteral("🔍 [DEBUG] Executable Path: ") + QCoreApplication::applicationFilePath());
    const QString display = permissions->displayName();
    log(QStringLiteral("🔍 [DEBUG] X11 display: ") +
        (display.isEmpty() ? QStringLiteral("NOT SET") : display));
    // The content is queried whatever this returns. It selects the log lines and the branch below,
    // but a false here can still end in allowed = true when the query delivers content.
    const bool preflight = permissions->screenCapturePreflight();
    log(QStringLiteral("🔍 [DEBUG] Screen capture preflight (X11 display opens) result: ") + yesNo(preflight));
    log(preflight ? QStringLiteral(
                        "🔍 [DEBUG] Preflight check passed, attempting to verify the shareable content...")
                  : QStringLiteral("🔍 [DEBUG] Preflight check failed, attempting to request access..."));
    std::shared_ptr<CapturePermissions> provider = permissions;
    QThreadPool::globalInstance()->start([provider, preflight, completion, log, problem] {
        const ShareableContentResult result = provider->shareableContent();
        runOnMainThread([result, preflight, completion, log, problem] {
            bool allowed = false;
            if (result.content && preflight) {
                log(QStringLiteral("🔍 [DEBUG] Shareable content succeeded"));
                logDisplays(log, QStringLiteral("🔍 [DEBUG] "), *result.content, true);
                for (const QString& line : displayLines(QStringLiteral("🔍 [DEBUG] "), *result.content))
                    log(line);
                log(QStringLiteral("✅ [DEBUG] Screen recording permissions granted and verified."));
                allowed = true;
            } else if (result.content) {
                log(QStringLiteral("✅ [DEBUG] Permission request succeeded, access granted"));
                logDisplays(log, QStringLiteral("🔍 [DEBUG] "), *result.content, false);
                allowed = true;
            } else {
                // The substitute, domain X11 with code 1, gives the log lines something to print
                // when the query failed without naming an error.
                const AppError error = result.error.value_or(AppError{QStringLiteral("X11"), 1, QString()});
                if (preflight) {
                    log(QStringLiteral("❌ [DEBUG] Shareable content failed despite preflight success"));
                    logError(log, error);
                    log(QStringLiteral("❌ [DEBUG] This may require restarting the app."));
                } else {
                    log(QStringLiteral("❌ [DEBUG] Permission request failed"));
                    logError(log, error);
                    log(QStringLiteral("❌ [DEBUG] Screen recording needs an X11 session: log in with X11 "
                                       "(or run under XWayland with DISPLAY set) and restart the app."));
                }
            }
            // problem goes before completion, so that a completion reading permissionProblem()
            // finds the result of this check; a granted check clears an earlier problem with
            // nullopt.
            if (problem)
                problem(allowed ? std::nullopt : result.error);
            if (completion)
                completion(allowed);
        });
    });
}

// recording_ is cleared before completion runs, so a caller that asks isRecording() from inside it
// hears false. An empty completion is allowed; the error is then only logged.
void X11CaptureStreamRecorder::fail(const AppError& error, const StartCompletion& completion) {
    log_(QStringLiteral("❌ [DEBUG] Recording failed to start"));
    logError(log_, error);
    recording_ = false;
    if (completion)
        completion(error);
}

void X11CaptureStreamRecorder::startRecording(const QString& outputPath, const ScreenCaptureOptions& options,
                                              StartCompletion completion) {
    log_(QStringLiteral("🎬 [DEBUG] Starting recording process..."));
    log_(QStringLiteral("🎬 [DEBUG] Output URL: ") + outputPath);
    log_(QStringLiteral("🎬 [DEBUG] Options: FPS=%1, Cursor=%2")
             .arg(options.framesPerSecond)
             .arg(yesNo(options.includeCursor)));
    // The start holds the recorder until it has answered.
    std::shared_ptr<X11CaptureStreamRecorder> self = shared_from_this();
    std::shared_ptr<CapturePermissions> provider = permissions_;
    log_(QStringLiteral("🎬 [DEBUG] Attempting to get shareable content..."));
    // mutable is what makes the move of self below a real move. In a const lambda std::move would
    // copy, and the worker would keep a reference that it might be the last to drop.
    QThreadPool::globalInstance()->start([self, provider, outputPath, options, completion]() mutable {
        const ShareableContentResult result = provider->shareableContent();
        // Moved on, so that the recorder is never released on this worker thread.
        runOnMainThread([self = std::move(self), result, outputPath, options, completion] {
            if (!result.content) {
                self->fail(result.error.value_or(ScreenCaptureError::make(ScreenCaptureError::noDisplay)),
                           completion);
                return;
            }
            const ShareableContent& content = *result.content;
            self->log_(QStringLiteral("🎬 [DEBUG] Shareable content retrieved successfully"));
            logDisplays(self->log_, QStringLiteral("🎬 [DEBUG] "), content, true);
            // Whatever the source asks for, the first display is recorded.
            if (content.displays.isEmpty()) {
                const AppError error = ScreenCaptureError::make(ScreenCaptureError::noDisplay);
                self->log_(QStringLiteral("❌ [DEBUG] No displays available: ") + error.message);
                self->fail(error, completion);
                return;
            }
            const ShareableDisplay display = content.displays.first();
            const int fps = options.effectiveFramesPerSecond();
            self->log_(QStringLiteral("🎬 [DEBUG] Selected display: ID=%1, Size=%2x%3")
                           .arg(display.displayID)
                           .arg(display.width)
                           .arg(display.height));
            self->log_(QStringLiteral("🎬 [DEBUG] Stream configuration: %1x%2, FPS=%3")
                           .arg(display.width)
                           .arg(display.height)
                           .arg(double(fps)));
            CaptureInput input = CaptureInput::x11Screen(display.input.url, fps, options.includeCursor);
            self->log_(QStringLiteral("🎬 [DEBUG] Opening %1 on %2 and the H.264 writer...")
                           .arg(input.format, input.url));
            // The opening step is handed over as a function because beginTake must first claim the
            // file and set the loss handler; beginTake itself does not need to know what is
            // captured.
            self->beginTake([input](CaptureSession& session) { session.open(input, nullptr); }, outputPath,
                            options, completion);
        });
    });
}

void X11CaptureStreamRecorder::beginTake(const std::function<void(CaptureSession&)>& open,
                                         const QString& outputPath, const ScreenCaptureOptions& options,
                                         StartCompletion completion) {
    // The take's file is made only now that pictures are about to come: a start that waits
    // (for the desktop's question) leaves no empty take behind.
    QString path = outputPath;
    // claimTakeFile takes path by reference and can change it when the name is in use. From here
    // on path, not outputPath, names the take's file.
    if (const std::optional<AppError> taken = claimTakeFile(path)) {
        fail(*taken, completion);
        return;
    }
    if (path != outputPath)
        log_(QStringLiteral("🎬 [DEBUG] Another recording took that name meanwhile: recording to ") + path);
    // A second start replaces the capture of the first.
    session_ = std::make_unique<CaptureSession>();
    // Numbers the take. If the first start gets 1 and a stop follows, the counter stands at 2, so
    // a callback that captured 1 no longer matches and leaves session_ and firstPicture_ alone.
    const uint64_t generation = ++generation_;
    // A stop of the replaced session may still be pending. Its answer will fail the generation
    // check and not clear this flag, so it has to be cleared here or the new take could not be
    // stopped.
    stopping_ = false;
    recording_ = true;
    // Times of the previous take must not show through while this one waits for its first picture.
    firstPicture_.reset();
    stopTime_.reset();
    log_(QStringLiteral("🎬 [DEBUG] Starting capture..."));
    std::weak_ptr<X11CaptureStreamRecorder> weak = weak_from_this();
    // Installed before the session opens, so no loss can come ahead of its handler. The handler
    // moves to the main thread and drops the message once generation_ has moved on, which a stop
    // also causes: losses handled while a movie is being finished are ignored.
    session_->setSoundLost([weak, generation](const MovieWriter::SoundLoss& loss) {
        runOnMainThread([weak, generation, loss] {
            const std::shared_ptr<X11CaptureStreamRecorder> recorder = weak.lock();
            if (!recorder || generation != recorder->generation_)
                return;
            recorder->log_(QStringLiteral("⚠️ [DEBUG] The microphone went away at %1 s; %2")
                               .arg(loss.at)
                               .arg(loss.replacement.isEmpty()
                                        ? QStringLiteral("recording without sound")
                                        : QStringLiteral("recording ") + loss.replacement));
            if (recorder->soundLost_)
                recorder->soundLost_(loss);
        });
    });
    open(*session_);
    // The microphone's sound when asked for; a microphone that cannot be opened leaves
    // the movie without sound (the log says why).
    std::optional<CaptureInput> microphone;
    if (options.includeMicrophone)
        microphone = permissions_->microphoneInput();
    session_->startWriting(
        path, microphone,
        [weak, generation, completion, path](const std::optional<AppError>& error,
                                             const std::optional<AppError>& audioProblem,
                                             std::chrono::steady_clock::time_point firstPicture) {
            // Only weak here: the last reference must never be dropped on the capture thread.
            // A start that failed leaves no file behind (its writer's, when it had one, went with it).
            if (error)
                removeTakeFile(path);
            runOnMainThread([weak, generation, completion, error, audioProblem, firstPicture] {
                std::shared_ptr<X11CaptureStreamRecorder> recorder = weak.lock();
                if (!recorder) {
                    // Without its recorder a start cannot count as successful, so even a good
                    // answer becomes an error here. The caller is still answered, unlike in
                    // stopRecording.
                    if (completion)
                        completion(error ? *error
                                         : AppError{QStringLiteral("CaptureSession"), 1,
                                                    QStringLiteral("The capture was closed")});
                    return;
                }
                if (error) {
                    AppError reported = *error;
                    if (error->domain == QLatin1String("CaptureSession") && error->code == 6)
                        reported = ScreenCaptureError::make(ScreenCaptureError::cannotAddVideoInput);
                    // session_ is dropped only while it still belongs to this start. After a newer
                    // start it holds that take's capture, and after a stop the stop's own answer
                    // releases it.
                    if (generation == recorder->generation_)
                        recorder->session_.reset();
                    recorder->fail(reported, completion);
                    return;
                }
                if (audioProblem)
                    recorder->log_(QStringLiteral("⚠️ [DEBUG] Recording without sound: ") +
                                   errorDescription(*audioProblem));
                // After a stop or a newer start the time is not stored, but completion still hears
                // that this start succeeded.
                if (generation == recorder->generation_)
                    recorder->firstPicture_ = firstPicture;
                recorder->log_(QStringLiteral("✅ [DEBUG] Recording started successfully!"));
                if (completion)
                    completion(std::nullopt);
            });
        });
}

void X11CaptureStreamRecorder::stopRecording(StopCompletion completion) {
    // session_ stays set while a movie is being finished, so stopping_ is needed to turn away a
    // second stop in that interval.
    if (!session_ || stopping_) {
        if (completion)
            completion(
                RecordingResult::failure(ScreenCaptureError::make(ScreenCaptureError::noActiveCapture)));
        return;
    }
    recording_ = false;
    stopping_ = true;
    // Gives the stop its own number and at the same time outdates the callbacks of the start it
    // ends.
    const uint64_t generation = ++generation_;
    std::weak_ptr<X11CaptureStreamRecorder> weak = weak_from_this();
    // stopWriting returns the stop time directly, so stopTime() can be read while the movie is
    // still being finished; the path or the error arrives through the callback.
    stopTime_ = session_->stopWriting(
        [weak, generation, completion](const std::optional<AppError>& error, const QString& path) {
            runOnMainThread([weak, generation, completion, error, path] {
                std::shared_ptr<X11CaptureStreamRecorder> self = weak.lock();
                // A recorder released while its stop finished answers nothing.
                if (!self)
                    return;
                // If a new start came in meanwhile, session_ is already the new take's session,
                // and closing it here would end the wrong recording. The older stop still gets its
                // answer below.
                if (generation == self->generation_) {
                    self->stopping_ = false;
                    self->session_->close();
                    self->session_.reset();
                }
                // Called after the state is cleared, so the caller may start the next recording
                // from inside it.
                if (completion)
                    completion(error ? RecordingResult::failure(*error) : RecordingResult::success(path));
            });
        });
}

} // namespace tavrello
