#include "recording/ScreenCastPortal.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QPointer>
#include <QRandomGenerator>
#include <QSettings>
#include <fcntl.h>
#include <unistd.h>

namespace tavrello {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

constexpr uint monitorSource = 1;
constexpr uint hiddenCursor = 1;
constexpr uint embeddedCursor = 2;
// Remembered by the desktop until the user revokes it.
constexpr uint persistUntilRevoked = 2;

QString newToken() {
    return QStringLiteral("tavrello%1").arg(QRandomGenerator::global()->generate());
}

// The bus's error names that mean the portal, or its ScreenCast interface, is not there.
bool isMissingService(const QString& name) {
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ServiceNotFound");
}
bool isMissingInterface(const QString& name) {
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownProperty") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           name == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs");
}

// Hears the Response of one portal request, then goes.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    PortalRequest(const QDBusConnection& bus, std::function<void(uint, const QVariantMap&)> answer)
        : bus_(bus), answer_(std::move(answer)) {}

    bool listen(const QString& path) {
        if (!path_.isEmpty())
            bus_.disconnect(QString(), path_, requestInterface, QStringLiteral("Response"), this,
                            SLOT(onResponse(uint, QVariantMap)));
        path_ = path;
        return bus_.connect(QString(), path_, requestInterface, QStringLiteral("Response"), this,
                            SLOT(onResponse(uint, QVariantMap)));
    }
    const QString& path() const { return path_; }

public slots:
    void onResponse(uint response, const QVariantMap& results) {
        bus_.disconnect(QString(), path_, requestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
        deleteLater();
        if (answer_) {
            auto answer = std::move(answer_);
            answer_ = nullptr;
            answer(response, results);
        }
    }

private:
    QDBusConnection bus_;
    QString path_;
    std::function<void(uint, const QVariantMap&)> answer_;
};

QVariant portalProperty(const QDBusConnection& bus, const QString& name, QDBusMessage& reply) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << screenCastInterface << name;
    reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

} // namespace

bool isWaylandSession(const QProcessEnvironment& environment) {
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           environment.value(QStringLiteral("XDG_SESSION_TYPE"))
                   .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

QString sessionTypeName(const QProcessEnvironment& environment) {
    if (isWaylandSession(environment))
        return QStringLiteral("wayland");
    const QString type = environment.value(QStringLiteral("XDG_SESSION_TYPE"));
    if (!type.isEmpty())
        return type;
    return environment.value(QStringLiteral("DISPLAY")).isEmpty() ? QStringLiteral("unknown")
                                                                  : QStringLiteral("x11");
}

AppError ScreenCastPortalError::make(int code, const QString& detail) {
    QString message;
    switch (code) {
    case noPortal:
        message = QStringLiteral("Screen recording in a Wayland session goes through the desktop portal, "
                                 "which is not running. Install xdg-desktop-portal and your desktop's "
                                 "backend (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or "
                                 "xdg-desktop-portal-wlr), then log in again.");
        break;
    case noScreenCast:
        message = QStringLiteral("The desktop portal cannot share the screen. Install your desktop's portal "
                                 "backend (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or "
                                 "xdg-desktop-portal-wlr), then log in again.");
        break;
    case refused:
        message = QStringLiteral("Screen recording was not allowed");
        break;
    default:
        message = detail.isEmpty() ? QStringLiteral("The desktop could not share the screen")
                                   : QStringLiteral("The desktop could not share the screen: %1").arg(detail);
        break;
    }
    return {QString::fromLatin1(domain), code, message};
}

QString ScreenCastPortal::restoreTokenKey() {
    return QStringLiteral("screenCastRestoreToken");
}

ScreenCastPortal::ScreenCastPortal(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {}

ScreenCastPortal::~ScreenCastPortal() {
    close();
}

ScreenCastPortalInfo ScreenCastPortal::probe(const QDBusConnection& bus) {
    ScreenCastPortalInfo info;
    if (!bus.isConnected()) {
        info.detail = QStringLiteral("no session bus");
        return info;
    }
    QDBusMessage reply;
    const QVariant version = portalProperty(bus, QStringLiteral("version"), reply);
    if (!version.isValid()) {
        info.detail = reply.errorName().isEmpty()
                          ? reply.errorMessage()
                          : reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        // A portal without the interface answers that it does not know it; one that does not
        // answer at all is as good as none.
        info.portal = reply.type() == QDBusMessage::ErrorMessage && isMissingInterface(reply.errorName());
        return info;
    }
    info.portal = true;
    info.screenCast = true;
    info.version = version.toUInt();
    info.sourceTypes = portalProperty(bus, QStringLiteral("AvailableSourceTypes"), reply).toUInt();
    info.cursorModes = portalProperty(bus, QStringLiteral("AvailableCursorModes"), reply).toUInt();
    return info;
}

std::optional<AppError> ScreenCastPortal::problem(const ScreenCastPortalInfo& info) {
    if (!info.portal)
        return ScreenCastPortalError::make(ScreenCastPortalError::noPortal);
    if (!info.screenCast || (info.sourceTypes != 0 && !(info.sourceTypes & monitorSource)))
        return ScreenCastPortalError::make(ScreenCastPortalError::noScreenCast);
    return std::nullopt;
}

void ScreenCastPortal::request(const QString& method, const QVariantList& arguments, QVariantMap options,
                               Answer answer) {
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    // The request's object is known before the call, so that no answer is missed.
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    auto* pending = new PortalRequest(bus_, std::move(answer));
    pending->setParent(this);
    pending->listen(portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);
    // The answer may come before the call's reply is seen (a remembered choice answers at
    // once): the request may be gone by then.
    QPointer<PortalRequest> request(pending);
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, screenCastInterface, method);
    QVariantList all = arguments;
    all << options;
    call.setArguments(all);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 30000), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this,
        [this, watcher, request](QDBusPendingCallWatcher*) {
            watcher->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            if (reply.isError()) {
                if (request)
                    request->deleteLater();
                const QString name = reply.error().name();
                if (isMissingService(name))
                    fail(ScreenCastPortalError::make(ScreenCastPortalError::noPortal));
                else if (isMissingInterface(name))
                    fail(ScreenCastPortalError::make(ScreenCastPortalError::noScreenCast));
                else
                    fail(ScreenCastPortalError::make(ScreenCastPortalError::failed, reply.error().message()));
                return;
            }
            // An older portal may name the request's object itself.
            if (request && reply.value().path() != request->path())
                request->listen(reply.value().path());
        });
}

void ScreenCastPortal::fail(const AppError& error) {
    close();
    if (started_) {
        Started started = std::move(started_);
        started_ = nullptr;
        started(error, -1, 0);
    }
}

void ScreenCastPortal::start(bool includeCursor, Started started) {
    started_ = std::move(started);
    includeCursor_ = includeCursor;
    info_ = probe(bus_);
    if (const std::optional<AppError> missing = problem(info_)) {
        fail(*missing);
        return;
    }
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), newToken());
    request(QStringLiteral("CreateSession"), {}, options, [this](uint response, const QVariantMap& results) {
        if (response != 0) {
            fail(ScreenCastPortalError::make(response == 1 ? ScreenCastPortalError::refused
                                                           : ScreenCastPortalError::failed));
            return;
        }
        sessionPath_ = results.value(QStringLiteral("session_handle")).toString();
        if (sessionPath_.isEmpty()) {
            fail(ScreenCastPortalError::make(ScreenCastPortalError::failed, QStringLiteral("no session")));
            return;
        }
        sessionOpen_ = true;
        bus_.connect(QString(), sessionPath_, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed(QVariantMap)));
        selectSources();
    });
}

void ScreenCastPortal::selectSources() {
    QVariantMap options;
    options.insert(QStringLiteral("types"), monitorSource);
    options.insert(QStringLiteral("multiple"), false);
    // The pointer is drawn into the pictures when the portal can; else it is left out rather
    // than sent beside them.
    if (includeCursor_ && (info_.cursorModes & embeddedCursor))
        options.insert(QStringLiteral("cursor_mode"), embeddedCursor);
    else if (info_.cursorModes & hiddenCursor)
        options.insert(QStringLiteral("cursor_mode"), hiddenCursor);
    if (info_.version >= 4) {
        options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
        const QString token = QSettings().value(restoreTokenKey()).toString();
        if (!token.isEmpty())
            options.insert(QStringLiteral("restore_token"), token);
    }
    request(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(sessionPath_))}, options,
            [this](uint response, const QVariantMap&) {
                if (response != 0) {
                    fail(ScreenCastPortalError::make(response == 1 ? ScreenCastPortalError::refused
                                                                   : ScreenCastPortalError::failed));
                    return;
                }
                startSession();
            });
}

void ScreenCastPortal::startSession() {
    // No parent window is named: the application may not be a Wayland client of the desktop.
    request(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QString()}, {},
            [this](uint response, const QVariantMap& results) {
                if (response != 0) {
                    fail(ScreenCastPortalError::make(response == 1 ? ScreenCastPortalError::refused
                                                                   : ScreenCastPortalError::failed));
                    return;
                }
                const QString token = results.value(QStringLiteral("restore_token")).toString();
                if (!token.isEmpty())
                    QSettings().setValue(restoreTokenKey(), token);
                // streams: a(ua{sv}), the node of each shared source and its properties.
                std::optional<uint32_t> node;
                const QDBusArgument streams = results.value(QStringLiteral("streams")).value<QDBusArgument>();
                if (streams.currentType() == QDBusArgument::ArrayType) {
                    streams.beginArray();
                    while (!streams.atEnd()) {
                        uint id = 0;
                        QVariantMap properties;
                        streams.beginStructure();
                        streams >> id >> properties;
                        streams.endStructure();
                        if (!node)
                            node = id;
                    }
                    streams.endArray();
                }
                if (!node) {
                    fail(ScreenCastPortalError::make(ScreenCastPortalError::failed,
                                                     QStringLiteral("no screen was shared")));
                    return;
                }
                openRemote(*node);
            });
}

void ScreenCastPortal::openRemote(uint32_t nodeId) {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, screenCastInterface,
                                                       QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(QDBusObjectPath(sessionPath_)) << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 30000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, nodeId](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
                if (reply.isError() || !reply.value().isValid()) {
                    fail(ScreenCastPortalError::make(ScreenCastPortalError::failed, reply.error().message()));
                    return;
                }
                // The reply's descriptor closes with it: the caller gets a copy of its own.
                const int fd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
                if (fd < 0) {
                    fail(ScreenCastPortalError::make(ScreenCastPortalError::failed,
                                                     QStringLiteral("no PipeWire remote")));
                    return;
                }
                if (started_) {
                    Started started = std::move(started_);
                    started_ = nullptr;
                    started(std::nullopt, fd, nodeId);
                } else {
                    ::close(fd);
                }
            });
}

void ScreenCastPortal::close() {
    if (!sessionOpen_)
        return;
    sessionOpen_ = false;
    bus_.disconnect(QString(), sessionPath_, sessionInterface, QStringLiteral("Closed"), this,
                    SLOT(onSessionClosed(QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, sessionPath_, sessionInterface,
                                                       QStringLiteral("Close"));
    bus_.asyncCall(call);
}

void ScreenCastPortal::onSessionClosed(const QVariantMap&) {
    if (!sessionOpen_)
        return;
    sessionOpen_ = false;
    bus_.disconnect(QString(), sessionPath_, sessionInterface, QStringLiteral("Closed"), this,
                    SLOT(onSessionClosed(QVariantMap)));
    // Closed before it was started: the desktop's own way of saying no.
    if (started_)
        fail(ScreenCastPortalError::make(ScreenCastPortalError::refused));
    emit closed();
}

} // namespace tavrello

#include "ScreenCastPortal.moc"
