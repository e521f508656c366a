#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tavrello::test {

// A private D-Bus session bus with GNOME's keyring daemon on it (the Secret Service), its
// keyrings in a throw-away folder and its login keyring made and unlocked with an empty
// password, so that tests of the desktop keyring never reach the user's. The bus starts no
// service on demand: only this daemon answers on it. A program is pointed at it by
// DBUS_SESSION_BUS_ADDRESS=busAddress(); the test program itself only when that is set
// before anything has asked Qt or GLib for the session bus.
class PrivateKeyring {
public:
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool isRunning() const { return running_; }
    QString error() const { return error_; }
    QString busAddress() const { return address_; }
    // Stops the keyring daemon and keeps the bus: from then on no keyring answers on it.
    void stopKeyring();
    // The secrets of the stored items whose attributes include all those given, read through
    // the Secret Service's own interface (not through the code under test); empty when none.
    QList<QByteArray> secrets(const QMap<QString, QString>& attributes) const;

private:
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
    QString error_;
    bool running_ = false;
};

} // namespace tavrello::test
