// The road a screen recording takes in a Wayland session, and what the sheet says when the
// desktop has no portal that shares the screen (a private session bus with no portal at all,
// and one whose portal has no backend for screen casts), or a portal whose parts fail or never
// answer (a fake portal on a private bus).
#include "FakeScreenCastPortal.h"
#include "RecordingFakes.h"
#include "support/HeadlessGnome.h"

#include "recording/PortalScreenCastRecorder.h"
#include "recording/ScreenCaptureDiagnostics.h"
#include "recording/ScreenCastPortal.h"
#include "recording/ScreenRecorderManager.h"
#include "recording/ScreenRecordingView.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// The recorder of a Wayland session, asking the portal on connection.
ScreenRecordingView::ManagerFactory portalRecorder(const QDBusConnection& connection) {
    return [connection] {
        return std::make_unique<ScreenRecorderManager>(
            std::make_shared<PortalScreenCastRecorder>(CapturePermissions::shared(), connection));
    };
}

} // namespace

TEST(ScreenCastRoad, AWaylandSessionRecordsThroughThePortalAndAnX11SessionFromItsDisplay) {
    struct Case {
        QMap<QString, QString> environment;
        bool portal;
    };
    const Case cases[] = {
        {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, false},
        {{{"DISPLAY", ":0"}}, false},
        // XWayland's display is there too; the application may be its X11 client.
        {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}, true},
        {{{"XDG_SESSION_TYPE", "Wayland"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_SESSION_TYPE", "tty"}}, true},
        {{}, false},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        for (auto it = c.environment.begin(); it != c.environment.end(); ++it)
            environment.insert(it.key(), it.value());
        const std::shared_ptr<ScreenCaptureEngine> engine = makeScreenCaptureEngine(environment);
        EXPECT_EQ(dynamic_cast<PortalScreenCastRecorder*>(engine.get()) != nullptr, c.portal)
            << environment.toStringList().join(' ').toStdString();
        EXPECT_EQ(sessionTypeName(environment) == QLatin1String("wayland"), c.portal);
    }
}

TEST(ScreenCastRoad, WithoutAPortalThatSharesTheScreenTheSheetNamesWhatToInstall) {
    struct Case {
        QStringList services;
        bool backends;
        const char* says;
    };
    const Case cases[] = {
        {{},
         true,
         "Screen recording in a Wayland session goes through the desktop portal, which is not running."},
        // The portal runs, but no backend is installed.
        {{"org.freedesktop.portal.Desktop"}, false, "The desktop portal cannot share the screen."},
    };
    for (const Case& c : cases) {
        PrivateSessionBus bus(c.services, c.backends);
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "private-session");
        ASSERT_TRUE(connection.isConnected());
        {
            ScreenRecordingView sheet(false, false, nullptr, portalRecorder(connection));
            sheet.show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.hasCheckedPermissions(); }, 20000));
            EXPECT_FALSE(sheet.isAuthorized());
            auto* problem = sheet.findChild<QLabel*>("screen-recording-display-problem");
            EXPECT_TRUE(problem->isVisible());
            EXPECT_TRUE(problem->text().startsWith(QLatin1String(c.says))) << problem->text().toStdString();
            EXPECT_TRUE(problem->text().contains("xdg-desktop-portal-gnome"))
                << problem->text().toStdString();
            if (c.services.isEmpty()) {
                EXPECT_TRUE(problem->text().contains("Install xdg-desktop-portal and"))
                    << problem->text().toStdString();
            }
            EXPECT_FALSE(sheet.findChild<QPushButton*>("screen-recording-record")->isEnabled());
            EXPECT_TRUE(sheet.findChild<QPushButton*>("screen-recording-check-permissions")->isVisible());
            // A start all the same fails with the same words, asking the desktop nothing.
            std::optional<AppError> failure;
            bool answered = false;
            sheet.recorder().engine().startRecording(QDir::temp().filePath("never.mov"), {},
                                                     [&](const std::optional<AppError>& error) {
                                                         failure = error;
                                                         answered = true;
                                                     });
            ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
            ASSERT_TRUE(failure.has_value());
            EXPECT_TRUE(failure->message.startsWith(QLatin1String(c.says))) << failure->message.toStdString();
        }
        QDBusConnection::disconnectFromBus("private-session");
    }
}

TEST(ScreenCastRoad, TheDiagnosticsReportThePortalAndItsScreenCastVersion) {
    struct Case {
        QStringList services;
        bool backends;
        const char* portal;
        const char* screenCast;
    };
    const Case cases[] = {
        {{}, true, "❌ Not on the session bus", "❌ Not offered"},
        {{"org.freedesktop.portal.Desktop"},
         false,
         "✅ org.freedesktop.portal.Desktop on the session bus",
         "❌ Not offered"},
        // The GNOME backend is installed (it is not started to answer).
        {{"org.freedesktop.portal.Desktop"},
         true,
         "✅ org.freedesktop.portal.Desktop on the session bus",
         "✅ Version 4"},
    };
    for (const Case& c : cases) {
        PrivateSessionBus bus(c.services, c.backends);
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        {
            QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "private-session");
            QStringList lines;
            reportScreenCastPortal([&](const QString& line) { lines << line; }, connection);
            EXPECT_TRUE(lines.contains(QStringLiteral("   Desktop portal: ") + QString::fromUtf8(c.portal)))
                << lines.join('\n').toStdString();
            EXPECT_TRUE(
                lines.contains(QStringLiteral("   ScreenCast interface: ") + QString::fromUtf8(c.screenCast)))
                << lines.join('\n').toStdString();
        }
        QDBusConnection::disconnectFromBus("private-session");
    }
}

namespace {

// The environment of a sway session with xdg-desktop-portal-wlr installed (its portal file in a
// private folder) for the test's life, and the recordings in a private folder.
struct SwaySession {
    QTemporaryDir portals;
    QTemporaryDir recordings;
    QByteArray previousDir = qgetenv("XDG_DESKTOP_PORTAL_DIR");
    QByteArray previousDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    SwaySession() {
        QFile file(portals.filePath("wlr.portal"));
        if (file.open(QIODevice::WriteOnly))
            file.write(
                "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.wlr\n"
                "Interfaces=org.freedesktop.impl.portal.Screenshot;org.freedesktop.impl.portal.ScreenCast;\n"
                "UseIn=wlroots;sway;Wayfire;river;\n");
        qputenv("XDG_DESKTOP_PORTAL_DIR", portals.path().toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "sway");
        ScreenRecorderManager::setRecordingsFolder(recordings.path());
    }
    ~SwaySession() {
        qputenv("XDG_DESKTOP_PORTAL_DIR", previousDir);
        qputenv("XDG_CURRENT_DESKTOP", previousDesktop);
        ScreenRecorderManager::setRecordingsFolder({});
    }
    QStringList leftFiles() const { return QDir(recordings.path()).entryList(QDir::Files | QDir::Hidden); }
};

// The test's own connection to a private bus, gone with it (also when a check fails on the way).
struct PrivateConnection {
    QDBusConnection bus;
    explicit PrivateConnection(const QString& address)
        : bus(QDBusConnection::connectToBus(address, "private-session")) {}
    ~PrivateConnection() { QDBusConnection::disconnectFromBus("private-session"); }
};

QString text(const QLabel* label) {
    return label->isVisible() ? label->text() : QString();
}

} // namespace

TEST(ScreenCastRoad, APortalStepThatFailsOrNeverAnswersIsNamedOnTheSheetAndLeavesNoFile) {
    using B = FakeScreenCastPortal::Behaviour;
    struct Case {
        const char* method;
        FakeScreenCastPortal::Step step;
        QStringList says;
        bool timed; // the start gives up after its limit rather than hearing an answer
    };
    const QString limit = QString::number(ScreenCastPortal::stepLimit.count());
    const Case cases[] = {
        {"CreateSession",
         {B::silent, {}, {}},
         {"The desktop portal did not answer within " + limit +
              " seconds when asked for a screen-sharing session.",
          "restart the desktop portal (xdg-desktop-portal) and xdg-desktop-portal-wlr or log in again"},
         true},
        {"SelectSources",
         {B::silent, {}, {}},
         {"when asked to share a screen.", "Press Record to try again"},
         true},
        {"OpenPipeWireRemote",
         {B::silent, {}, {}},
         {"did not open the screen's PipeWire stream within " + limit + " seconds", "restart PipeWire"},
         true},
        // The remote is handed over, but PipeWire never sends the stream.
        {"OpenPipeWireRemote",
         {B::answer, {}, {}},
         {"PipeWire sent no picture of the screen within 5 seconds", "restart PipeWire or log in again"},
         true},
        // The portal's answer when its backend could not be started or failed: nothing but 2.
        {"Start",
         {B::fail, {}, {}},
         {"its portal backend xdg-desktop-portal-wlr (org.freedesktop.impl.portal.desktop.wlr) is not "
          "running",
          "Restart xdg-desktop-portal-wlr or log in again; if it keeps failing, install or update "
          "xdg-desktop-portal-wlr."},
         false},
        {"CreateSession",
         {B::error, "org.freedesktop.DBus.Error.ServiceUnknown",
          "The name org.freedesktop.impl.portal.desktop.kde was not provided by any .service files"},
         {"its portal backend xdg-desktop-portal-kde (org.freedesktop.impl.portal.desktop.kde) is not "
          "running",
          "install or update xdg-desktop-portal-kde"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        SwaySession session;
        PrivateSessionBus bus;
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        {
            FakeScreenCastPortal portal(bus.address());
            ASSERT_TRUE(portal.isRegistered());
            portal.setStep(c.method, c.step);
            const PrivateConnection own(bus.address());
            const QDBusConnection& connection = own.bus;
            {
                ScreenRecordingView sheet(false, false, nullptr, portalRecorder(connection));
                sheet.show();
                ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.hasCheckedPermissions(); }, 20000));
                ASSERT_TRUE(sheet.isAuthorized());
                auto* record = sheet.findChild<QPushButton*>("screen-recording-record");
                auto* error = sheet.findChild<QLabel*>("screen-recording-error");
                QElapsedTimer clock;
                clock.start();
                QTest::mouseClick(record, Qt::LeftButton);
                // Every case is heard, so that each step's fault shows on its own.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !text(error).isEmpty(); }, 20000))
                    << "the sheet said nothing";
                const qint64 took = clock.elapsed();
                for (const QString& words : c.says)
                    EXPECT_TRUE(text(error).contains(words)) << text(error).toStdString();
                if (c.timed) {
                    // Its limit, and not much more: a person notices seconds, not a frame.
                    EXPECT_GE(took, std::chrono::milliseconds(ScreenCastPortal::stepLimit).count() - 500);
                    EXPECT_LE(took, std::chrono::milliseconds(ScreenCastPortal::stepLimit).count() + 3000);
                }
                EXPECT_EQ(portal.calls(c.method), 1);
                // Record can be pressed again, and the take that never began left no file.
                EXPECT_TRUE(record->isEnabled());
                EXPECT_EQ(record->text(), "Record");
                EXPECT_FALSE(sheet.recorder().isRecording());
                EXPECT_TRUE(session.leftFiles().isEmpty()) << session.leftFiles().join(' ').toStdString();
            }
        }
    }
}

TEST(ScreenCastRoad, WhileTheDesktopAsksTheSheetSaysSoAndNoLongerShowsTheLastRefusal) {
    using B = FakeScreenCastPortal::Behaviour;
    SwaySession session;
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    {
        FakeScreenCastPortal portal(bus.address());
        ASSERT_TRUE(portal.isRegistered());
        portal.setStep("Start", {B::refuse, {}, {}});
        const PrivateConnection own(bus.address());
        const QDBusConnection& connection = own.bus;
        {
            ScreenRecordingView sheet(false, false, nullptr, portalRecorder(connection));
            sheet.show();
            WAIT_FOR(sheet.hasCheckedPermissions(), 20000);
            auto* record = sheet.findChild<QPushButton*>("screen-recording-record");
            auto* error = sheet.findChild<QLabel*>("screen-recording-error");
            auto* waiting = sheet.findChild<QLabel*>("screen-recording-waiting");
            EXPECT_FALSE(waiting->isVisible());
            QTest::mouseClick(record, Qt::LeftButton);
            WAIT_FOR(text(error) == "Screen recording was not allowed", 20000);
            EXPECT_FALSE(waiting->isVisible());

            // Asked again, the desktop shows its question and the user takes a while.
            portal.setStep("Start", {B::silent, {}, {}});
            QTest::mouseClick(sheet.findChild<QPushButton*>("screen-recording-check-permissions"),
                              Qt::LeftButton);
            WAIT_FOR(sheet.isAuthorized(), 20000);
            QTest::mouseClick(record, Qt::LeftButton);
            EXPECT_TRUE(text(error).isEmpty()) << text(error).toStdString();
            WAIT_FOR(waiting->isVisible(), 20000);
            EXPECT_TRUE(waiting->text().contains("choose the screen to share in its dialog"));
            // A person answers in their own time: no limit runs out meanwhile.
            QTest::qWait(int(std::chrono::milliseconds(ScreenCastPortal::stepLimit).count()) + 1000);
            EXPECT_TRUE(waiting->isVisible());
            EXPECT_TRUE(sheet.isStarting());
            EXPECT_TRUE(text(error).isEmpty()) << text(error).toStdString();
            EXPECT_EQ(session.leftFiles().size(), 1);
        }
        // The sheet went before the desktop answered: the file reserved for the take goes too.
        EXPECT_TRUE(session.leftFiles().isEmpty()) << session.leftFiles().join(' ').toStdString();
    }
}
