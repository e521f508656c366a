/*
 * Starts a D-Bus daemon and a GNOME keyring daemon in a temporary folder, and reads stored secrets
 * back over that bus. The constructor works in stages, the bus first, since the keyring daemon is
 * given its address; a stage that fails leaves its reason in error_ and ends the start there, with
 * running_ still false. Requests go through a short-lived PrivateConnection, both when the
 * constructor polls for readiness and when secrets() searches, opens a session and fetches each
 * item. Shutdown goes the other way round, keyring before bus.
 */
#include "PrivateKeyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTest>

namespace tavrello::test {

namespace {

const QString secretService = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// A connection to the private bus of its own (never the process's session bus), for as long
// as it lives: the Secret Service ties a session to the connection that opened it.
class PrivateConnection {
public:
    // The connection name is fixed, and Qt keeps connections by name, so only one of these objects
    // should live at a time; the callers below make one, use it and drop it.
    explicit PrivateConnection(const QString& address)
        : connection_(QDBusConnection::connectToBus(address, QStringLiteral("tavrello-private-keyring"))) {}
    ~PrivateConnection() { QDBusConnection::disconnectFromBus(connection_.name()); }
    PrivateConnection(const PrivateConnection&) = delete;
    PrivateConnection& operator=(const PrivateConnection&) = delete;

    // Blocks for at most 5 seconds. A failed connection comes back as an error message like one
    // from the bus, so callers need only test the reply's type.
    QDBusMessage call(const QDBusMessage& message) {
        if (!connection_.isConnected())
            return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
                                             connection_.lastError().message());
        return connection_.call(message, QDBus::Block, 5000);
    }

private:
    QDBusConnection connection_;
};

} // namespace

PrivateKeyring::PrivateKeyring() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    const QString socket = dir_.filePath(QStringLiteral("bus"));
    address_ = QStringLiteral("unix:path=") + socket;
    // A session bus with no service folders: nothing is started on demand, not even the
    // user's own keyring daemon.
    QFile config(dir_.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("cannot write the bus configuration");
        return;
    }
    config.write(
        QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(socket)
            .toUtf8());
    // Closing writes out what QFile still buffers, so that the daemon started next reads the whole
    // configuration.
    config.close();
    bus_.setProgram(QStringLiteral("dbus-daemon"));
    // With --nofork the daemon stays the direct child of bus_, so its state() and terminate()
    // apply to the daemon itself.
    bus_.setArguments({QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile")});
    bus_.start();
    // A started process is not yet listening, so the wait is for its socket file. The wait also
    // ends as soon as the process dies, rather than after the full 10 seconds, which is why the
    // state is tested once more afterwards.
    if (!bus_.waitForStarted(5000) ||
        !QTest::qWaitFor([&] { return QFile::exists(socket) || bus_.state() != QProcess::Running; }, 10000) ||
        bus_.state() != QProcess::Running) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + bus_.errorString();
        return;
    }

    // The daemon's home, keyrings and sockets all in the private folder.
    const QString home = dir_.filePath(QStringLiteral("home"));
    const QString runtime = dir_.filePath(QStringLiteral("runtime"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Starts from the test's own environment, so that PATH and the like remain, and replaces just
    // what would lead the daemon to the user's folders or session bus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    // Without either display variable the daemon is told of no screen on which to open a dialog.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    keyring_.setProcessEnvironment(env);
    keyring_.setProgram(QStringLiteral("gnome-keyring-daemon"));
    // --unlock reads the login keyring's password from standard input and makes the keyring
    // when there is none: an empty line gives an empty password.
    keyring_.setArguments(
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    keyring_.start();
    if (!keyring_.waitForStarted(5000)) {
        error_ =
            QStringLiteral("gnome-keyring-daemon did not start (scripts/setup.sh installs gnome-keyring): ") +
            keyring_.errorString();
        return;
    }
    keyring_.write("\n");
    // Gives the daemon the end of its input, so that it does not go on waiting for more of the
    // password.
    keyring_.closeWriteChannel();
    // Ready once the default collection (the login keyring) is there to store into.
    QDBusMessage readAlias = QDBusMessage::createMethodCall(secretService, servicePath, serviceInterface,
                                                            QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    running_ =
        QTest::qWaitFor(
            [&] {
                // A daemon that has exited will never answer, so this ends the polling early; the
                // state test after the wait turns that case into false.
                if (keyring_.state() != QProcess::Running)
                    return true;
                const QDBusMessage answer = PrivateConnection(address_).call(readAlias);
                // Until the daemon has taken its name on the bus the call gives an error, and the
                // path "/" means that no collection has the alias yet; both lead to another poll.
                return answer.type() == QDBusMessage::ReplyMessage &&
                       answer.arguments().value(0).value<QDBusObjectPath>().path() != QLatin1String("/");
            },
            15000) &&
        keyring_.state() == QProcess::Running;
    if (!running_)
        error_ = QStringLiteral("the private keyring did not come up: ") +
                 QString::fromLocal8Bit(keyring_.readAllStandardError()).right(1000);
}

// The keyring daemon goes first, while its bus is still there. Each process gets 3 seconds to end
// by itself and 2 more after a kill, so this takes about 10 seconds at worst. dir_ is declared
// before the processes and so is destroyed after them, when its files are no longer in use.
PrivateKeyring::~PrivateKeyring() {
    stopKeyring();
    if (bus_.state() != QProcess::NotRunning) {
        bus_.terminate();
        if (!bus_.waitForFinished(3000)) {
            bus_.kill();
            bus_.waitForFinished(2000);
        }
    }
}

// Does nothing when the daemon is not running, so a test may call it before the destructor does.
void PrivateKeyring::stopKeyring() {
    if (keyring_.state() == QProcess::NotRunning)
        return;
    keyring_.terminate();
    if (!keyring_.waitForFinished(3000)) {
        keyring_.kill();
        keyring_.waitForFinished(2000);
    }
}

// Gives one entry for each item found, locked ones first: two locked and three unlocked items make
// five entries, the first two being "(locked)". A failed search gives an empty list, just as no
// match does, for instance after stopKeyring().
QList<QByteArray> PrivateKeyring::secrets(const QMap<QString, QString>& attributes) const {
    // Qt can put this map type into a message only once it is registered; registering it again on
    // later calls does no harm.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage search = QDBusMessage::createMethodCall(secretService, servicePath, serviceInterface,
                                                         QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    // One connection serves the search, the session and every fetch, because the session opened
    // below ends with it.
    PrivateConnection connection(address_);
    const QDBusMessage found = connection.call(search);
    if (found.type() != QDBusMessage::ReplyMessage)
        return {};
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().value(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().value(1));
    QList<QByteArray> values;
    // A locked item holds a secret all the same; it shows as unreadable.
    for (qsizetype i = 0; i < locked.size(); ++i)
        values << QByteArrayLiteral("(locked)");
    if (unlocked.isEmpty())
        return values;
    // Secrets travel unencrypted ("plain") over the private bus.
    QDBusMessage open = QDBusMessage::createMethodCall(secretService, servicePath, serviceInterface,
                                                       QStringLiteral("OpenSession"));
    // OpenSession expects a variant as its second argument, hence the QDBusVariant wrapper. Its
    // reply holds the algorithm's output first and the session's path second, which is why
    // value(1) is read.
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = connection.call(open);
    const QDBusObjectPath session = opened.arguments().value(1).value<QDBusObjectPath>();
    for (const QDBusObjectPath& item : unlocked) {
        QDBusMessage get = QDBusMessage::createMethodCall(secretService, item.path(),
                                                          QStringLiteral("org.freedesktop.Secret.Item"),
                                                          QStringLiteral("GetSecret"));
        get << QVariant::fromValue(session);
        const QDBusMessage secret = connection.call(get);
        // An item that cannot be read still takes its place in the list, with the error as text,
        // so the number of entries matches the items found.
        if (secret.type() != QDBusMessage::ReplyMessage) {
            values << "(unreadable: " + secret.errorMessage().toUtf8() + ')';
            continue;
        }
        // (oayays): the session, the parameters, the value, its content type.
        const QDBusArgument structure = secret.arguments().value(0).value<QDBusArgument>();
        QDBusObjectPath secretSession;
        QByteArray parameters, value;
        QString contentType;
        // The fields can be taken out only in the order they were sent, so the session and
        // parameters are read just to reach the value.
        structure.beginStructure();
        structure >> secretSession >> parameters >> value >> contentType;
        structure.endStructure();
        values << value;
    }
    return values;
}

} // namespace tavrello::test
