// The session bus as the application asks it at start-up: a bus that runs, a socket that takes
// the connection and never answers (a bus that hangs), and nothing at all.
#include "app/SessionBusCheck.h"
#include "support/HeadlessGnome.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// DBUS_SESSION_BUS_ADDRESS as the test sets it, put back when it goes.
class SessionBusAddress {
public:
    explicit SessionBusAddress(const QString& address) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    ~SessionBusAddress() { qputenv("DBUS_SESSION_BUS_ADDRESS", previous_); }

private:
    QByteArray previous_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
};

} // namespace

TEST(SessionBusCheck, ABusThatTakesTheConnectionAndNeverAnswersIsSetAsideWithinItsLimit) {
    using A = SessionBusCheck::Answer;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Listens, and never says a word to what connects.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(folder.filePath("silent")));
    const PrivateSessionBus running;
    ASSERT_TRUE(running.isRunning()) << running.error().toStdString();
    struct Case {
        const char* bus;
        QString address;
        A answer;
    };
    const Case cases[] = {
        {"a bus that runs", running.address(), A::answered},
        {"a bus that never answers", "unix:path=" + silent.fullServerName(), A::silent},
        {"no bus", "unix:path=" + folder.filePath("nothing"), A::refused},
    };
    constexpr std::chrono::milliseconds limit{1500};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bus);
        const SessionBusAddress address(c.address);
        QElapsedTimer clock;
        clock.start();
        const SessionBusCheck check = setAsideSilentSessionBus(limit);
        const qint64 took = clock.elapsed();
        EXPECT_EQ(check.answer, c.answer) << check.detail.toStdString();
        EXPECT_EQ(check.address, c.address);
        // The window's thread waits no longer than the limit, whatever the bus does.
        EXPECT_LE(took, limit.count() + 1000);
        if (c.answer == A::silent) {
            EXPECT_GE(took, limit.count() - 100);
        }
        // What the process's D-Bus users then find: the bus that answers or refused, else none
        // at once rather than the bus that never answers (whose connection would wait for good).
        if (c.answer == A::silent && qgetenv("DBUS_SESSION_BUS_ADDRESS") == c.address.toUtf8()) {
            ADD_FAILURE() << "the bus that never answers was left in place";
            continue;
        }
        QElapsedTimer asked;
        asked.start();
        // (libdbus reads the variable once per process, at its first session bus, which the
        // application asks for only after the check; here the address itself is asked.)
        const bool connected =
            QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "after-check")
                .isConnected();
        QDBusConnection::disconnectFromBus("after-check");
        EXPECT_EQ(connected, c.answer == A::answered);
        EXPECT_LT(asked.elapsed(), 1000);
    }
}
