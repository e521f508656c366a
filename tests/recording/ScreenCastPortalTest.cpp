// The road a screen recording takes in a Wayland session, and what the sheet says when the
// desktop has no portal that shares the screen (a private session bus with no portal at all,
// and one whose portal has no backend for screen casts), or a portal whose parts fail or never
// answer (a fake portal on a private bus), and a fake portal sharing a node of a private
// PipeWire as the desktop's screen.
#include "FakeScreenCastPortal.h"
#include "PictureNode.h"
#include "PrivatePipeWire.h"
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
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// The recorder of a Wayland session, asking the portal on connection; the desktop's own
// question may stay open questionLimit.
ScreenRecordingView::ManagerFactory
portalRecorder(const QDBusConnection& connection,
               std::chrono::milliseconds questionLimit = ScreenCastPortal::questionLimit) {
    return [connection, questionLimit] {
        return std::make_unique<ScreenRecorderManager>(std::make_shared<PortalScreenCastRecorder>(
            CapturePermissions::shared(), connection, questionLimit));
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
        const PrivatePipeWire pipeWire;
        ASSERT_TRUE(pipeWire.isReady()) << pipeWire.error().toStdString();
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

// The environment of a desktop (sway by default) with xdg-desktop-portal-wlr,
// xdg-desktop-portal-gnome and xdg-desktop-portal-kde installed (their portal files in a private folder) for
// the test's life, PipeWire as asked, and the recordings in a private folder.
struct SwaySession {
    QTemporaryDir portals;
    QTemporaryDir recordings;
    QByteArray previousDir = qgetenv("XDG_DESKTOP_PORTAL_DIR");
    QByteArray previousDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    PrivatePipeWire pipeWire;
    explicit SwaySession(PrivatePipeWire::State pipeWireState = PrivatePipeWire::State::running,
                         const char* desktop = "sway")
        : pipeWire(pipeWireState) {
        QFile wlr(portals.filePath("wlr.portal"));
        if (wlr.open(QIODevice::WriteOnly))
            wlr.write(
                "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.wlr\n"
                "Interfaces=org.freedesktop.impl.portal.Screenshot;org.freedesktop.impl.portal.ScreenCast;\n"
                "UseIn=wlroots;sway;Wayfire;river;\n");
        QFile kde(portals.filePath("kde.portal"));
        if (kde.open(QIODevice::WriteOnly))
            kde.write("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.kde\n"
                      "Interfaces=org.freedesktop.impl.portal.ScreenCast;\nUseIn=KDE\n");
        QFile gnome(portals.filePath("gnome.portal"));
        if (gnome.open(QIODevice::WriteOnly))
            gnome.write("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gnome\n"
                        "Interfaces=org.freedesktop.impl.portal.ScreenCast;org.freedesktop.impl.portal."
                        "RemoteDesktop;\n"
                        "UseIn=gnome\n");
        qputenv("XDG_DESKTOP_PORTAL_DIR", portals.path().toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", desktop);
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

// The sheet's controls that a test presses and reads.
struct SheetParts {
    QPushButton* record;
    QLabel* error;
    QLabel* waiting;
    explicit SheetParts(const ScreenRecordingView& sheet)
        : record(sheet.findChild<QPushButton*>("screen-recording-record")),
          error(sheet.findChild<QLabel*>("screen-recording-error")),
          waiting(sheet.findChild<QLabel*>("screen-recording-waiting")) {}
};

// A desktop session (SwaySession) whose portal is the fake one on a private bus, and the
// test's connection to that bus.
struct FakeDesktop {
    SwaySession session;
    PrivateSessionBus bus;
    std::optional<FakeScreenCastPortal> portal;
    std::optional<PrivateConnection> own;

    explicit FakeDesktop(PrivatePipeWire::State pipeWire = PrivatePipeWire::State::running,
                         const char* desktop = "sway")
        : session(pipeWire, desktop) {
        if (!bus.isRunning())
            return;
        portal.emplace(bus.address());
        own.emplace(bus.address());
    }
    // Why it cannot serve the test; empty when it can.
    QString problem() const {
        if (!session.pipeWire.isReady())
            return session.pipeWire.error();
        if (!bus.isRunning())
            return bus.error();
        return portal->isRegistered() ? QString() : QStringLiteral("the fake portal did not register");
    }
    // The recorder of a sheet on this desktop.
    ScreenRecordingView::ManagerFactory
    recorder(std::chrono::milliseconds questionLimit = ScreenCastPortal::questionLimit) const {
        return portalRecorder(own->bus, questionLimit);
    }
    // After a start that did not record: Record can be pressed again, and no file is left.
    void expectRecordAgain(const ScreenRecordingView& sheet) const {
        const auto* record = sheet.findChild<QPushButton*>("screen-recording-record");
        EXPECT_TRUE(record->isEnabled());
        EXPECT_EQ(record->text(), "Record");
        EXPECT_FALSE(sheet.isStarting());
        EXPECT_FALSE(sheet.findChild<QPushButton*>("screen-recording-check-permissions")->isVisible());
        EXPECT_TRUE(session.leftFiles().isEmpty()) << session.leftFiles().join(' ').toStdString();
    }
};

#define ASSERT_READY(desktop) ASSERT_TRUE((desktop).problem().isEmpty()) << (desktop).problem().toStdString()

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
        FakeDesktop desktop;
        ASSERT_READY(desktop);
        desktop.portal->setStep(c.method, c.step);
        ScreenRecordingView sheet(false, false, nullptr, desktop.recorder());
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
        EXPECT_EQ(desktop.portal->calls(c.method), 1);
        EXPECT_FALSE(sheet.recorder().isRecording());
        desktop.expectRecordAgain(sheet);
    }
}

TEST(ScreenCastRoad, WhileTheDesktopAsksTheSheetSaysSoAndNoLongerShowsTheLastRefusal) {
    using B = FakeScreenCastPortal::Behaviour;
    // GNOME's backend asks in Start.
    FakeDesktop desktop(PrivatePipeWire::State::running, "GNOME");
    ASSERT_READY(desktop);
    FakeScreenCastPortal& portal = *desktop.portal;
    portal.setStep("Start", {B::refuse, {}, {}});
    {
        ScreenRecordingView sheet(false, false, nullptr, desktop.recorder());
        sheet.show();
        WAIT_FOR(sheet.hasCheckedPermissions(), 20000);
        const auto [record, error, waiting] = SheetParts(sheet);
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
        WAIT_FOR(text(waiting).contains("choose the screen to share in its dialog"), 20000);
        // A person answers in their own time: no step's limit runs out meanwhile.
        QTest::qWait(int(std::chrono::milliseconds(ScreenCastPortal::stepLimit).count()) + 1000);
        EXPECT_TRUE(waiting->isVisible());
        EXPECT_TRUE(sheet.isStarting());
        EXPECT_TRUE(text(error).isEmpty()) << text(error).toStdString();
        // No take exists before its first picture.
        EXPECT_TRUE(desktop.session.leftFiles().isEmpty())
            << desktop.session.leftFiles().join(' ').toStdString();
    }
    // The sheet went before the desktop answered: nothing is left.
    EXPECT_TRUE(desktop.session.leftFiles().isEmpty()) << desktop.session.leftFiles().join(' ').toStdString();
}

namespace {

// How long a thread of this process has waited for a processor, in milliseconds (the kernel's
// run-queue time in its schedstat): time a loaded machine did not give it.
double runQueueMs(const QString& task) {
    QFile file(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(1).toDouble() / 1e6;
}

// The run-queue time of every thread of this process, the calling one under "self".
QMap<QString, double> runQueueTimes() {
    QMap<QString, double> times;
    const QString self = QString::number(gettid());
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        times.insert(task == self ? QStringLiteral("self") : task, runQueueMs(task));
    return times;
}

// The longest time the window's event loop was held from running, from now until it goes: a
// timer that should fire every few milliseconds measures the gaps between its ticks, less the
// time in them that the machine gave no processor to the window's thread, and to the one other
// thread it may have waited on (the longest such wait among them: a lock that the bus's thread
// holds while the machine gives it no processor holds the window too). No code of the window
// decides that time; a call that blocks the window's thread, or work done on it, counts in full.
class LoopStall {
public:
    LoopStall() {
        clock_.start();
        waited_ = runQueueTimes();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, gap(true)); });
        timer_.start();
    }
    double longestMs() { return std::max(longest_, gap(false)); }

private:
    double gap(bool restart) {
        const QMap<QString, double> waited = runQueueTimes();
        double other = 0;
        for (auto it = waited.begin(); it != waited.end(); ++it)
            if (it.key() != QLatin1String("self"))
                other = std::max(other, it.value() - waited_.value(it.key(), it.value()));
        const double held = double(clock_.nsecsElapsed()) / 1e6 -
                            (waited.value(QStringLiteral("self")) - waited_.value(QStringLiteral("self"))) -
                            other;
        if (restart) {
            clock_.restart();
            waited_ = waited;
        }
        return held;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    QMap<QString, double> waited_;
    double longest_ = 0;
};

// A window stall a person notices.
constexpr double noticedStallMs = 100;

} // namespace

TEST(ScreenCastRoad, WithoutPipeWireTheSheetNamesItAtOnceAndAsksThePortalNothing) {
    using B = FakeScreenCastPortal::Behaviour;
    using P = PrivatePipeWire::State;
    struct Case {
        const char* desktop;
        P pipeWire;
        FakeScreenCastPortal::Step start; // what the desktop would answer: wlr hangs, GNOME fails
        const char* says;
        qint64 withinMs;
    };
    const Case cases[] = {
        {"sway",
         P::absent,
         {B::silent, {}, {}},
         "Screen recording needs PipeWire, which is not running.",
         1500},
        {"GNOME",
         P::absent,
         {B::fail, {}, {}},
         "Screen recording needs PipeWire, which is not running.",
         1500},
        // Stopped: its socket takes the connection, it answers nothing.
        {"sway",
         P::stopped,
         {B::silent, {}, {}},
         "PipeWire, through which the desktop shares the screen, did not answer within 2 seconds.",
         2000 + 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) +
                     (c.pipeWire == P::absent ? " without PipeWire" : " PipeWire stopped"));
        FakeDesktop desktop(c.pipeWire, c.desktop);
        ASSERT_READY(desktop);
        desktop.portal->setStep("Start", c.start);
        ScreenRecordingView sheet(false, false, nullptr, desktop.recorder());
        sheet.show();
        WAIT_FOR(sheet.hasCheckedPermissions(), 20000);
        ASSERT_TRUE(sheet.isAuthorized());
        auto* error = sheet.findChild<QLabel*>("screen-recording-error");
        LoopStall stall;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(sheet.findChild<QPushButton*>("screen-recording-record"), Qt::LeftButton);
        WAIT_FOR(!text(error).isEmpty(), 20000);
        EXPECT_LE(clock.elapsed(), c.withinMs);
        EXPECT_TRUE(text(error).startsWith(c.says)) << text(error).toStdString();
        EXPECT_TRUE(text(error).contains("systemctl --user restart pipewire wireplumber"))
            << text(error).toStdString();
        // Nothing blames the portal or its backend, which were never asked.
        EXPECT_FALSE(text(error).contains("xdg-desktop-portal")) << text(error).toStdString();
        EXPECT_EQ(desktop.portal->calls("CreateSession"), 0);
        EXPECT_EQ(desktop.portal->calls("Start"), 0);
        EXPECT_LT(stall.longestMs(), noticedStallMs);
        desktop.expectRecordAgain(sheet);
    }
}

TEST(ScreenCastRoad, AQuestionTheDesktopNeverShowsCanBeCancelledAndEndsAfterItsLimit) {
    using B = FakeScreenCastPortal::Behaviour;
    // The step in which the desktop asks: xdg-desktop-portal-wlr runs its chooser (slurp, wofi)
    // inside SelectSources, GNOME's backend shows its dialog in Start.
    struct Case {
        const char* method;
        const char* desktop;
        const char* says;
        const char* backend;
    };
    const Case cases[] = {
        {"SelectSources", "sway",
         "The desktop did not answer within 3 seconds when asked which screen to share.",
         "xdg-desktop-portal-wlr"},
        {"Start", "GNOME", "The desktop did not answer within 3 seconds when asked to share the screen.",
         "xdg-desktop-portal-gnome"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        FakeDesktop desktop(PrivatePipeWire::State::running, c.desktop);
        ASSERT_READY(desktop);
        // The backend hangs as it asks: no chooser or dialog shows, no answer comes.
        desktop.portal->setStep(c.method, {B::silent, {}, {}});
        constexpr std::chrono::seconds limit{3};
        ScreenRecordingView sheet(false, false, nullptr, desktop.recorder(limit));
        sheet.show();
        WAIT_FOR(sheet.hasCheckedPermissions(), 20000);
        const auto [record, error, waiting] = SheetParts(sheet);

        // Waiting for the question, the sheet offers Cancel, which gives the start up at once
        // and tells the desktop to close its question (the session goes).
        QTest::mouseClick(record, Qt::LeftButton);
        WAIT_FOR(desktop.portal->calls(c.method) == 1 || !text(error).isEmpty(), 20000);
        WAIT_FOR(waiting->isVisible() || !text(error).isEmpty(), 20000);
        EXPECT_TRUE(waiting->isVisible()) << text(error).toStdString();
        EXPECT_EQ(record->text(), "Cancel");
        EXPECT_TRUE(record->isEnabled());
        EXPECT_TRUE(desktop.session.leftFiles().isEmpty())
            << desktop.session.leftFiles().join(' ').toStdString();
        QTest::mouseClick(record, Qt::LeftButton);
        WAIT_FOR(!sheet.isStarting(), 2000);
        EXPECT_FALSE(waiting->isVisible());
        EXPECT_TRUE(text(error).isEmpty()) << text(error).toStdString();
        WAIT_FOR(desktop.portal->calls("Close") == 1, 20000);
        desktop.expectRecordAgain(sheet);

        // Left waiting, the start gives up after its limit and says who to restart.
        QTest::mouseClick(record, Qt::LeftButton);
        WAIT_FOR(desktop.portal->calls(c.method) == 2 || !text(error).isEmpty(), 20000);
        QElapsedTimer clock;
        clock.start();
        WAIT_FOR(!text(error).isEmpty(), 20000);
        const qint64 took = clock.elapsed();
        EXPECT_GE(took, std::chrono::milliseconds(limit).count() - 500);
        EXPECT_LE(took, std::chrono::milliseconds(limit).count() + 3000);
        EXPECT_TRUE(text(error).startsWith(c.says)) << text(error).toStdString();
        EXPECT_TRUE(text(error).contains(
            QStringLiteral("restart the desktop portal (xdg-desktop-portal) and ") + c.backend))
            << text(error).toStdString();
        EXPECT_FALSE(waiting->isVisible());
        EXPECT_EQ(desktop.portal->calls(c.method), 2);
        desktop.expectRecordAgain(sheet);
    }
}

namespace {

// A portal backend's process (FakePortalBackendMain.cpp) holding the backend's name on the
// private bus, as the desktop runs it: it starts its chooser when told.
struct FakeBackend {
    QProcess process;
    bool ready = false;
    FakeBackend(const QString& address, const QString& name) {
        process.start(QStringLiteral(TAVRELLO_FAKE_PORTAL_BACKEND), {address, name});
        ready = tell({}, "READY");
    }
    ~FakeBackend() {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    // Says line (nothing when empty) and waits for the backend's answer, the window's events
    // going on meanwhile.
    bool tell(const QByteArray& line, const QByteArray& answer) {
        if (!line.isEmpty())
            process.write(line + "\n");
        return QTest::qWaitFor([&] { return process.canReadLine(); }, 10000) &&
               process.readLine().trimmed() == answer;
    }
};

} // namespace

// A person is told of a dialog or a chooser only where the desktop shows one: GNOME's and KDE's
// backends show their dialog in Start unless the desktop restores the screen chosen before (it
// holds the restore token given), xdg-desktop-portal-wlr runs its chooser, a program of its own,
// in SelectSources, and shows nothing in Start, where it waits for good once it lost PipeWire.
// A start that waits on a desktop that shows nothing says so; each wait offers Cancel.
TEST(ScreenCastRoad, TheWaitingLineNamesADialogOrAChooserOnlyWhereTheDesktopShowsOne) {
    using B = FakeScreenCastPortal::Behaviour;
    const QString dialog = "Waiting for the desktop: choose the screen to share in its dialog and allow it.";
    const QString chooser = "Waiting for the desktop: choose the screen to share in the chooser it shows.";
    const QString nothing = "Waiting for the desktop to start sharing the screen\u2026";
    enum class Token { none, held, gone };
    enum class Chooser { none, appearsAndGoes, notInstalled };
    struct Case {
        const char* what;
        const char* desktop;
        const char* backend; // the bus name its process holds
        const char* waitsIn; // the step that never answers
        Token token;
        Chooser chooser;
        QString says;
    };
    const char* const gnome = "org.freedesktop.impl.portal.desktop.gnome";
    const char* const kde = "org.freedesktop.impl.portal.desktop.kde";
    const char* const wlr = "org.freedesktop.impl.portal.desktop.wlr";
    const Case cases[] = {
        {"GNOME asks in Start", "GNOME", gnome, "Start", Token::none, Chooser::none, dialog},
        {"KDE asks in Start", "KDE", kde, "Start", Token::none, Chooser::none, dialog},
        {"GNOME restores the screen chosen before", "GNOME", gnome, "Start", Token::held, Chooser::none,
         nothing},
        {"GNOME no longer holds the token and asks again", "GNOME", gnome, "Start", Token::gone,
         Chooser::none, dialog},
        {"sway's portal stuck in Start", "sway", wlr, "Start", Token::none, Chooser::none, nothing},
        {"sway's chooser appears and goes", "sway", wlr, "SelectSources", Token::none,
         Chooser::appearsAndGoes, nothing},
        {"sway's portal tries choosers that are not installed", "sway", wlr, "SelectSources", Token::none,
         Chooser::notInstalled, nothing},
    };
    const QString token = QStringLiteral("5e1f3c0a-27b4-4c41-9d0e-6a8f2b7c9d10");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesktop desktop(PrivatePipeWire::State::running, c.desktop);
        ASSERT_READY(desktop);
        FakeBackend backend(desktop.bus.address(), c.backend);
        ASSERT_TRUE(backend.ready);
        if (c.token != Token::none)
            QSettings().setValue(ScreenCastPortal::restoreTokenKey(), token);
        if (c.token == Token::held)
            desktop.portal->holdRestoreTokens({token});
        desktop.portal->setStep(c.waitsIn, {B::silent, {}, {}});
        ScreenRecordingView sheet(false, false, nullptr, desktop.recorder());
        std::vector<DesktopWait> seen;
        QObject::connect(&sheet.recorder(), &ScreenRecorderManager::askingUserChanged,
                         [&seen](DesktopWait wait) { seen.push_back(wait); });
        sheet.show();
        WAIT_FOR(sheet.hasCheckedPermissions(), 20000);
        const auto [record, error, waiting] = SheetParts(sheet);

        QTest::mouseClick(record, Qt::LeftButton);
        WAIT_FOR(desktop.portal->calls(c.waitsIn) == 1 || !text(error).isEmpty(), 20000);
        // A few of the portal's looks at the backend's processes go by: the words stay.
        QTest::qWait(int((ScreenCastPortal::chooserAge + ScreenCastPortal::chooserLook * 2).count()));
        WAIT_FOR(text(waiting) == c.says || !text(error).isEmpty(), 20000);
        EXPECT_EQ(text(waiting), c.says) << text(error).toStdString();
        EXPECT_EQ(record->text(), "Cancel");
        EXPECT_TRUE(record->isEnabled());
        if (c.chooser == Chooser::appearsAndGoes) {
            ASSERT_TRUE(backend.tell("chooser", "CHOOSER"));
            WAIT_FOR(text(waiting) == chooser, 20000);
            EXPECT_EQ(record->text(), "Cancel");
            // The person picked a screen: the chooser is gone, the desktop has yet to answer.
            ASSERT_TRUE(backend.tell("end", "ENDED"));
            WAIT_FOR(text(waiting) == nothing, 20000);
        }
        if (c.chooser == Chooser::notInstalled) {
            // Each one tried ends within moments: none is a chooser.
            for (int i = 0; i < 10; ++i)
                ASSERT_TRUE(backend.tell("missing", "TRIED"));
            QTest::qWait(int((ScreenCastPortal::chooserAge + ScreenCastPortal::chooserLook * 2).count()));
            EXPECT_EQ(std::count(seen.begin(), seen.end(), DesktopWait::chooser), 0);
            EXPECT_EQ(text(waiting), nothing);
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), DesktopWait::dialog), c.says == dialog ? 1 : 0);

        // Cancel gives the start up at once, whatever it waited on.
        QTest::mouseClick(record, Qt::LeftButton);
        WAIT_FOR(!sheet.isStarting(), 2000);
        EXPECT_FALSE(waiting->isVisible());
        EXPECT_TRUE(text(error).isEmpty()) << text(error).toStdString();
        desktop.expectRecordAgain(sheet);
        QSettings().remove(ScreenCastPortal::restoreTokenKey());
    }
}

// On sway the desktop asks in SelectSources: xdg-desktop-portal-wlr runs its chooser there and
// answers once the person has picked a screen, here after 8 s, past every step's own limit.
// The sheet waits for the person, then the take records the shared screen (a node of a
// private PipeWire that sends a still screen, as a desktop does).
TEST(ScreenCastRoad, AScreenPickedInTheChooserAfterAWhileIsRecorded) {
    using B = FakeScreenCastPortal::Behaviour;
    FakeDesktop desktop;
    ASSERT_READY(desktop);
    PictureNode screen(Sends::stillScreen);
    const uint32_t node = screen.waitUntilReady(std::chrono::seconds(10));
    ASSERT_NE(node, 0u);
    desktop.portal->shareNode(node, desktop.session.pipeWire.socketPath());
    desktop.portal->setStep("SelectSources", {B::answer, {}, {}, std::chrono::seconds(8)});
    ScreenRecordingView sheet(false, false, nullptr, desktop.recorder());
    QString announced;
    QObject::connect(&sheet, &ScreenRecordingView::recordingAnnounced,
                     [&announced](const QString& path) { announced = path; });
    sheet.show();
    WAIT_FOR(sheet.hasCheckedPermissions(), 20000);
    ASSERT_TRUE(sheet.isAuthorized());
    const auto [record, error, waiting] = SheetParts(sheet);

    QTest::mouseClick(record, Qt::LeftButton);
    // The chooser is open: the sheet says what it waits for and offers Cancel.
    WAIT_FOR(desktop.portal->calls("SelectSources") == 1 || !text(error).isEmpty(), 20000);
    WAIT_FOR(waiting->isVisible() || !text(error).isEmpty(), 20000);
    EXPECT_TRUE(waiting->isVisible()) << text(error).toStdString();
    EXPECT_EQ(record->text(), "Cancel");
    // The person picks the screen; the stream that reads it is linked to it (no session
    // manager does it here).
    bool linked = false;
    WAIT_FOR(
        [&] {
            if (!linked)
                linked = screen.linkNextInput(std::chrono::milliseconds(0));
            return record->text() == QLatin1String("Stop") || !text(error).isEmpty();
        }(),
        40000);
    ASSERT_TRUE(text(error).isEmpty()) << text(error).toStdString();
    EXPECT_TRUE(linked);
    EXPECT_FALSE(waiting->isVisible());
    EXPECT_EQ(desktop.portal->calls("Start"), 1);
    EXPECT_EQ(desktop.portal->calls("OpenPipeWireRemote"), 1);
    WAIT_FOR(sheet.recordingTime() >= 1.0, 20000);
    QTest::mouseClick(record, Qt::LeftButton);
    WAIT_FOR(!announced.isEmpty(), 15000);
    // The take, and nothing else, is in the recordings folder.
    EXPECT_EQ(QFileInfo(announced).absolutePath(),
              QFileInfo(desktop.session.recordings.path()).absoluteFilePath());
    EXPECT_GT(QFileInfo(announced).size(), 0);
    EXPECT_EQ(desktop.session.leftFiles(), QStringList{QFileInfo(announced).fileName()});
    EXPECT_EQ(record->text(), "Record");
}

TEST(ScreenCastRoad, APortalThatDoesNotAnswerIsSaidSoWithoutBlockingTheWindowAndRecordStaysEnabled) {
    using B = FakeScreenCastPortal::Behaviour;
    FakeDesktop desktop;
    ASSERT_READY(desktop);
    // Stopped: it holds its name on the bus and answers nothing, not even its properties.
    desktop.portal->setStep("GetAll", {B::silent, {}, {}});
    desktop.portal->setStep("Get", {B::silent, {}, {}});
    const qint64 limitMs = std::chrono::milliseconds(ScreenCastPortal::stepLimit).count();
    const QString says = "The desktop portal (xdg-desktop-portal) did not answer within " +
                         QString::number(ScreenCastPortal::stepLimit.count()) + " seconds.";
    ScreenRecordingView sheet(false, false, nullptr, desktop.recorder());
    auto* record = sheet.findChild<QPushButton*>("screen-recording-record");
    auto* error = sheet.findChild<QLabel*>("screen-recording-error");
    {
        // The sheet's own check when it shows, and Record pressed after it.
        LoopStall stall;
        QElapsedTimer clock;
        clock.start();
        sheet.show();
        WAIT_FOR(sheet.hasCheckedPermissions(), 20000);
        EXPECT_LE(clock.elapsed(), limitMs + 3000);
        EXPECT_TRUE(text(error).startsWith(says)) << text(error).toStdString();
        EXPECT_TRUE(text(error).contains("restart xdg-desktop-portal or log in again"))
            << text(error).toStdString();
        EXPECT_FALSE(text(error).contains("Install")) << text(error).toStdString();
        desktop.expectRecordAgain(sheet);
        QTest::mouseClick(record, Qt::LeftButton);
        EXPECT_TRUE(text(error).isEmpty());
        clock.restart();
        WAIT_FOR(!text(error).isEmpty(), 20000);
        EXPECT_GE(clock.elapsed(), limitMs - 500);
        EXPECT_LE(clock.elapsed(), limitMs + 3000);
        EXPECT_TRUE(text(error).startsWith(says)) << text(error).toStdString();
        desktop.expectRecordAgain(sheet);
        EXPECT_LT(stall.longestMs(), noticedStallMs);
    }
    {
        // A start asked of the engine itself probes the portal too, never on the window's time.
        LoopStall stall;
        std::optional<AppError> failure;
        bool answered = false;
        sheet.recorder().engine().startRecording(
            QDir(desktop.session.recordings.path()).filePath("never.mov"), {},
            [&](const std::optional<AppError>& e) {
                failure = e;
                answered = true;
            });
        EXPECT_LT(stall.longestMs(), noticedStallMs);
        WAIT_FOR(answered, 20000);
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->message.startsWith(says)) << failure->message.toStdString();
        EXPECT_LT(stall.longestMs(), noticedStallMs);
    }
    EXPECT_EQ(desktop.portal->calls("CreateSession"), 0);
    EXPECT_TRUE(desktop.session.leftFiles().isEmpty()) << desktop.session.leftFiles().join(' ').toStdString();
}

TEST(ScreenCastRoad, ABackendThatFailsToStartIsNamedAsInstalledAndFailing) {
    using B = FakeScreenCastPortal::Behaviour;
    FakeDesktop desktop;
    ASSERT_READY(desktop);
    // The backend the portal's files pick for sway is installed, and exits as it starts.
    ASSERT_TRUE(desktop.bus.addService("org.freedesktop.impl.portal.desktop.wlr", "/bin/false"));
    // Without its backend the portal offers no ScreenCast interface.
    const FakeScreenCastPortal::Step noInterface{B::error, "org.freedesktop.DBus.Error.UnknownInterface",
                                                 "No such interface “org.freedesktop.portal.ScreenCast”"};
    desktop.portal->setStep("GetAll", noInterface);
    desktop.portal->setStep("Get", noInterface);
    ScreenRecordingView sheet(false, false, nullptr, desktop.recorder());
    auto* error = sheet.findChild<QLabel*>("screen-recording-error");
    LoopStall stall;
    QElapsedTimer clock;
    clock.start();
    sheet.show();
    WAIT_FOR(sheet.hasCheckedPermissions(), 20000);
    EXPECT_LE(clock.elapsed(), std::chrono::milliseconds(ScreenCastPortal::stepLimit).count() * 2 + 3000);
    EXPECT_TRUE(
        text(error).contains("its backend for this desktop, xdg-desktop-portal-wlr, is installed but fails "
                             "to start"))
        << text(error).toStdString();
    EXPECT_FALSE(text(error).contains("Install your desktop")) << text(error).toStdString();
    desktop.expectRecordAgain(sheet);
    // Pressed again, it is tried again and said again.
    QTest::mouseClick(sheet.findChild<QPushButton*>("screen-recording-record"), Qt::LeftButton);
    WAIT_FOR(!sheet.isStarting() && !text(error).isEmpty(), 20000);
    EXPECT_TRUE(text(error).contains("xdg-desktop-portal-wlr, is installed but fails to start"))
        << text(error).toStdString();
    EXPECT_EQ(desktop.portal->calls("CreateSession"), 0);
    EXPECT_LT(stall.longestMs(), noticedStallMs);
    desktop.expectRecordAgain(sheet);
}
