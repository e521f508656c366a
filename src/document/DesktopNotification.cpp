/*
 * Sends a notice over D-Bus without waiting for the service's answer. The connection and the
 * service name are checked first, and they alone decide the return value. The Notify call then
 * goes out asynchronously, and a watcher passes an error reply to onError later, so true means
 * sent, not shown.
 */
#include "document/DesktopNotification.h"
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

bool postDesktopNotification(const DesktopNotification& notification,
                             std::function<void(const QString& error)> onError) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    // A service the bus could start on demand but that is not running yet does not count as
    // registered.
    if (!daemon || !daemon->isServiceRegistered(service).value())
        return false;

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
    // a new notification (id 0), no actions, the server's own sound and timeout (-1).
    call << QCoreApplication::applicationName() << uint(0) << QString() << notification.title
         << notification.body << QStringList() << QVariantMap() << int(-1);
    // Owned by the application object so that it outlives this function; the finished handler
    // deletes it once the reply is in. That handler needs a running event loop.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [onError = std::move(onError)](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<uint> reply = *finished;
                         if (reply.isError() && onError)
                             onError(reply.error().message());
                         finished->deleteLater();
                     });
    return true;
}
