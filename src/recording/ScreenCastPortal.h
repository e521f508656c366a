#pragma once

#include "document/AppError.h"
#include "recording/DesktopWait.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tavrello {

// Whether the desktop session is a Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE
// "wayland"), whatever kind of client the application itself is: there the X11 display belongs
// to XWayland, which does not see the desktop, and the screen is recorded through the portal.
bool isWaylandSession(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// The session type for people: "wayland", "x11" or what XDG_SESSION_TYPE says ("unknown" when unset).
QString sessionTypeName(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The desktop's backend of the portal for screen casts (the program that really shares the
// screen for the desktop portal), as the portal picks it.
struct ScreenCastBackend {
    QString name;    // "wlr": its program and its package are xdg-desktop-portal-<name>
    QString busName; // "org.freedesktop.impl.portal.desktop.wlr"
    QString program() const { return QStringLiteral("xdg-desktop-portal-") + name; }
    friend bool operator==(const ScreenCastBackend&, const ScreenCastBackend&) = default;
};

// What the desktop portal offers for screen casts.
struct ScreenCastPortalInfo {
    bool portal = false;     // org.freedesktop.portal.Desktop answers on the session bus
    bool answered = true;    // false: it is there but did not answer in time (hung or stopped)
    bool screenCast = false; // and has the ScreenCast interface
    uint version = 0;        // of the ScreenCast interface
    uint sourceTypes = 0;    // 1 monitor, 2 window, 4 virtual
    uint cursorModes = 0;    // 1 hidden, 2 embedded, 4 metadata
    QString detail;          // the bus's answer when something is missing
    // When the portal runs without the ScreenCast interface: the backend its files pick for this
    // desktop, whether the bus could start it (nothing: the bus knows no such service, it is not
    // installed) and, when it could not, the bus's words.
    std::optional<ScreenCastBackend> backend;
    std::optional<bool> backendStarts;
    QString backendError;
};

// The backend the portal would use for screen casts in this desktop: from its portal files
// (XDG_DESKTOP_PORTAL_DIR, else /usr/share/xdg-desktop-portal/portals), the first that offers
// screen casts and names a desktop of XDG_CURRENT_DESKTOP (in its order) in UseIn, else the
// first that offers screen casts at all, as the portal itself falls back. Nothing when none does.
std::optional<ScreenCastBackend>
screenCastBackend(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// The backend a portal's error text names ("…org.freedesktop.impl.portal.desktop.wlr…").
std::optional<ScreenCastBackend> backendNamedIn(const QString& text);
// Whether the backend shows its own dialog in Start, unless the desktop restores the screen the
// user chose before: GNOME's and KDE's do. xdg-desktop-portal-wlr asks nothing in Start; it runs
// its chooser, a program of its own, in SelectSources.
bool asksInStart(const ScreenCastBackend& backend);

// The errors of the portal road, in the domain "ScreenCastPortal", with what a person reads.
namespace ScreenCastPortalError {
constexpr const char* domain = "ScreenCastPortal";
constexpr int noPortal = 1;
constexpr int noScreenCast = 2;
constexpr int refused = 3;
constexpr int failed = 4;
constexpr int notAnswered = 5;
constexpr int cancelled = 6;
AppError make(int code, const QString& detail = QString());
// The desktop answered a request with an error: what did not work (the backend, and whether it
// runs, when known) and what to do about it. detail: the portal's own words, if any.
AppError backendFailed(const QString& detail, const std::optional<ScreenCastBackend>& backend,
                       std::optional<bool> backendRunning);
// A step that asks no person got no answer in time: what was asked (a sentence saying what did
// not answer) and who to restart.
AppError unanswered(const QString& what, const QString& restart);
// Whether error is the user's no in the desktop's dialog.
inline bool isRefusal(const std::optional<AppError>& error) {
    return error && error->domain == QLatin1String(domain) && error->code == refused;
}
// Whether error is the user's own Cancel of a start that waited for the desktop.
inline bool isCancel(const std::optional<AppError>& error) {
    return error && error->domain == QLatin1String(domain) && error->code == cancelled;
}
// Whether error is a part of the desktop that did not answer in time, or failed as it started:
// nothing is missing, and Record may be pressed again.
inline bool isTransient(const std::optional<AppError>& error) {
    return error && error->domain == QLatin1String(domain) &&
           (error->code == notAnswered || error->code == failed);
}
} // namespace ScreenCastPortalError

// One screen-cast session of the desktop portal (org.freedesktop.portal.ScreenCast) over the
// session bus: CreateSession, SelectSources (a monitor; the pointer drawn in when the portal
// offers it; remembered by the desktop, its restore token kept in the settings), Start and
// OpenPipeWireRemote. The desktop asks the user in SelectSources (xdg-desktop-portal-wlr runs
// its chooser there) or in Start (GNOME's and KDE's backends), or asks nothing (a remembered
// answer, a chooser set to none); a desktop that is stuck answers neither. Lives on the main
// thread; every answer comes later through the event loop.
class ScreenCastPortal : public QObject {
    Q_OBJECT
public:
    // The PipeWire remote (a descriptor the caller owns) and the node of the shared monitor, or
    // why there is none.
    using Started =
        std::function<void(const std::optional<AppError>& error, int pipeWireFd, uint32_t nodeId)>;

    // How long each step that asks no person (the probe, creating the session, opening the
    // PipeWire remote) may take before the start fails.
    static constexpr std::chrono::seconds stepLimit{5};
    // How long each step that may hold the desktop's own question to the user (SelectSources,
    // where wlr's chooser asks, and Start, where GNOME's dialog asks) may stay unanswered: long
    // enough for a person to choose a screen; a desktop whose backend hangs never answers it.
    static constexpr std::chrono::seconds questionLimit{60};

    explicit ScreenCastPortal(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr,
                              std::chrono::milliseconds questionLimit = ScreenCastPortal::questionLimit);
    // Closes the session.
    ~ScreenCastPortal() override;

    // Asks the bus what the portal offers, without waiting: answered is called once, later,
    // through context's event loop (never after context has gone), within about stepLimit.
    static void probe(const QDBusConnection& bus, QObject* context,
                      std::function<void(const ScreenCastPortalInfo&)> answered);
    // The same, blocking up to stepLimit: for reports printed off the window's thread.
    static ScreenCastPortalInfo probeNow(const QDBusConnection& bus = QDBusConnection::sessionBus());
    // Why the screen cannot be recorded through this portal, or nothing.
    static std::optional<AppError> problem(const ScreenCastPortalInfo& info);

    // Runs the whole request once; started is called exactly once.
    void start(bool includeCursor, Started started);
    // Gives up a start that has not answered yet (the user's Cancel): started hears
    // ScreenCastPortalError::cancelled. Nothing once it has answered.
    void cancel();
    // Ends the session (the desktop stops sharing).
    void close();

    // The settings key of the restore token.
    static QString restoreTokenKey();
    // How often the backend's processes are looked at for a chooser while the desktop is asked.
    static constexpr std::chrono::milliseconds chooserLook{100};
    // How long a program the backend started must have run to be a chooser: one it tries that
    // is not installed ends within moments, even on a machine so busy that it takes a tenth of
    // a second; a chooser stays until a person has picked a screen.
    static constexpr std::chrono::milliseconds chooserAge{500};

signals:
    // The desktop ended the session itself (the user stopped sharing).
    void closed();
    // What the start waits on from SelectSources until Start answers: the desktop's dialog (in
    // Start, on a desktop that shows one there and was given no screen it restores), a chooser
    // its portal runs (a program the backend started, running), else the desktop itself, which
    // shows nothing (a remembered answer, or a desktop that is stuck); DesktopWait::none once
    // the desktop answered, or the start ended.
    void askingUser(DesktopWait wait);

private slots:
    void onSessionClosed(const QVariantMap& details);

private:
    using Answer = std::function<void(uint response, const QVariantMap& results)>;
    // Calls method with its options (a handle token added) and waits for its Response; without
    // one within limit the start fails, saying notAnswered (what did not answer).
    void request(const QString& method, const QVariantList& arguments, QVariantMap options, Answer answer,
                 const QString& notAnswered, std::chrono::milliseconds limit);
    void createSession();
    void fail(const AppError& error);
    // The error of a request the desktop answered with a failure (response 2, or an error
    // reply's words).
    AppError failure(const QString& detail);
    // The step that may hold the desktop's question is open (SelectSources, Start) or none is.
    enum class Step { none, selecting, starting };
    void setStep(Step step);
    // Says what the start waits on now (askingUser), from the step and the chooser.
    void updateWait();
    // Looks at the backend's processes for a running chooser (on a worker), and takes what
    // the look found.
    void lookForChooser();
    void takeLook(const std::vector<qint64>& children);
    // Asks the desktop's permission store whether it holds the restore token, then goes on.
    void checkRestoreToken();
    void selectSources();
    void startSession();
    void openRemote(uint32_t nodeId);

    QDBusConnection bus_;
    std::chrono::milliseconds questionLimit_;
    Started started_;
    bool includeCursor_ = true;
    ScreenCastPortalInfo info_;
    QString sessionPath_;
    bool sessionOpen_ = false;
    Step step_ = Step::none;
    DesktopWait wait_ = DesktopWait::none;
    // Whether the desktop holds the restore token given (it then shares the screen chosen
    // before, asking nothing, as long as that screen is there); nothing when unknown.
    std::optional<bool> restoring_;
    std::optional<ScreenCastBackend> backend_;
    qint64 backendProcess_ = 0;
    QTimer chooserWatch_;
    // The backend's running children at the last look, each with when it was first seen.
    std::map<qint64, std::chrono::steady_clock::time_point> childrenSeen_;
    bool chooserRunning_ = false;
    bool looking_ = false;
};

} // namespace tavrello
