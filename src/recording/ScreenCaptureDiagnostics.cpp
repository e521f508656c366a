/*
 * Reports, line by line through a sink, what screen capture can do on this machine, from a simple
 * preflight to a short real capture. The longer checks are chains of callbacks: the shareable
 * content is listed on the global thread pool, follow-up steps go through runOnMainThread, and
 * captured frames are counted under a lock. Sinks and done callbacks are copied into the later
 * steps, which can run after the starting function has returned. Because lines come from more than
 * one thread, a sink has to accept calls from any of them.
 */
#include "recording/ScreenCaptureDiagnostics.h"

#include "recording/ScreenCastPortal.h"

#include "recording/CaptureSession.h"
#include "recording/MainThread.h"
#include "recording/X11CaptureStreamRecorder.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QPointer>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

namespace tavrello {

namespace {

// Keeps a capture of the end-to-end test on the main thread until the test ends.
class SessionHolder : public QObject {
public:
    // The holder owns one reference to the session and gives it up when it is deleted, either at
    // the end of the test or together with its parent.
    SessionHolder(std::shared_ptr<CaptureSession> session, QObject* parent)
        : QObject(parent), session_(std::move(session)) {}

private:
    std::shared_ptr<CaptureSession> session_;
};

QString granted(bool value) {
    return value ? QStringLiteral("✅ Granted") : QStringLiteral("❌ Denied");
}

QString line(QChar c, int count) {
    return QString(count, c);
}

QString orUnknown(const QString& text) {
    return text.isEmpty() ? QStringLiteral("Unknown") : text;
}

// The prefix lets two reports with different layouts share these lines. An empty display name is
// shown as NOT SET, so the line never ends in nothing.
void sessionLines(const DiagnosticSink& sink, const QString& prefix,
                  const std::shared_ptr<CapturePermissions>& p) {
    const QString display = p->displayName();
    sink(prefix + QStringLiteral("X11 display: ") +
         (display.isEmpty() ? QStringLiteral("NOT SET") : display));
    sink(prefix + QStringLiteral("Session type: ") + sessionTypeName());
}

} // namespace

void reportScreenCastPortal(const DiagnosticSink& sink, const QDBusConnection& bus) {
    sink(QStringLiteral("   Screen recording road: ") +
         (isWaylandSession() ? QStringLiteral("desktop portal (Wayland session)")
                             : QStringLiteral("X11 display (x11grab)")));
    // One probe feeds the portal line, the interface line and the problem at the end, so the three
    // describe the same moment.
    const ScreenCastPortalInfo info = ScreenCastPortal::probeNow(bus);
    // The missing answer is tested first: a bus that did not answer says nothing about whether the
    // portal is there, so it gets its own text instead of "Not on the session bus".
    sink(QStringLiteral("   Desktop portal: ") +
         (!info.answered
              ? QStringLiteral("❌ org.freedesktop.portal.Desktop on the session bus, not answering")
          : info.portal ? QStringLiteral("✅ org.freedesktop.portal.Desktop on the session bus")
                        : QStringLiteral("❌ Not on the session bus")));
    sink(QStringLiteral("   ScreenCast interface: ") + (info.screenCast
                                                            ? QStringLiteral("✅ Version %1").arg(info.version)
                                                            : QStringLiteral("❌ Not offered")));
    // The portal only hands the request on: the backend is what shares the screen, and what
    // fails when it is not running or broken.
    if (const std::optional<ScreenCastBackend> backend = screenCastBackend()) {
        // The connection and its interface pointer are tested before the call through that
        // pointer. Without a connection the backend simply counts as not running.
        const bool running = bus.isConnected() && bus.interface() &&
                             bus.interface()->isServiceRegistered(backend->busName).value();
        sink(QStringLiteral("   Portal backend for screen casts: %1 %2 (%3)")
                 .arg(running ? QStringLiteral("✅") : QStringLiteral("❌"), backend->program(),
                      backend->busName) +
             (running ? QStringLiteral(", running")
                      : QStringLiteral(", not running now (the desktop portal starts it when first asked)")));
    } else {
        sink(QStringLiteral("   Portal backend for screen casts: ❌ None installed for this desktop"));
    }
    // A portal problem is printed in a Wayland session only; elsewhere the recording goes through
    // the X11 display and does not depend on the portal.
    if (const std::optional<AppError> problem = ScreenCastPortal::problem(info);
        problem && isWaylandSession())
        sink(QStringLiteral("   ") + problem->message);
}

void printDiagnosticLine(const QString& text) {
    // A function-local static is one mutex for all callers, so a line and its newline are not
    // split by a line from another thread.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Flushing after each line keeps the report visible up to the last step reached, even when
    // standard output is a pipe or a later step hangs.
    std::fflush(stdout);
}

// Each side is capped by itself, without keeping the proportions: 2560 by 1440 and 3440 by 1440
// both give 1920x1080, while 1280 by 720 stays as it is.
QString diagnosticStreamSize(int width, int height) {
    return QStringLiteral("%1x%2").arg(std::min(width, 1920)).arg(std::min(height, 1080));
}

// Runs entirely on the calling thread, so its last line is written before it returns and no done
// callback is needed.
void testBasicPermissions(const std::shared_ptr<CapturePermissions>& permissions,
                          const DiagnosticSink& sink) {
    sink(QStringLiteral("🔍 [BASIC TEST] Testing basic system permissions..."));
    const bool preflight = permissions->screenCapturePreflight();
    sink(QStringLiteral("🔍 [BASIC TEST] Screen capture preflight (X11 display opens): ") +
         granted(preflight));
    // Access is requested only after a failed preflight. The preflight is then asked again, so the
    // report shows both the answer to the request and the state after it.
    if (!preflight) {
        sink(QStringLiteral("🔍 [BASIC TEST] Requesting permission..."));
        sink(QStringLiteral("🔍 [BASIC TEST] Screen capture request: ") +
             granted(permissions->requestScreenCaptureAccess()));
        sink(QStringLiteral("🔍 [BASIC TEST] Post-request preflight: ") +
             granted(permissions->screenCapturePreflight()));
    }
    sink(QStringLiteral("🔍 [BASIC TEST] Application: ") + orUnknown(QCoreApplication::applicationName()));
    sessionLines(sink, QStringLiteral("🔍 [BASIC TEST] "), permissions);
}

// The sections up to the system information are written on the calling thread before this returns;
// only the listing of the shareable content is left to the pool.
void runPermissionDiagnostic(const std::shared_ptr<CapturePermissions>& permissions,
                             const DiagnosticSink& sink, std::function<void()> done) {
    sink(QStringLiteral("🔬 [DIAGNOSTIC] Starting comprehensive permission diagnostic..."));
    sink(line(QLatin1Char('='), 80));

    sink(QStringLiteral("📦 [APPLICATION] Application Information:"));
    sink(QStringLiteral("   Name: ") + orUnknown(QCoreApplication::applicationName()));
    sink(QStringLiteral("   Executable Path: ") + orUnknown(QCoreApplication::applicationFilePath()));
    sink(QStringLiteral("   Version: ") + orUnknown(QCoreApplication::applicationVersion()));
    sink(line(QLatin1Char('-'), 40));

    sink(QStringLiteral("🔐 [DEVICES] Capture Devices:"));
    const std::optional<CaptureInput> camera = permissions->cameraInput();
    sink(QStringLiteral("   Camera: ") + (camera ? QStringLiteral("%1 %2").arg(camera->format, camera->url)
                                                 : QStringLiteral("❌ None found")));
    // The access line depends on a device having been found; a machine without a camera gets the
    // "None found" line alone. The microphone below follows the same rule.
    if (camera)
        sink(QStringLiteral("   Camera Access: ") + authorizationStatusText(permissions->cameraStatus()));
    const std::optional<CaptureInput> microphone = permissions->microphoneInput();
    sink(QStringLiteral("   Microphone: ") +
         (microphone ? QStringLiteral("%1 %2").arg(microphone->format, microphone->url)
                     : QStringLiteral("❌ None found")));
    if (microphone)
        sink(QStringLiteral("   Microphone Access: ") +
             authorizationStatusText(permissions->microphoneStatus()));
    sink(line(QLatin1Char('-'), 40));

    sink(QStringLiteral("🔒 [SYSTEM] System Permission Status:"));
    // Kept for the API test section further down, so both preflight lines show the same result.
    const bool preflight = permissions->screenCapturePreflight();
    sink(QStringLiteral("   Screen Recording (X11 preflight): ") + granted(preflight));
    sessionLines(sink, QStringLiteral("   "), permissions);
    reportScreenCastPortal(sink);
    sink(line(QLatin1Char('-'), 40));

    sink(QStringLiteral("💻 [SYSTEM] System Information:"));
    sink(QStringLiteral("   Operating System: ") + QSysInfo::prettyProductName());
    sink(QStringLiteral("   Kernel: ") + QSysInfo::kernelType() + QLatin1Char(' ') +
         QSysInfo::kernelVersion());
    // FFmpeg finds device formats such as x11grab by name only after this registration. Without it
    // the lookup below would fail even where x11grab is built in.
    avdevice_register_all();
    sink(QStringLiteral("   FFmpeg x11grab Input: ") + (av_find_input_format("x11grab")
                                                            ? QStringLiteral("✅ Available")
                                                            : QStringLiteral("❌ Not Available")));
    sink(line(QLatin1Char('-'), 40));

    sink(QStringLiteral("🧪 [API TEST] Testing Screen Capture APIs:"));
    sink(QStringLiteral("   Screen capture preflight: ") +
         (preflight ? QStringLiteral("✅ Success") : QStringLiteral("❌ Failed")));
    // The worker may start after this function has returned, so it is given copies of the shared
    // pointer and the sink instead of the references passed in.
    std::shared_ptr<CapturePermissions> provider = permissions;
    DiagnosticSink out = sink;
    QThreadPool::globalInstance()->start([provider, out, done] {
        out(QStringLiteral("   Testing shareable content..."));
        const ShareableContentResult result = provider->shareableContent();
        if (result.content) {
            out(QStringLiteral("   Shareable Content: ✅ Success"));
            out(QStringLiteral("     Displays: ") + QString::number(result.content->displays.size()));
            out(QStringLiteral("     Windows: ") + QString::number(result.content->windows));
            out(QStringLiteral("     Applications: ") + QString::number(result.content->applications));
            for (const QString& display : displayLines(QStringLiteral("     "), *result.content))
                out(display);
        } else {
            // A result with neither content nor error falls back to a default AppError, so the
            // failure lines are printed in that case too.
            const AppError error = result.error.value_or(AppError{});
            out(QStringLiteral("   Shareable Content: ❌ Failed"));
            out(QStringLiteral("     Error: ") + error.message);
            out(QStringLiteral("     Domain: ") + error.domain);
            out(QStringLiteral("     Code: ") + QString::number(error.code));
        }
        // Handed over after the worker's last line, in the success and the failure case alike.
        if (done)
            runOnMainThread(done);
    });
    // These lines do not wait for the pool: the shareable-content lines can come before, between
    // or after them. A caller who needs the real end of the report relies on done.
    sink(line(QLatin1Char('='), 80));
    sink(QStringLiteral("🔬 [DIAGNOSTIC] Diagnostic complete!"));
}

// The completion holds its own copies of sink and done, since the permission answer may arrive
// after this function has returned.
void reportScreenRecordingPermission(const std::shared_ptr<CapturePermissions>& permissions,
                                     const DiagnosticSink& sink, std::function<void()> done) {
    X11CaptureStreamRecorder::requestPermission(
        permissions,
        [sink, done](bool allowed) {
            sink(QStringLiteral("🧪 [TEST] Permission result: ") +
                 (allowed ? QStringLiteral("true") : QStringLiteral("false")));
            if (done)
                done();
        },
        &screenRecorderLog);
}

namespace {

// The frames a diagnostic capture has read, counted on the capture thread until the stop.
struct FrameTally {
    // Guards count and stopped, which the frame callback and the stop timer both use.
    std::mutex mutex;
    int64_t count = 0;
    // Once this is true the count no longer moves, so the total printed at the stop stays the
    // final one.
    bool stopped = false;
};

} // namespace

// The steps are nested callbacks: permission, content list on the pool, session opening, a wait of
// captureMilliseconds, then the stop. A step that cannot go on reports why and calls finish, so
// the closing lines and done follow a failure as well as a success.
void testCompleteFlow(const std::shared_ptr<CapturePermissions>& permissions, const DiagnosticSink& sink,
                      std::function<void()> done, int captureMilliseconds) {
    sink(QStringLiteral("🧪 [TEST] Starting end-to-end screen capture test..."));
    sink(line(QLatin1Char('='), 60));
    auto finish = [sink, done] {
        sink(line(QLatin1Char('='), 60));
        sink(QStringLiteral("🧪 [TEST] End-to-end test complete!"));
        if (done)
            done();
    };
    std::shared_ptr<CapturePermissions> provider = permissions;
    runOnMainThread([provider, sink, finish, captureMilliseconds] {
        sink(QStringLiteral("📋 [TEST] Step 1: Testing permissions..."));
        X11CaptureStreamRecorder::requestPermission(
            provider,
            [provider, sink, finish, captureMilliseconds](bool allowed) {
                // A refusal is reported but does not end the test; whether it can go on is decided
                // by the content listing that follows.
                sink(QStringLiteral("📋 [TEST] Permission result: ") + granted(allowed));
                sink(QStringLiteral("📋 [TEST] Step 2: Testing shareable content access..."));
                // shareableContent gives its result as a return value, so it is called on the pool
                // to keep the main thread free while it works.
                QThreadPool::globalInstance()->start([provider, sink, finish, captureMilliseconds] {
                    const ShareableContentResult result = provider->shareableContent();
                    runOnMainThread([result, sink, finish, captureMilliseconds] {
                        if (!result.content) {
                            const AppError error = result.error.value_or(AppError{});
                            sink(QStringLiteral("📋 [TEST] ❌ Shareable content access failed: ") +
                                 error.message);
                            sink(QStringLiteral("📋 [TEST] Domain: %1, Code: %2")
                                     .arg(error.domain)
                                     .arg(error.code));
                            finish();
                            return;
                        }
                        sink(QStringLiteral("📋 [TEST] ✅ Shareable content access successful"));
                        sink(QStringLiteral("📋 [TEST] Available displays: ") +
                             QString::number(result.content->displays.size()));
                        sink(QStringLiteral("📋 [TEST] Available windows: ") +
                             QString::number(result.content->windows));
                        // A successful listing can still hold no display, and first() below needs
                        // a list that is not empty.
                        if (result.content->displays.isEmpty()) {
                            sink(QStringLiteral("📋 [TEST] ❌ No displays available for testing"));
                            finish();
                            return;
                        }
                        const ShareableDisplay display = result.content->displays.first();
                        sink(QStringLiteral("📋 [TEST] Step 3: Testing display configuration..."));
                        sink(QStringLiteral("📋 [TEST] Selected display: ID=%1, Size=%2x%3")
                                 .arg(display.displayID)
                                 .arg(display.width)
                                 .arg(display.height));
                        sink(QStringLiteral("📋 [TEST] Step 4: Testing stream creation..."));
                        sink(QStringLiteral("📋 [TEST] Stream config: ") +
                             diagnosticStreamSize(display.width, display.height));
                        // The frame callback, the opening callback and the stop timer share this
                        // tally, so it lives for as long as one of them can still touch it.
                        auto frames = std::make_shared<FrameTally>();
                        auto session = std::make_shared<CaptureSession>();
                        // Set before open, so that the first frame already finds it. It captures
                        // the tally and the sink but not the session, which would otherwise keep
                        // itself alive through its own callback.
                        session->setFrameRead([frames, sink] {
                            // Frames the capture thread reads after the stop was reported say
                            // nothing more: the report ends with the stop.
                            std::lock_guard lock(frames->mutex);
                            if (frames->stopped)
                                return;
                            // Counting and reporting happen under the same lock as the stop, so no
                            // frame line can follow the printed total. The first frame and then
                            // multiples of 30 are reported: 61 frames give lines at 1, 30 and 60.
                            const int64_t count = ++frames->count;
                            if (count == 1)
                                sink(QStringLiteral("📋 [TEST] ✅ First frame received!"));
                            else if (count % 30 == 0)
                                sink(QStringLiteral("📋 [TEST] Frame count: ") + QString::number(count));
                        });
                        sink(QStringLiteral("📋 [TEST] Step 5: Testing capture start..."));
                        std::weak_ptr<CaptureSession> weak = session;
                        // The session lives on the main thread, in a holder that goes when the test ends.
                        auto* holder = new SessionHolder(session, qApp);
                        // Becomes null when the holder is deleted earlier, for instance with the
                        // application, so finishHeld does not touch a dead object.
                        QPointer<SessionHolder> held(holder);
                        auto finishHeld = [held, finish] {
                            // Deferred deletion gives up the holder's reference from the event
                            // loop, after the running callback has returned, not in the middle of
                            // it.
                            if (held)
                                held->deleteLater();
                            finish();
                        };
                        session->open(
                            CaptureInput::x11Screen(display.input.url, 30, true),
                            // Weak: the capture thread must never hold the last reference to its session.
                            [weak, frames, sink, finish = finishHeld, captureMilliseconds](
                                const std::optional<AppError>& error, const CaptureSession::Format&) {
                                // The error is captured by value because the reference belongs to
                                // the caller of this callback and may be gone when the main thread
                                // gets here.
                                runOnMainThread([weak, frames, sink, finish, captureMilliseconds,
                                                 error]() mutable {
                                    // The strong reference keeps the session alive for the rest of
                                    // this step. If the lock fails, the session is already gone
                                    // and only the closing lines remain to be written.
                                    std::shared_ptr<CaptureSession> capture = weak.lock();
                                    if (!capture) {
                                        finish();
                                        return;
                                    }
                                    if (error) {
                                        sink(QStringLiteral("📋 [TEST] ❌ Stream creation/testing failed: ") +
                                             error->message);
                                        sink(QStringLiteral("📋 [TEST] Domain: %1, Code: %2")
                                                 .arg(error->domain)
                                                 .arg(error->code));
                                        // Closed explicitly, because finish only schedules the
                                        // deletion of the holder and the session would otherwise
                                        // stay open until then.
                                        capture->close();
                                        finish();
                                        return;
                                    }
                                    sink(QStringLiteral("📋 [TEST] ✅ Capture started successfully"));
                                    // The timer's lambda holds a strong reference through the
                                    // wait. With qApp as its context, the call is dropped if the
                                    // application object goes first.
                                    QTimer::singleShot(
                                        captureMilliseconds, qApp, [capture, frames, sink, finish]() mutable {
                                            int64_t received = 0;
                                            {
                                                // The scope releases the lock before close(). A
                                                // frame callback waiting for it can then get in, see
                                                // stopped and return, instead of being blocked while
                                                // the session closes.
                                                std::lock_guard lock(frames->mutex);
                                                frames->stopped = true;
                                                received = frames->count;
                                            }
                                            sink(QStringLiteral("📋 [TEST] Frames received: ") +
                                                 QString::number(received));
                                            capture->close();
                                            // Gives up this lambda's reference early, which is why
                                            // the lambda is mutable; the holder keeps its own
                                            // until finish has it deleted.
                                            capture.reset();
                                            sink(QStringLiteral("📋 [TEST] ✅ Capture stopped successfully"));
                                            finish();
                                        });
                                });
                            });
                    });
                });
            },
            &screenRecorderLog);
    });
}

} // namespace tavrello
