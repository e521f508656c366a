#pragma once

#include "document/AppError.h"
#include "recording/CaptureInput.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrello {

// Whether a kind of capture may go ahead. The numbers are the ones the checks branch on;
// values outside 0 to 3 are possible and mean "unknown".
enum class AuthorizationStatus : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

// One screen that can be recorded, with what opens it.
struct ShareableDisplay {
    uint32_t displayID = 0;
    int width = 0;
    int height = 0;
    CaptureInput input; // without frame rate and pointer options
};

// What may be recorded at this moment: the displays, windows and applications of the screen.
struct ShareableContent {
    QList<ShareableDisplay> displays;
    int windows = 0;
    int applications = 0;
};
// One line per display for reports, each after prefix: "Display 0: ID=0, Size=1440x900".
QStringList displayLines(const QString& prefix, const ShareableContent& content);

// Why a device or a display cannot be used, in the domain "CapturePermissions": it does not
// exist, this user may not open it, or it fails otherwise. The message names it.
namespace CaptureProblem {
constexpr const char* domain = "CapturePermissions";
constexpr int missing = 1;
constexpr int refused = 2;
constexpr int unusable = 3;
inline bool isMissing(const std::optional<AppError>& error) {
    return error && error->domain == QLatin1String(domain) && error->code == missing;
}
} // namespace CaptureProblem

struct ShareableContentResult {
    std::optional<ShareableContent> content;
    std::optional<AppError> error;
};

// Answers "may this be captured?" and "what opens it?" for the camera, the microphone and the
// screen. On Linux access means that the device or display can be opened: there is no system
// prompt, so a request answers what a check finds. Tests put a provider of their own in place
// with setShared().
class CapturePermissions {
public:
    virtual ~CapturePermissions() = default;

    // The camera that recordings use, if any is found.
    virtual std::optional<CaptureInput> cameraInput() = 0;
    virtual AuthorizationStatus cameraStatus() = 0;
    // Calls answer with whether access is granted (at once, or later on any thread).
    virtual void requestCameraAccess(std::function<void(bool granted)> answer) = 0;
    // Why the camera cannot be opened while its status is not authorized (a CaptureProblem
    // naming it); nothing when no reason is known.
    virtual std::optional<AppError> cameraProblem() { return std::nullopt; }
    // The microphone that recordings with sound use.
    virtual std::optional<CaptureInput> microphoneInput() = 0;
    virtual AuthorizationStatus microphoneStatus() = 0;
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> answer) = 0;

    // Whether the screen can be captured, asking nobody.
    virtual bool screenCapturePreflight() = 0;
    // Asks for screen capture where the system asks the user; answers whether it is allowed.
    virtual bool requestScreenCaptureAccess() = 0;
    // Lists the displays, windows and applications (may block briefly: call off the UI thread
    // where possible).
    virtual ShareableContentResult shareableContent() = 0;
    // The X11 display of the session (":0"), or empty.
    virtual QString displayName() = 0;

    // The provider in force: the machine's own unless a test set another.
    static std::shared_ptr<CapturePermissions> shared();
    static void setShared(std::shared_ptr<CapturePermissions> provider);
};

// The machine's answers: cameras are Video4Linux devices (or the input set in the settings
// "cameraInputFormat"/"cameraInput"), the microphone the PulseAudio default source (or
// "microphoneInputFormat"/"microphoneInput"), the screen the X11 display in DISPLAY.
class SystemCapturePermissions : public CapturePermissions {
public:
    std::optional<CaptureInput> cameraInput() override;
    AuthorizationStatus cameraStatus() override;
    void requestCameraAccess(std::function<void(bool)> answer) override;
    std::optional<AppError> cameraProblem() override;
    std::optional<CaptureInput> microphoneInput() override;
    AuthorizationStatus microphoneStatus() override;
    void requestMicrophoneAccess(std::function<void(bool)> answer) override;
    bool screenCapturePreflight() override;
    bool requestScreenCaptureAccess() override;
    ShareableContentResult shareableContent() override;
    QString displayName() override;
};

// The screen of an X11 display name that stands for the main display (":0.1" is screen 1,
// ":0" screen 0).
uint32_t mainDisplayID(const QString& displayName);

// The camera's own name for people: a Video4Linux device's card name as its driver reports
// it ("Integrated Camera"), "Generated picture (testsrc2)" for one of FFmpeg's generated
// sources; the device path when the device does not answer. Opens the device: call off the
// UI thread.
QString cameraName(const CaptureInput& camera);

// The text of a status for messages and diagnostics ("authorized", …, "unknown (7)").
QString authorizationStatusText(AuthorizationStatus status);

} // namespace tavrello
