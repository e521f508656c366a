// "Project Saved" goes to the desktop's notification service over a private session bus
// that this test runs, with a fake service in place of the desktop's; without a service the
// window shows the notice itself.

#include "EditorFixture.h"
#include "MessageCapture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace tavrello::test {
namespace {

// One private session bus for the whole executable, started before anything asks Qt for the
// session bus (Qt reads the address once).
class PrivateSessionBus : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        address = "unix:path=" + folder.filePath("bus");
        daemon.setProgram("dbus-daemon");
        daemon.setArguments({"--session", "--nofork", "--nopidfile", "--address=" + address});
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon is not installed";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(folder.filePath("bus")); }, 5000));
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }
    void TearDown() override {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    static inline QString address;

private:
    QTemporaryDir folder;
    QProcess daemon;
};
const auto* const bus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// Stands in for the desktop's notification server: records what it is asked to show, or
// answers with an error when told to.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString appName, summary, body;
    };
    std::vector<Shown> shown;
    QString failWith;

public slots:
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        if (!failWith.isEmpty()) {
            sendErrorReply(QDBusError::Failed, failWith);
            return 0;
        }
        shown.push_back({appName, summary, body});
        return uint(shown.size());
    }
    QStringList GetCapabilities() { return {"body"}; }
};

class SaveNotificationTest : public ControllerFixture {
protected:
    // Registers the fake server on a connection of its own, as a separate program would be.
    void startServer() {
        server = QDBusConnection::connectToBus(PrivateSessionBus::address, "fake-notifications");
        ASSERT_TRUE(server.isConnected());
        ASSERT_TRUE(
            server.registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));
    }
    void TearDown() override {
        if (server.isConnected()) {
            server.unregisterService("org.freedesktop.Notifications");
            server.unregisterObject("/org/freedesktop/Notifications");
            QDBusConnection::disconnectFromBus("fake-notifications");
        }
    }

    // Gives the editor a working file, then saves it.
    void save() {
        c->onAppearSetup();
        QDir().mkpath(home.documents());
        dialogs->saveAnswer = QUrl::fromLocalFile(home.documents() + "/Saved.quennet");
        ASSERT_TRUE(c->exportProjectAs());
        ASSERT_TRUE(c->saveWorkingFile());
    }

    FakeNotificationServer fake;
    QDBusConnection server{QString()};
};

TEST_F(SaveNotificationTest, WithoutServiceTheWindowShowsTheNotice) {
    save();
    EXPECT_TRUE(c->showSuccessNotification());
    EXPECT_FALSE(c->isNotificationError());
    EXPECT_EQ(c->notificationMessage(), "Project Saved: Your project has been saved successfully");
}

TEST_F(SaveNotificationTest, SavePostsDesktopNotificationWithTitleAndBody) {
    startServer();
    save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.shown.empty(); }, 5000));
    ASSERT_EQ(fake.shown.size(), 1u);
    EXPECT_EQ(fake.shown[0].summary, "Project Saved");
    EXPECT_EQ(fake.shown[0].body, "Your project has been saved successfully");
    EXPECT_EQ(fake.shown[0].appName, "Tavrello");
    // The desktop shows it; the window does not repeat it.
    EXPECT_FALSE(c->showSuccessNotification());

    // Save As posts nothing.
    dialogs->saveAnswer = QUrl::fromLocalFile(home.documents() + "/Other.quennet");
    ASSERT_TRUE(c->exportProjectAs());
    // The service answers one connection's calls in order: once it has answered a call sent
    // after Save As, anything Save As had sent has been shown.
    QDBusMessage fence =
        QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "GetCapabilities");
    QDBusPendingCall answer = QDBusConnection::sessionBus().asyncCall(fence);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, 5000));
    ASSERT_FALSE(answer.isError()) << answer.error().message().toStdString();
    EXPECT_EQ(fake.shown.size(), 1u);
}

TEST_F(SaveNotificationTest, ServiceErrorIsLogged) {
    startServer();
    fake.failWith = "notifications are switched off";
    MessageCapture log;
    save();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return log.containing("Error showing save notification: notifications are switched off") == 1;
        },
        5000));
    EXPECT_TRUE(fake.shown.empty());
}

// What a save reports is info, so it shows with debug output switched off.
TEST_F(SaveNotificationTest, SaveReportsAtInfoLevel) {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    MessageCapture log;
    save();
    QLoggingCategory::setFilterRules(QString());
    for (const char* line :
         {"Creating project data with ", "📐 Using canvas dimensions from DocumentManager: ", "💾 Saving ",
          "Found ", "[CanvasElement Encode ID: "})
        EXPECT_GE(log.containing(QString::fromUtf8(line)), 1) << line;
}

} // namespace
} // namespace tavrello::test

#include "SaveNotificationTest.moc"
