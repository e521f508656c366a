#include "recording/PortalScreenCastRecorder.h"

#include "recording/MainThread.h"
#include "recording/PipeWireScreenStream.h"
#include "recording/ScreenCastPortal.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

namespace tavrello {

namespace {

// How long PipeWire may take to answer before a start says it does not: it answers in
// milliseconds when it runs.
constexpr std::chrono::seconds pipeWireLimit{2};
// How long the end of a share the desktop closed waits for the screen stream to say why it ended.
constexpr std::chrono::milliseconds closedWordWait{500};

} // namespace

PortalScreenCastRecorder::PortalScreenCastRecorder(std::shared_ptr<CapturePermissions> permissions,
                                                   const QDBusConnection& bus,
                                                   std::chrono::milliseconds questionLimit)
    : X11CaptureStreamRecorder(std::move(permissions)), bus_(bus), questionLimit_(questionLimit) {}

PortalScreenCastRecorder::~PortalScreenCastRecorder() {
    endCast();
}

std::shared_ptr<PortalScreenCastRecorder> PortalScreenCastRecorder::self() {
    return std::static_pointer_cast<PortalScreenCastRecorder>(shared_from_this());
}

void PortalScreenCastRecorder::requestPermission(PermissionCompletion completion) {
    log_(QStringLiteral("🔍 [DEBUG] Starting permission check process..."));
    log_(QStringLiteral("🔍 [DEBUG] Session type: ") + sessionTypeName() +
         QStringLiteral(" (the screen is shared through the desktop portal)"));
    std::weak_ptr<PortalScreenCastRecorder> weak = self();
    // Asked without blocking the window: a portal that hangs answers within the probe's limit.
    ScreenCastPortal::probe(
        bus_, QCoreApplication::instance(), [weak, completion](const ScreenCastPortalInfo& info) {
            const std::optional<AppError> problem = ScreenCastPortal::problem(info);
            if (std::shared_ptr<PortalScreenCastRecorder> recorder = weak.lock()) {
                if (problem) {
                    recorder->log_(QStringLiteral("❌ [DEBUG] ") + problem->message);
                    if (!info.detail.isEmpty())
                        recorder->log_(QStringLiteral("❌ [DEBUG] Session bus: ") + info.detail);
                    // A portal that did not answer is missing nothing: it is said as the start's
                    // error, and Record may be pressed again. What is missing is named on the
                    // sheet, as a missing display is.
                    recorder->permissionProblem_ = ScreenCastPortalError::isTransient(problem)
                                                       ? *problem
                                                       : AppError{QString::fromLatin1(CaptureProblem::domain),
                                                                  CaptureProblem::missing, problem->message};
                } else {
                    recorder->log_(
                        QStringLiteral("✅ [DEBUG] The desktop portal can share the screen (ScreenCast "
                                       "version %1)")
                            .arg(info.version));
                    recorder->permissionProblem_.reset();
                }
            }
            if (completion)
                completion(!problem);
        });
}

void PortalScreenCastRecorder::startRecording(const QString& outputPath, const ScreenCaptureOptions& options,
                                              StartCompletion completion) {
    log_(QStringLiteral("🎬 [DEBUG] Starting recording process..."));
    log_(QStringLiteral("🎬 [DEBUG] Output URL: ") + outputPath);
    endCast();
    recording_ = true;
    // The desktop shares the screen through PipeWire: without it, its portal's backend fails
    // with words that blame itself, or hangs for good. PipeWire is asked first, off the window's
    // thread.
    log_(QStringLiteral("🎬 [DEBUG] Asking PipeWire whether it runs..."));
    const uint64_t cast = ++cast_;
    std::weak_ptr<PortalScreenCastRecorder> weak = self();
    QThreadPool::globalInstance()->start([weak, cast, outputPath, options, completion] {
        const std::optional<AppError> problem = pipeWireProblem(pipeWireLimit);
        runOnMainThread([weak, cast, outputPath, options, completion, problem] {
            std::shared_ptr<PortalScreenCastRecorder> recorder = weak.lock();
            if (!recorder) {
                if (completion)
                    completion(
                        problem.value_or(ScreenCaptureError::make(ScreenCaptureError::noActiveCapture)));
                return;
            }
            // Another start (or the recorder's end) came meanwhile: this one is over.
            if (cast != recorder->cast_ || !recorder->recording_) {
                if (completion)
                    completion(ScreenCastPortalError::make(ScreenCastPortalError::cancelled));
                return;
            }
            if (problem) {
                recorder->fail(*problem, completion);
                return;
            }
            recorder->askPortal(outputPath, options, completion);
        });
    });
}

void PortalScreenCastRecorder::askPortal(const QString& outputPath, const ScreenCaptureOptions& options,
                                         StartCompletion completion) {
    log_(QStringLiteral("🎬 [DEBUG] Asking the desktop to share the screen..."));
    portal_ = new ScreenCastPortal(bus_, nullptr, questionLimit_);
    // The end of an earlier take's share, heard late, is no end of this one.
    const uint64_t cast = cast_;
    std::weak_ptr<PortalScreenCastRecorder> weak = self();
    QObject::connect(portal_, &ScreenCastPortal::closed, portal_, [weak, cast] {
        // The portal gives no time of its own: the share ended when this is heard. The desktop
        // also closes the share when PipeWire stopped under it, and may say so first: the
        // stream's own word on why it ended (heard a moment later) is waited for a little.
        const auto heard = std::chrono::steady_clock::now();
        QTimer::singleShot(closedWordWait, QCoreApplication::instance(), [weak, cast, heard] {
            if (std::shared_ptr<PortalScreenCastRecorder> recorder = weak.lock())
                recorder->onStreamEnded(cast, heard,
                                        QStringLiteral("the desktop stopped sharing the screen"));
        });
    });
    QObject::connect(portal_, &ScreenCastPortal::askingUser, portal_, [weak, cast](DesktopWait wait) {
        std::shared_ptr<PortalScreenCastRecorder> recorder = weak.lock();
        if (!recorder || cast != recorder->cast_)
            return;
        if (wait == DesktopWait::dialog)
            recorder->log_(QStringLiteral("🎬 [DEBUG] The desktop shows its dialog"));
        else if (wait == DesktopWait::chooser)
            recorder->log_(QStringLiteral("🎬 [DEBUG] The desktop's portal runs its chooser"));
        else if (wait == DesktopWait::desktop)
            recorder->log_(QStringLiteral("🎬 [DEBUG] Waiting for the desktop, which shows nothing"));
        if (recorder->asking_)
            recorder->asking_(wait);
    });
    portal_->start(options.includeCursor, [weak, cast, outputPath, options, completion](
                                              const std::optional<AppError>& error, int fd, uint32_t node) {
        std::shared_ptr<PortalScreenCastRecorder> recorder = weak.lock();
        if (!recorder) {
            if (fd >= 0)
                ::close(fd);
            if (completion)
                completion(error.value_or(ScreenCaptureError::make(ScreenCaptureError::noActiveCapture)));
            return;
        }
        if (error) {
            recorder->endCast();
            // The user's no is a missing permission: the sheet offers to check again.
            if (ScreenCastPortalError::isRefusal(error))
                recorder->permissionProblem_ = error;
            recorder->fail(*error, completion);
            return;
        }
        recorder->log_(QStringLiteral("🎬 [DEBUG] The desktop shares PipeWire node %1").arg(node));
        std::optional<AppError> streamError;
        std::shared_ptr<PipeWireScreenStream> stream = PipeWireScreenStream::connect(
            fd, node, options.effectiveFramesPerSecond(),
            [weak, cast](std::chrono::steady_clock::time_point endedAt, const QString& why) {
                runOnMainThread([weak, cast, endedAt, why] {
                    if (std::shared_ptr<PortalScreenCastRecorder> owner = weak.lock())
                        owner->onStreamEnded(cast, endedAt, why);
                });
            },
            streamError);
        if (!stream) {
            recorder->endCast();
            recorder->fail(*streamError, completion);
            return;
        }
        recorder->beginTake([stream](CaptureSession& session) { session.open(stream, nullptr); }, outputPath,
                            options, completion);
    });
}

void PortalScreenCastRecorder::cancelStart() {
    if (portal_)
        portal_->cancel();
}

void PortalScreenCastRecorder::stopRecording(StopCompletion completion) {
    std::weak_ptr<PortalScreenCastRecorder> weak = self();
    X11CaptureStreamRecorder::stopRecording([weak, completion](const RecordingResult& result) {
        if (std::shared_ptr<PortalScreenCastRecorder> recorder = weak.lock())
            recorder->endCast();
        if (completion)
            completion(result);
    });
}

void PortalScreenCastRecorder::onStreamEnded(uint64_t cast, std::chrono::steady_clock::time_point endedAt,
                                             const QString& why) {
    if (cast != cast_ || !recording_ || stopping_)
        return;
    log_(QStringLiteral("⏹ [DEBUG] The screen stream stopped (%1): the recording ends").arg(why));
    if (ended_)
        ended_(endedAt, why);
}

void PortalScreenCastRecorder::endCast() {
    if (!portal_)
        return;
    portal_->close();
    portal_->deleteLater();
    portal_ = nullptr;
}

} // namespace tavrello
