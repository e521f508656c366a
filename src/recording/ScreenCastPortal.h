#pragma once

#include "document/AppError.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace tavrello {

// Whether the desktop session is a Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE
// "wayland"), whatever kind of client the application itself is: there the X11 display belongs
// to XWayland, which does not see the desktop, and the screen is recorded through the portal.
bool isWaylandSession(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// The session type for people: "wayland", "x11" or what XDG_SESSION_TYPE says ("unknown" when unset).
QString sessionTypeName(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// What the desktop portal offers for screen casts.
struct ScreenCastPortalInfo {
    bool portal = false;     // org.freedesktop.portal.Desktop answers on the session bus
    bool screenCast = false; // and has the ScreenCast interface
    uint version = 0;        // of the ScreenCast interface
    uint sourceTypes = 0;    // 1 monitor, 2 window, 4 virtual
    uint cursorModes = 0;    // 1 hidden, 2 embedded, 4 metadata
    QString detail;          // the bus's answer when something is missing
};

// The errors of the portal road, in the domain "ScreenCastPortal", with what a person reads.
namespace ScreenCastPortalError {
constexpr const char* domain = "ScreenCastPortal";
constexpr int noPortal = 1;
constexpr int noScreenCast = 2;
constexpr int refused = 3;
constexpr int failed = 4;
AppError make(int code, const QString& detail = QString());
// Whether error is the user's no in the desktop's dialog.
inline bool isRefusal(const std::optional<AppError>& error) {
    return error && error->domain == QLatin1String(domain) && error->code == refused;
}
} // namespace ScreenCastPortalError

// One screen-cast session of the desktop portal (org.freedesktop.portal.ScreenCast) over the
// session bus: CreateSession, SelectSources (a monitor; the pointer drawn in when the portal
// offers it; remembered by the desktop, its restore token kept in the settings), Start (the
// desktop asks the user) and OpenPipeWireRemote. Lives on the main thread; every answer comes
// later through the event loop.
class ScreenCastPortal : public QObject {
    Q_OBJECT
public:
    // The PipeWire remote (a descriptor the caller owns) and the node of the shared monitor, or
    // why there is none.
    using Started =
        std::function<void(const std::optional<AppError>& error, int pipeWireFd, uint32_t nodeId)>;

    explicit ScreenCastPortal(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);
    // Closes the session.
    ~ScreenCastPortal() override;

    // Asks the bus (blocking, at most a few seconds; any thread).
    static ScreenCastPortalInfo probe(const QDBusConnection& bus = QDBusConnection::sessionBus());
    // Why the screen cannot be recorded through this portal, or nothing.
    static std::optional<AppError> problem(const ScreenCastPortalInfo& info);

    // Runs the whole request once; started is called exactly once.
    void start(bool includeCursor, Started started);
    // Ends the session (the desktop stops sharing).
    void close();

    // The settings key of the restore token.
    static QString restoreTokenKey();

signals:
    // The desktop ended the session itself (the user stopped sharing).
    void closed();

private slots:
    void onSessionClosed(const QVariantMap& details);

private:
    using Answer = std::function<void(uint response, const QVariantMap& results)>;
    // Calls method with its options (a handle token added) and waits for its Response.
    void request(const QString& method, const QVariantList& arguments, QVariantMap options, Answer answer);
    void fail(const AppError& error);
    void selectSources();
    void startSession();
    void openRemote(uint32_t nodeId);

    QDBusConnection bus_;
    Started started_;
    bool includeCursor_ = true;
    ScreenCastPortalInfo info_;
    QString sessionPath_;
    bool sessionOpen_ = false;
};

} // namespace tavrello
