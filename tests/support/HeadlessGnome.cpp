#include "support/HeadlessGnome.h"

#include "document/ChildProcesses.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <map>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace tavrello::test {

namespace {

const char* const busPolicy = R"(
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
)";

bool writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

// How long a child of gnome-shell may stay a copy of it (forked, not yet running its own
// program) before gnome-shell is said to have frozen: a fork that executes takes milliseconds,
// seconds on a machine this busy.
constexpr qint64 stuckForkMs = 8000;

// The children of a process that still run its own program (forked, not executed).
std::vector<qint64> unexecutedChildren(qint64 parent) {
    std::vector<qint64> children;
    const QString parentExe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(parent)).symLinkTarget();
    if (parentExe.isEmpty())
        return children;
    for (const qint64 pid : runningChildren(parent))
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == parentExe)
            children.push_back(pid);
    return children;
}

} // namespace

PrivateSessionBus::PrivateSessionBus(const QStringList& services, bool portalBackends)
    : portalBackends_(portalBackends) {
    if (!dir_.isValid()) {
        setError(QStringLiteral("no temporary folder"));
        return;
    }
    const QString root = dir_.path();
    QDir().mkpath(root + "/run");
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(root + "/services");
    QDir().mkpath(root + "/home");
    for (const QString& service : services) {
        const QString from = QStringLiteral("/usr/share/dbus-1/services/%1.service").arg(service);
        if (!QFile::copy(from, root + "/services/" + service + ".service")) {
            setError(QStringLiteral("%1 is not installed").arg(from));
            return;
        }
    }
    const QByteArray system = QByteArray("<busconfig><type>system</type><listen>unix:path=") +
                              QFile::encodeName(root) + "/system_bus</listen>" + busPolicy + "</busconfig>";
    const QByteArray session = QByteArray("<busconfig><type>session</type><listen>unix:path=") +
                               QFile::encodeName(root) + "/session_bus</listen><servicedir>" +
                               QFile::encodeName(root) + "/services</servicedir>" + busPolicy +
                               // A daemon that is slow to start on a busy machine is waited for,
                               // not given up on after the bus's usual 25 s.
                               "<limit name=\"service_start_timeout\">120000</limit></busconfig>";
    if (!writeFile(root + "/system.conf", system) || !writeFile(root + "/session.conf", session)) {
        setError(QStringLiteral("cannot write the bus configurations"));
        return;
    }
    if (start("dbus-daemon", {"--nofork", "--config-file=" + root + "/system.conf"}, "the system bus"))
        waitForFile(root + "/system_bus", 10000, "the system bus");
    if (isRunning() &&
        start("dbus-daemon", {"--nofork", "--config-file=" + root + "/session.conf"}, "the session bus"))
        waitForFile(root + "/session_bus", 10000, "the session bus");
}

PrivateSessionBus::~PrivateSessionBus() {
    // Last started, first stopped; each with what it started itself (its process group).
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
        QProcess& process = **it;
        const qint64 pid = process.processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGTERM);
        if (!process.waitForFinished(3000) && pid > 0) {
            ::kill(-pid_t(pid), SIGKILL);
            process.waitForFinished(2000);
        }
        // What the group started and left behind.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
    }
}

QString PrivateSessionBus::address() const {
    return QStringLiteral("unix:path=") + dir_.path() + "/session_bus";
}

bool PrivateSessionBus::addService(const QString& name, const QString& program) {
    // The bus reads its service folder again when asked for a name it does not know.
    return writeFile(dir_.path() + "/services/" + name + ".service",
                     QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, program).toUtf8());
}

QString PrivateSessionBus::runtimeFolder() const {
    return dir_.path() + "/run";
}

QProcessEnvironment PrivateSessionBus::environment(const QString& home) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeFolder());
    env.insert("DBUS_SESSION_BUS_ADDRESS", address());
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", QStringLiteral("unix:path=") + dir_.path() + "/system_bus");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.remove("WAYLAND_DISPLAY");
    env.remove("DISPLAY");
    env.remove("XDG_SESSION_TYPE");
    env.remove("XDG_CURRENT_DESKTOP");
    return env;
}

bool PrivateSessionBus::start(const QString& program, const QStringList& arguments, const QString& name) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    // The daemons of the desktop (and what the bus starts) know which desktop they serve.
    QProcessEnvironment env = PrivateSessionBus::environment(dir_.path() + "/home");
    env.insert("XDG_CURRENT_DESKTOP", "GNOME");
    if (!portalBackends_)
        env.insert("XDG_DESKTOP_PORTAL_DIR", dir_.path() + "/services");
    env.insert("XDG_SESSION_TYPE", "wayland");
    process->setProcessEnvironment(env);
    process->setStandardOutputFile(dir_.path() + "/" + QFileInfo(program).fileName() + ".log",
                                   QIODevice::Append);
    process->setStandardErrorFile(dir_.path() + "/" + QFileInfo(program).fileName() + ".log",
                                  QIODevice::Append);
    process->setChildProcessModifier([] { ::setsid(); });
    process->start();
    if (!process->waitForStarted(10000)) {
        setError(QStringLiteral("%1 (%2) did not start: %3").arg(name, program, process->errorString()));
        return false;
    }
    processes_.push_back(std::move(process));
    return true;
}

bool PrivateSessionBus::waitForFile(const QString& path, int timeoutMs, const QString& what) {
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.elapsed() > timeoutMs) {
            setError(QStringLiteral("%1 did not come up (%2)").arg(what, path));
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

HeadlessGnome::HeadlessGnome(int width, int height)
    : PrivateSessionBus({"org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.gnome",
                         "org.freedesktop.impl.portal.PermissionStore", "org.a11y.Bus", "ca.desrt.dconf"}) {
    if (!isRunning())
        return;
    const QString run = runtimeFolder();
    if (start("pipewire", {}, "PipeWire"))
        waitForFile(run + "/pipewire-0", 10000, "PipeWire");
    if (isRunning())
        start("wireplumber", {}, "WirePlumber");
    if (isRunning() &&
        start("gnome-shell",
              {"--headless", "--virtual-monitor", QStringLiteral("%1x%2").arg(width).arg(height)},
              "gnome-shell"))
        waitForFile(run + "/wayland-0", 30000, "gnome-shell");
    if (!isRunning())
        return;
    const qint64 shell = processes_.back()->processId();
    // gnome-shell 43 freezes as it starts about one time in twenty, more often on a busy machine:
    // it forks to start the input method daemon, and the child runs JavaScript before executing
    // it, which deadlocks on a lock another thread held at the fork; gnome-shell waits for that
    // child for good, and a Wayland client connecting to it (the portal's GNOME backend) waits
    // with it, so the portal never answers. Seen in the stacks of both. Such a child is watched
    // for, so that a frozen desktop is known in seconds, not after the bus's activation limits.
    QElapsedTimer timer;
    timer.start();
    std::map<qint64, qint64> forkSeen;
    bool forkStuck = false;
    auto watchForks = [&] {
        std::map<qint64, qint64> still;
        for (const qint64 child : unexecutedChildren(shell)) {
            const auto seen = forkSeen.find(child);
            still[child] = seen == forkSeen.end() ? timer.elapsed() : seen->second;
            forkStuck = forkStuck || timer.elapsed() - still[child] > stuckForkMs;
        }
        forkSeen.swap(still);
        return forkStuck;
    };
    // The desktop is ready once its portal answers for screen casts (the bus starts the portal
    // and its GNOME backend on this first call).
    QDBusConnection bus = QDBusConnection::connectToBus(address(), QStringLiteral("headless-gnome-probe"));
    // The portal's GNOME backend looks for the compositor's screen cast service once, when the
    // portal starts: asked before gnome-shell has put it on the bus (its socket comes first; on a
    // busy machine, seconds first), the portal never offers screen casts. So it is asked after.
    bool screenCasts = false;
    while (!(screenCasts =
                 bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.Mutter.ScreenCast"))) &&
           timer.elapsed() < 30000 && !watchForks())
        QThread::msleep(50);
    bool ready = false;
    QString answer;
    bool noReply = false;
    while (!ready && !forkStuck && timer.elapsed() < 60000) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                           "/org/freedesktop/portal/desktop",
                                                           "org.freedesktop.DBus.Properties", "Get");
        call << QStringLiteral("org.freedesktop.portal.ScreenCast") << QStringLiteral("version");
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        ready = reply.type() == QDBusMessage::ReplyMessage;
        answer = reply.errorMessage();
        noReply = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply");
        if (!ready && !watchForks())
            QThread::msleep(200);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("headless-gnome-probe"));
    // Also a freeze, seen only by its effect: the compositor's service came, the portal never answered.
    froze_ = !ready && (forkStuck || (screenCasts && noReply));
    if (!ready) {
        if (forkStuck)
            setError(
                QStringLiteral("gnome-shell froze as it started (a child it forked never ran its program)"));
        else if (screenCasts)
            setError(QStringLiteral("the desktop portal did not offer screen casts (it answered: %1)")
                         .arg(answer));
        else
            setError(QStringLiteral("gnome-shell did not offer screen casts on the bus"));
        // What the desktop's daemons said, which is gone with the session's folder.
        for (const QFileInfo& log : QDir(dir_.path()).entryInfoList({"*.log"}, QDir::Files)) {
            QFile file(log.filePath());
            if (file.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "---- %s (its end)\n%s\n", qPrintable(log.fileName()),
                             file.readAll().right(6000).constData());
        }
    }
}

QProcessEnvironment HeadlessGnome::environment(const QString& home) const {
    QProcessEnvironment env = PrivateSessionBus::environment(home);
    env.insert("XDG_CURRENT_DESKTOP", "GNOME");
    env.insert("XDG_SESSION_TYPE", "wayland");
    env.insert("WAYLAND_DISPLAY", "wayland-0");
    env.insert("QT_QPA_PLATFORM", "wayland");
    if (!xDisplay_.isEmpty())
        env.insert("DISPLAY", xDisplay_);
    return env;
}

} // namespace tavrello::test
