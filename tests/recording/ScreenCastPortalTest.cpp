// The road a screen recording takes in a Wayland session, and what the sheet says when the
// desktop has no portal that shares the screen: a private session bus with no portal at all,
// and one whose portal has no backend for screen casts.
#include "support/HeadlessGnome.h"

#include "recording/PortalScreenCastRecorder.h"
#include "recording/ScreenCaptureDiagnostics.h"
#include "recording/ScreenCastPortal.h"
#include "recording/ScreenRecorderManager.h"
#include "recording/ScreenRecordingView.h"

#include <QDBusConnection>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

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
            ScreenRecordingView sheet(false, false, nullptr, [&] {
                return std::make_unique<ScreenRecorderManager>(
                    std::make_shared<PortalScreenCastRecorder>(CapturePermissions::shared(), connection));
            });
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
