#pragma once

#include "recording/CapturePermissions.h"

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>

namespace tavrello {

// The screen-capture diagnostics of the Debug menu. Each reports by lines (standard output
// unless another sink is given) and changes nothing in the application; they print only what
// they actually checked on this machine.
using DiagnosticSink = std::function<void(const QString& line)>;

// Writes one line to standard output (safe from any thread).
void printDiagnosticLine(const QString& line);

// Application, capture devices, screen permission, system and a shareable-content test (its
// second half answers later, from a worker thread; done is called after its last line).
void runPermissionDiagnostic(
    const std::shared_ptr<CapturePermissions>& permissions = CapturePermissions::shared(),
    const DiagnosticSink& sink = &printDiagnosticLine, std::function<void()> done = {});
// The screen-capture preflight, a request when it fails, and the session facts.
void testBasicPermissions(
    const std::shared_ptr<CapturePermissions>& permissions = CapturePermissions::shared(),
    const DiagnosticSink& sink = &printDiagnosticLine);
// Returns at once; then checks the permission, lists the shareable content, captures the first
// display for about 2 seconds and reports how many frames arrived. done follows the last line.
void testCompleteFlow(const std::shared_ptr<CapturePermissions>& permissions = CapturePermissions::shared(),
                      const DiagnosticSink& sink = &printDiagnosticLine, std::function<void()> done = {},
                      int captureMilliseconds = 2000);
// "Test Screen Recording": the recorder's permission check, then "🧪 [TEST] Permission result: "
// with true or false.
void reportScreenRecordingPermission(
    const std::shared_ptr<CapturePermissions>& permissions = CapturePermissions::shared(),
    const DiagnosticSink& sink = &printDiagnosticLine, std::function<void()> done = {});

// The road of screen recordings in this session, whether the desktop portal is on the session
// bus and which version of its ScreenCast interface it offers (a blocking look at the bus).
void reportScreenCastPortal(const DiagnosticSink& sink,
                            const QDBusConnection& bus = QDBusConnection::sessionBus());

// The stream size the end-to-end test reports for a display: each side at most 1920 x 1080.
QString diagnosticStreamSize(int width, int height);

} // namespace tavrello
