#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tavrello::test {

// One stream of a Start answer: a(ua{sv}) on the bus.
struct FakePortalStream {
    uint node = 0;
    QVariantMap properties;
};
inline QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalStream& stream) {
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalStream& stream) {
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

} // namespace tavrello::test

Q_DECLARE_METATYPE(tavrello::test::FakePortalStream)

namespace tavrello::test {

// The desktop's permission store (org.freedesktop.impl.portal.PermissionStore) as far as screen
// casts go: in its "screencast" table it holds the restore tokens it is given, whose Lookup
// answers with their permissions and the backend's restore data, and says NotFound of others.
class FakePermissionStore : public QDBusVirtualObject {
public:
    using QDBusVirtualObject::QDBusVirtualObject;
    void hold(const QStringList& tokens) {
        QMutexLocker lock(&mutex_);
        tokens_ = tokens;
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Lookup"))
            return false;
        const QString table = message.arguments().value(0).toString();
        const QString id = message.arguments().value(1).toString();
        bool held = false;
        {
            QMutexLocker lock(&mutex_);
            held = tokens_.contains(id);
        }
        if (table != QLatin1String("screencast") || !held) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("No entry for %1").arg(id)));
            return true;
        }
        // The application, for the portal of an application outside a sandbox, has no id.
        const QMap<QString, QStringList> permissions{{QString(), {QStringLiteral("yes")}}};
        connection.send(message.createReply({QVariant::fromValue(permissions),
                                             QVariant::fromValue(QDBusVariant(QStringLiteral("restore")))}));
        return true;
    }

private:
    QMutex mutex_;
    QStringList tokens_;
};

// The desktop portal's ScreenCast interface as a desktop whose parts misbehave would serve it,
// on a connection of its own to a private bus: each request answers, says no, fails (response
// 2, as the portal answers when its backend failed), replies with a bus error, or never answers,
// and an answer may come late (as a person answers the desktop's question). It answers on a
// thread of its own, as the desktop's portal answers whatever the application's main thread
// does (the portal's checks block it). By default the screen it shares is a PipeWire remote that
// never speaks; shareNode makes it a node of a real PipeWire.
class FakeScreenCastPortal : public QDBusVirtualObject {
public:
    enum class Behaviour { answer, refuse, fail, error, silent };
    struct Step {
        Behaviour behaviour = Behaviour::answer;
        QString errorName;
        QString errorText;
        // A request's Response comes this long after the call's reply.
        std::chrono::milliseconds delay{0};
    };

    explicit FakeScreenCastPortal(const QString& busAddress)
        : bus_(QDBusConnection::connectToBus(busAddress, QStringLiteral("fake-portal"))) {
        qDBusRegisterMetaType<FakePortalStream>();
        qDBusRegisterMetaType<QList<FakePortalStream>>();
        qDBusRegisterMetaType<QMap<QString, QStringList>>();
        registered_ = bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                                 QDBusConnection::SubPath) &&
                      bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) &&
                      bus_.registerVirtualObject(
                          QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"), store_) &&
                      bus_.registerService(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"));
        // Registered first: the bus makes its helpers as the object's children, which move with it.
        thread_.start();
        moveToThread(&thread_);
    }
    ~FakeScreenCastPortal() override {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                              QDBusConnection::UnregisterTree);
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        thread_.quit();
        thread_.wait();
        for (const int fd : sockets_)
            ::close(fd);
    }

    bool isRegistered() const { return registered_; }
    // How the request of that method (GetAll, the probe's; CreateSession, SelectSources, Start,
    // OpenPipeWireRemote) is answered from now on; each answers by default.
    void setStep(const QString& method, const Step& step) {
        QMutexLocker lock(&mutex_);
        steps_[method] = step;
    }
    // The restore tokens the desktop's permission store holds (none by default).
    void holdRestoreTokens(const QStringList& tokens) { store_->hold(tokens); }
    int calls(const QString& method) const {
        QMutexLocker lock(&mutex_);
        return calls_.value(method);
    }
    // Start shares that node, and OpenPipeWireRemote hands over a connection to the PipeWire
    // whose socket is at that path.
    void shareNode(uint node, const QString& pipeWireSocket) {
        QMutexLocker lock(&mutex_);
        node_ = node;
        pipeWireSocket_ = pipeWireSocket;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        Step step;
        {
            QMutexLocker lock(&mutex_);
            calls_[member] += 1;
            step = steps_.value(member);
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session")) {
            connection.send(message.createReply());
            return true;
        }
        // The probe's question (GetAll, or Get of one property) follows its step too: a portal
        // that hangs, or one that runs without the ScreenCast interface.
        if (step.behaviour == Behaviour::silent)
            return true;
        if (step.behaviour == Behaviour::error) {
            connection.send(message.createErrorReply(step.errorName, step.errorText));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (member == QLatin1String("GetAll")) {
                const QVariantMap all{{QStringLiteral("version"), 4u},
                                      {QStringLiteral("AvailableSourceTypes"), 3u},
                                      {QStringLiteral("AvailableCursorModes"), 3u}};
                connection.send(message.createReply(QVariant::fromValue(all)));
                return true;
            }
            const QString name = message.arguments().value(1).toString();
            const uint value = name == QLatin1String("version") ? 4u : 3u;
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (member == QLatin1String("OpenPipeWireRemote")) {
            const int remote = openRemote();
            if (remote < 0)
                return false;
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(remote))));
            ::close(remote);
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        uint response = 0;
        QVariantMap results;
        if (step.behaviour == Behaviour::refuse)
            response = 1;
        else if (step.behaviour == Behaviour::fail)
            response = 2;
        else if (member == QLatin1String("CreateSession"))
            results.insert(QStringLiteral("session_handle"),
                           QStringLiteral("/org/freedesktop/portal/desktop/session/%1/fake").arg(sender));
        else if (member == QLatin1String("Start"))
            results.insert(QStringLiteral("streams"),
                           QVariant::fromValue(QList<FakePortalStream>{{sharedNode(), {}}}));
        QDBusMessage answer = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        answer << response << results;
        if (step.delay.count() > 0)
            QTimer::singleShot(step.delay, this, [connection, answer] { connection.send(answer); });
        else
            connection.send(answer);
        return true;
    }

private:
    uint sharedNode() const {
        QMutexLocker lock(&mutex_);
        return node_;
    }
    // The descriptor OpenPipeWireRemote hands over (the caller closes it), or -1.
    int openRemote() {
        QString path;
        {
            QMutexLocker lock(&mutex_);
            path = pipeWireSocket_;
        }
        if (path.isEmpty()) {
            // A remote that never speaks: the stream it should carry sends no picture.
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
                return -1;
            sockets_.push_back(pair[1]);
            return pair[0];
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path)) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    QThread thread_;
    // A child: it moves to the portal's thread with it.
    FakePermissionStore* store_ = new FakePermissionStore(this);
    mutable QMutex mutex_;
    QMap<QString, Step> steps_;
    QDBusConnection bus_;
    bool registered_ = false;
    QMap<QString, int> calls_;
    uint node_ = 42;
    QString pipeWireSocket_;
    std::vector<int> sockets_;
};

} // namespace tavrello::test
