#include "app/SessionBusCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace tavrello {

Q_LOGGING_CATEGORY(lcSessionBus, "com.app.Tavrello.SessionBus")

namespace {

// An address no D-Bus library can connect to, and says so at once.
constexpr char noSessionBus[] = "disabled:";

// The bus libdbus and GLib connect to as the session bus: the one the environment names, else
// the user's bus in the runtime folder. Empty when there is none (they would then try to start
// one, which is not asked for here).
QString sessionBusAddress() {
    if (const QString named = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); !named.isEmpty())
        return named;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    const QString socket = QDir(runtime).filePath(QStringLiteral("bus"));
    if (!QFileInfo(socket).exists())
        return {};
    // D-Bus addresses escape bytes outside [-0-9A-Za-z_/.\*] as %XX, as URLs do.
    return QStringLiteral("unix:path=") +
           QString::fromLatin1(QUrl::toPercentEncoding(socket, QByteArrayLiteral("/.\\*")));
}

// The answer of one connection attempt, shared by its thread and the one waiting for it.
struct Attempt {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool connected = false;
    QString error;
    GCancellable* cancellable = g_cancellable_new();
    ~Attempt() { g_object_unref(cancellable); }
};

} // namespace

SessionBusCheck checkSessionBus(std::chrono::milliseconds limit) {
    SessionBusCheck check;
    check.address = sessionBusAddress();
    if (check.address.isEmpty())
        return check;
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, address = check.address.toUtf8()] {
        GError* error = nullptr;
        // Authenticates and says hello (a message bus connection), as libdbus does for Qt.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, attempt->cancellable, &error);
        const QString words = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        const std::lock_guard lock(attempt->mutex);
        attempt->done = true;
        attempt->connected = connection != nullptr;
        attempt->error = words;
        attempt->finished.notify_all();
    }).detach();
    std::unique_lock lock(attempt->mutex);
    if (!attempt->finished.wait_for(lock, limit, [&attempt] { return attempt->done; })) {
        g_cancellable_cancel(attempt->cancellable);
        check.answer = SessionBusCheck::Answer::silent;
        return check;
    }
    check.answer = attempt->connected ? SessionBusCheck::Answer::answered : SessionBusCheck::Answer::refused;
    check.detail = attempt->error;
    return check;
}

SessionBusCheck setAsideSilentSessionBus(std::chrono::milliseconds limit) {
    const SessionBusCheck check = checkSessionBus(limit);
    if (check.answer == SessionBusCheck::Answer::silent) {
        qCWarning(lcSessionBus).noquote()
            << QStringLiteral(
                   "The session bus (%1) did not answer within %2 s; this run does without it "
                   "(no desktop portal for screen recording, no desktop notifications, no keyring, no "
                   "accessibility bus). Start Tavrello again once the desktop answers.")
                   .arg(check.address)
                   .arg(double(limit.count()) / 1000.0);
        qputenv("DBUS_SESSION_BUS_ADDRESS", noSessionBus);
    }
    return check;
}

} // namespace tavrello
