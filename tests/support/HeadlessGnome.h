#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace tavrello::test {

// A private D-Bus session bus (and an empty system bus beside it) whose only activatable
// services are the ones listed, in a private runtime folder. Stops everything it started, and
// everything the bus started, on destruction.
class PrivateSessionBus {
public:
    // services: names of D-Bus services (files of /usr/share/dbus-1/services) the bus may start.
    // Without portal backends the desktop portal finds none installed, as on a system that has
    // only xdg-desktop-portal itself.
    explicit PrivateSessionBus(const QStringList& services = {}, bool portalBackends = true);
    virtual ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString address() const;
    QString runtimeFolder() const;
    // Makes name a service the bus starts by running program (a path), as an installed one.
    bool addService(const QString& name, const QString& program);
    // The environment of a program of this session: its runtime folder and buses, and its home
    // in home.
    virtual QProcessEnvironment environment(const QString& home) const;

protected:
    // Starts program in a process group of its own (ended with the session); false with error()
    // set when it did not start.
    bool start(const QString& program, const QStringList& arguments, const QString& name);
    // Waits until the file exists (a socket a daemon makes once it accepts clients).
    bool waitForFile(const QString& path, int timeoutMs, const QString& what);
    void setError(const QString& error) {
        if (error_.isEmpty())
            error_ = error;
    }

    QTemporaryDir dir_;
    bool portalBackends_ = true;
    std::vector<std::unique_ptr<QProcess>> processes_;

private:
    QString error_;
};

// A GNOME desktop without a screen or a GPU, as a Wayland session: gnome-shell with one virtual
// monitor, PipeWire with WirePlumber, and the desktop portal with its GNOME backend, on a
// private session bus. Its "Screen Share" question is answered over the accessibility bus
// (DesktopAccessibility.h).
class HeadlessGnome : public PrivateSessionBus {
public:
    explicit HeadlessGnome(int width = 1280, int height = 720);

    // A native Wayland client of this desktop (Qt's wayland platform), whose X11 display, when
    // given, stands for XWayland's: it is there but shows nothing of the desktop.
    QProcessEnvironment environment(const QString& home) const override;
    void setXDisplay(const QString& display) { xDisplay_ = display; }
    // Whether gnome-shell froze as it started: a child it forked never ran its program, or its
    // screen cast service came and the portal, whose GNOME backend connects to gnome-shell as it
    // starts, never answered (HeadlessGnome.cpp).
    bool froze() const { return froze_; }

private:
    QString xDisplay_;
    bool froze_ = false;
};

} // namespace tavrello::test
