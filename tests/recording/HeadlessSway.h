#pragma once

#include "PrivatePipeWire.h"
#include "support/HeadlessGnome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>

namespace tavrello::test {

// A sway desktop without a screen or a GPU, as a Wayland session: sway 1.7 (wlroots' headless
// backend and its pixman renderer) with one output, HEADLESS-1, xdg-desktop-portal-wlr serving
// its screen casts to the desktop portal on a private session bus, and the PipeWire that the
// application and the portal find (PrivatePipeWire). xdg-desktop-portal-wlr runs the chooser it
// is given (its chooser_type simple) as the screen is chosen. sway refuses to run as root (it
// could take root back after giving it up): under root it runs as nobody.
class HeadlessSway : public PrivateSessionBus {
public:
    explicit HeadlessSway(const QString& chooser)
        : PrivateSessionBus(
              {"org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.PermissionStore"}) {
        if (!isRunning())
            return;
        for (const char* program : {"sway", "/usr/libexec/xdg-desktop-portal-wlr"})
            if (QStandardPaths::findExecutable(QString::fromUtf8(program)).isEmpty() &&
                !QFile::exists(QString::fromUtf8(program))) {
                missing_ = QString::fromUtf8(program);
                setError(QStringLiteral("%1 is not installed (scripts/setup.sh installs it)").arg(missing_));
                return;
            }
        if (!pipeWire.isReady()) {
            setError(pipeWire.error());
            return;
        }
        // sway's own folder, which it may use as nobody.
        const bool root = ::geteuid() == 0;
        if (root && ::chown(QFile::encodeName(swayDir_.path()).constData(), 65534, 65534) != 0) {
            setError(QStringLiteral("cannot give sway a folder of its own"));
            return;
        }
        // Its configuration is in its own folder: the session's folder is root's alone.
        const QString config = swayDir_.path() + "/sway.conf";
        QFile swayConfig(config);
        if (!swayConfig.open(QIODevice::WriteOnly) ||
            swayConfig.write("output HEADLESS-1 resolution 640x480\nxwayland disable\n") < 0) {
            setError(QStringLiteral("cannot write sway's configuration"));
            return;
        }
        swayConfig.close();
        QStringList sway{"XDG_RUNTIME_DIR=" + swayDir_.path(),
                         "HOME=" + swayDir_.path(),
                         "WLR_BACKENDS=headless",
                         "WLR_RENDERER=pixman",
                         "WLR_LIBINPUT_NO_DEVICES=1",
                         "WLR_HEADLESS_OUTPUTS=1",
                         "sway",
                         "-c",
                         config};
        if (root)
            sway = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "env"} + sway;
        if (!start(root ? "setpriv" : "env", sway, "sway"))
            return;
        // Its Wayland socket, the first free name (wayland-0, wayland-1 …).
        QElapsedTimer started;
        started.start();
        while (waylandSocket_.isEmpty() && started.elapsed() < 20000) {
            for (const QString& name : QDir(swayDir_.path()).entryList({"wayland-*"}, QDir::System))
                if (!name.endsWith(QLatin1String(".lock")))
                    waylandSocket_ = swayDir_.path() + "/" + name;
            QThread::msleep(20);
        }
        if (waylandSocket_.isEmpty()) {
            cannotStart_ = true;
            setError(QStringLiteral("sway did not come up"));
            return;
        }
        QFile portalConfig(dir_.path() + "/xdpw.conf");
        if (!portalConfig.open(QIODevice::WriteOnly) ||
            portalConfig.write(
                ("[screencast]\nchooser_type=simple\nchooser_cmd=" + chooser + "\n").toUtf8()) < 0) {
            setError(QStringLiteral("cannot write the configuration of xdg-desktop-portal-wlr"));
            return;
        }
        portalConfig.close();
        if (!start("env",
                   {"WAYLAND_DISPLAY=" + waylandSocket_, "/usr/libexec/xdg-desktop-portal-wlr", "-c",
                    portalConfig.fileName(), "-l", "DEBUG"},
                   "xdg-desktop-portal-wlr"))
            return;
        QDBusConnection bus = QDBusConnection::connectToBus(address(), QStringLiteral("headless-sway-probe"));
        // The desktop portal, which the bus starts when first asked, serves sway's desktop.
        QDBusMessage update =
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "UpdateActivationEnvironment");
        qDBusRegisterMetaType<QMap<QString, QString>>();
        update << QVariant::fromValue(QMap<QString, QString>{{"XDG_CURRENT_DESKTOP", "sway"}});
        bus.call(update, QDBus::Block, 5000);
        QElapsedTimer timer;
        timer.start();
        while (!bus.interface()->isServiceRegistered(
                   QStringLiteral("org.freedesktop.impl.portal.desktop.wlr")) &&
               timer.elapsed() < 20000)
            QThread::msleep(50);
        const bool backend =
            bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.impl.portal.desktop.wlr"));
        QDBusConnection::disconnectFromBus(QStringLiteral("headless-sway-probe"));
        if (!backend) {
            cannotStart_ = true;
            setError(QStringLiteral("xdg-desktop-portal-wlr did not come up on the bus"));
        }
    }

    PrivatePipeWire pipeWire;
    // Whether the desktop itself could not start here (sway, or its portal, did not come up):
    // what the machine cannot run, not a missing package.
    bool cannotStart() const { return cannotStart_; }
    // What the desktop's daemons said.
    QString logs() const {
        QString all;
        for (const char* name : {"setpriv.log", "env.log"}) {
            QFile file(dir_.path() + "/" + QString::fromUtf8(name));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll().right(6000));
        }
        return all;
    }

private:
    // In /tmp itself: the test's temporary folder is root's alone, and nobody must reach it.
    QTemporaryDir swayDir_{QStringLiteral("/tmp/tavrello-sway-XXXXXX")};
    QString waylandSocket_;
    QString missing_;
    bool cannotStart_ = false;
};

} // namespace tavrello::test
