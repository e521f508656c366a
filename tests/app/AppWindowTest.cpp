// Starts the real application in a real X window (Xvfb) and checks what a person would see;
// then gives it real keys and clicks through the X server where it says its widgets lie.
#include "FakeInput.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using tavrello::test::FakeInput;
using tavrello::test::XvfbDisplay;

namespace {

struct WindowInfo {
    bool found = false;
    int width = 0;
    int height = 0;
    unsigned long id = 0;
};

// Looks for the largest window titled exactly `title` in xwininfo's tree.
WindowInfo findWindow(const QString& display, const QString& title = QStringLiteral("Tavrello")) {
    QProcess xwininfo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xwininfo.setProcessEnvironment(env);
    xwininfo.start("xwininfo", {"-root", "-tree"});
    xwininfo.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    const QRegularExpression line("(0x[0-9a-f]+) \"" + QRegularExpression::escape(title) +
                                  R"(": \(.*\)\s+(\d+)x(\d+)\+)");
    WindowInfo info;
    auto it = line.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        const int w = m.captured(2).toInt();
        const int h = m.captured(3).toInt();
        if (w > info.width) {
            info = {true, w, h, m.captured(1).toULong(nullptr, 16)};
        }
    }
    return info;
}

// The share of sampled pixels brighter than grey 100.
double lightShare(const QImage& image, const QRect& area) {
    int light = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 10)
        for (int x = area.left(); x <= area.right(); x += 10, ++all)
            if (qGray(image.pixel(x, y)) > 100)
                ++light;
    return all ? double(light) / all : 0.0;
}

// The mean grey of sampled pixels.
double meanGray(const QImage& image, const QRect& area) {
    double sum = 0;
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 10)
        for (int x = area.left(); x <= area.right(); x += 10, ++all)
            sum += qGray(image.pixel(x, y));
    return all ? sum / all : 0.0;
}

// Waits for a window titled `title` at least `minimumWidth` wide (the native window exists,
// titled, 1 x 1, a moment before it is given its size); not found when none came in time.
WindowInfo waitForWindow(const QString& display, const QString& title, int minimumWidth = 1) {
    WindowInfo info;
    const bool came = QTest::qWaitFor(
        [&] {
            info = findWindow(display, title);
            return info.found && info.width >= minimumWidth;
        },
        20000);
    return came ? info : WindowInfo{};
}

// The application started by AppWindowMain.cpp, asked where its widgets lie.
class AskedApplication {
public:
    AskedApplication(const XvfbDisplay& xvfb, const QString& home) {
        process_.setProcessEnvironment(xvfb.clientEnvironment(home));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(TAVRELLO_APP_WINDOW));
    }
    ~AskedApplication() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    bool started() { return process_.waitForStarted(10000); }

    // Where the named widget lies on the screen; a null rectangle when it is not shown.
    QRect rect(const QByteArray& name) {
        const QList<QByteArray> words = ask("RECT " + name);
        if (words.size() != 6)
            return {};
        return QRect(words[2].toInt(), words[3].toInt(), words[4].toInt(), words[5].toInt());
    }
    bool isActive(const QByteArray& name) {
        const QList<QByteArray> words = ask("ACTIVE " + name);
        return words.size() == 3 && words[2] == "1";
    }

private:
    QList<QByteArray> ask(const QByteArray& question) {
        process_.write(question + '\n');
        const QByteArray key = question.split(' ').first() + ' ' + question.split(' ').last() + ' ';
        const bool answered = QTest::qWaitFor(
            [&] {
                pending_ += process_.readAllStandardOutput();
                return pending_.contains('\n') || process_.state() != QProcess::Running;
            },
            20000);
        if (!answered)
            return {};
        while (pending_.contains('\n')) {
            const qsizetype end = pending_.indexOf('\n');
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            if (line.startsWith(key))
                return line.split(' ');
        }
        return {};
    }

    QProcess process_;
    QByteArray pending_;
};

// Keeps a screenshot in screenshots/ beside the test and, when it is set, in
// $TAVRELLO_SCREENSHOT_DIR.
void keep(const QString& shot, const QString& name) {
    QStringList dirs{QDir::current().absoluteFilePath(QStringLiteral("screenshots"))};
    if (const QString dir = qEnvironmentVariable("TAVRELLO_SCREENSHOT_DIR"); !dir.isEmpty())
        dirs << dir;
    for (const QString& dir : dirs) {
        QDir().mkpath(dir);
        QFile::remove(dir + "/" + name);
        QFile::copy(shot, dir + "/" + name);
    }
}

} // namespace

TEST(AppWindow, StartsIntoOneTitledWindowAtLeastMinimumSize) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();

    QTemporaryDir home;
    QProcess app;
    const QProcessEnvironment env = xvfb.clientEnvironment(home.path());
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(TAVRELLO_BINARY);
    ASSERT_TRUE(app.waitForStarted(10000));

    const WindowInfo info = waitForWindow(xvfb.display(), QStringLiteral("Tavrello"), 1000);
    ASSERT_TRUE(info.found) << "no window titled Tavrello appeared";
    EXPECT_GE(info.width, 1000);
    EXPECT_GE(info.height, 750);

    const QString shot = home.path() + "/window.png";
    const QRect windowArea(0, 0, info.width, info.height);
    // The first paint lands: the screen comes to rest with the window's light background.
    QImage image;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            image = xvfb.stillScreenshot(shot);
            return !image.isNull() && lightShare(image, windowArea) > 0.5;
        },
        20000))
        << "the window never showed its light background";
    ASSERT_FALSE(image.isNull());
    keep(shot, "app-window.png");
    // Xvfb's root is black; the window paints its background, so the screen holds a light area.
    EXPECT_GT(lightShare(image, image.rect()), 0.25);
    EXPECT_GT(lightShare(image, windowArea), 0.5) << "the home screen is light";

    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
}

// A session bus that takes the connection and never answers (one that hangs, or was stopped)
// holds no start: Qt asks the bus on the window's thread as it builds the window, so the
// application asks it first, off that thread, and sets it aside when it does not answer. The
// log says the start before anything may wait, and why the run does without the bus.
TEST(AppWindow, ShowsItsWindowWhenTheSessionBusNeverAnswers) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    // Listens, and never says a word to what connects.
    QLocalServer silentBus;
    ASSERT_TRUE(silentBus.listen(home.filePath("session-bus")));
    QProcess app;
    QProcessEnvironment env = xvfb.clientEnvironment(home.path());
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + silentBus.fullServerName());
    app.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    app.start(TAVRELLO_BINARY);
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray log;
    const auto readLog = [&] { log += app.readAllStandardError(); };

    WindowInfo window;
    const bool shown = QTest::qWaitFor(
        [&] {
            readLog();
            window = findWindow(xvfb.display());
            return window.found && window.width >= 1000;
        },
        15000);
    const qint64 took = clock.elapsed();
    EXPECT_TRUE(shown) << "no window within 15 s\n" << log.toStdString();
    if (shown) {
        // And it is drawn: the home screen's light background.
        QImage image;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                image = xvfb.stillScreenshot(home.path() + "/window.png");
                return !image.isNull() && lightShare(image, QRect(0, 0, window.width, window.height)) > 0.5;
            },
            20000))
            << "the window never showed its light background (shown after " << took << " ms)";
    }
    readLog();
    const QList<QByteArray> lines = log.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().contains("Tavrello is starting")) << log.toStdString();
    EXPECT_TRUE(log.contains("The session bus (unix:path=" + silentBus.fullServerName().toUtf8() +
                             ") did not answer within"))
        << log.toStdString();

    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
}

// The help overlay and the preferences sheet answer real keys and clicks: Control-/ dims the
// window and lays the keyboard shortcuts panel over it, a click on the dimmer closes it; the
// sidebar's Settings row opens the preferences in a window of their own, Return presses Done.
TEST(AppWindow, HelpOverlayAndPreferencesAnswerRealInput) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    AskedApplication app(xvfb, home.path());
    ASSERT_TRUE(app.started());
    const WindowInfo window = waitForWindow(xvfb.display(), QStringLiteral("Tavrello"), 1000);
    ASSERT_TRUE(window.found) << "no window titled Tavrello appeared";
    ASSERT_FALSE(app.rect("home-sidebar").isNull()) << "the home screen is not shown";
    const QImage before = xvfb.stillScreenshot(home.path() + "/home.png");
    ASSERT_FALSE(before.isNull());
    const QRect menuBar = app.rect("app-menu-bar");
    ASSERT_FALSE(menuBar.isNull()) << "the window shows no menu bar";

    FakeInput input(xvfb.display());
    ASSERT_TRUE(input.isReady()) << "no XTEST on the X server";
    input.focus(window.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.isActive("root-view"); }, 10000))
        << "the window did not take the keyboard";
    input.keys({"Control_L", "slash"});
    QRect panel;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(panel = app.rect("help-overlay-panel")).isNull(); }, 10000))
        << "Control-/ did not show the help";
    const QRect overlay = app.rect("help-overlay");
    ASSERT_FALSE(overlay.isNull());
    const QString helpShot = home.path() + "/help.png";
    const QImage help = xvfb.stillScreenshot(helpShot);
    keep(helpShot, "app-help-overlay.png");
    // A strip of the dimmer left of the panel is the window behind it under black at 40 %; the
    // panel is light.
    const QRect strip(overlay.left() + 5, overlay.top() + 100, panel.left() - overlay.left() - 10,
                      overlay.height() - 200);
    ASSERT_GT(strip.width(), 20) << "the panel leaves no dimmer beside it";
    EXPECT_NEAR(meanGray(help, strip), 0.6 * meanGray(before, strip), 12);
    EXPECT_GT(lightShare(help, panel.adjusted(40, 80, -40, -40)), 0.8);
    // The dimmer covers the whole window, the menu bar included.
    EXPECT_TRUE(overlay.contains(menuBar)) << "the dimmer leaves the menu bar out";
    const QRect menuStrip = menuBar.adjusted(2, 2, -2, -2);
    EXPECT_NEAR(meanGray(help, menuStrip), 0.6 * meanGray(before, menuStrip), 12);

    // A click on the dimmer, halfway between the window's edge and the panel, closes it.
    input.click(strip.center().x(), strip.center().y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.rect("help-overlay-panel").isNull(); }, 10000))
        << "a click on the dimmer did not close the help";
    const QImage closed = xvfb.stillScreenshot(home.path() + "/closed.png");
    EXPECT_NEAR(meanGray(closed, strip), meanGray(before, strip), 3);

    const QRect settings = app.rect("sidebar-item-Settings");
    ASSERT_FALSE(settings.isNull()) << "the sidebar shows no Settings row";
    input.click(settings.center().x(), settings.center().y());
    const WindowInfo sheet = waitForWindow(xvfb.display(), QStringLiteral("Preferences"));
    ASSERT_TRUE(sheet.found) << "no preferences window appeared";
    EXPECT_GE(sheet.width, 600);
    ASSERT_FALSE(app.rect("preferences-done").isNull());
    const QString sheetShot = home.path() + "/preferences.png";
    ASSERT_FALSE(xvfb.stillScreenshot(sheetShot).isNull());
    keep(sheetShot, "app-preferences.png");
    input.focus(sheet.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.isActive("preferences-sheet"); }, 10000))
        << "the preferences did not take the keyboard";
    input.keys({"Return"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !findWindow(xvfb.display(), "Preferences").found; }, 10000))
        << "Done did not close the sheet";
}
