// Starts the real application in a real X window (Xvfb) and checks what a person would see.
#include "FakeInput.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <functional>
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

// Takes screenshots into `path` until one shows what `ready` looks for, or `ms` have passed;
// returns the last one taken.
QImage shotWhen(XvfbDisplay& xvfb, const QString& path, const std::function<bool(const QImage&)>& ready,
                int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    QImage shot;
    for (;;) {
        if (xvfb.screenshot(path))
            shot = QImage(path);
        if ((!shot.isNull() && ready(shot)) || timer.elapsed() > ms)
            return shot;
        QThread::msleep(100);
    }
}

void keep(const QString& shot, const QString& name) {
    if (const QString dir = qEnvironmentVariable("TAVRELLO_SCREENSHOT_DIR"); !dir.isEmpty()) {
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

    WindowInfo info;
    QElapsedTimer timer;
    timer.start();
    // The native window exists (titled, 1 x 1) a moment before it is given its size.
    while ((!info.found || info.width < 1000) && timer.elapsed() < 20000) {
        QThread::msleep(200);
        info = findWindow(xvfb.display());
    }
    ASSERT_TRUE(info.found) << "no window titled Tavrello appeared";
    EXPECT_GE(info.width, 1000);
    EXPECT_GE(info.height, 750);

    const QString shot = home.path() + "/window.png";
    const QRect windowArea(0, 0, info.width, info.height);
    // The first paint lands.
    const QImage image =
        shotWhen(xvfb, shot, [&](const QImage& i) { return lightShare(i, windowArea) > 0.5; });
    ASSERT_FALSE(image.isNull());
    // Xvfb's root is black; the window paints its background, so the screen holds a light area.
    int light = 0;
    for (int y = 0; y < image.height(); y += 10)
        for (int x = 0; x < image.width(); x += 10)
            if (qGray(image.pixel(x, y)) > 100)
                ++light;
    EXPECT_GT(light, (image.width() / 10) * (image.height() / 10) / 4);
    keep(shot, "app-window.png");
    EXPECT_GT(lightShare(image, windowArea), 0.5) << "the home screen is light";

    // The help overlay: Ctrl+/ dims the window and lays the keyboard shortcuts panel over it.
    FakeInput input(xvfb.display());
    ASSERT_TRUE(input.isReady()) << "no XTEST on the X server";
    input.focus(info.id);
    QThread::msleep(300);
    input.keys({"Control_L", "slash"});
    // A strip left of the panel is dimmed (black at 40 %); the panel (700 x 600, centred) is light.
    const QRect strip(5, 100, 100, info.height - 200);
    const QRect panel((info.width - 700) / 2, (info.height - 600) / 2, 700, 600);
    const auto dimmed = [&](const QImage& i) {
        return std::abs(meanGray(i, strip) - 0.6 * meanGray(image, strip)) <= 12;
    };
    const QString helpShot = home.path() + "/help.png";
    const QImage help = shotWhen(xvfb, helpShot, dimmed);
    keep(helpShot, "app-help-overlay.png");
    EXPECT_TRUE(dimmed(help)) << meanGray(help, strip) << " against " << meanGray(image, strip);
    EXPECT_GT(lightShare(help, panel.adjusted(40, 80, -40, -40)), 0.8);

    // A click on the dimmer closes it.
    input.click(30, info.height / 2);
    const QImage closed = shotWhen(xvfb, home.path() + "/closed.png", [&](const QImage& i) {
        return std::abs(meanGray(i, strip) - meanGray(image, strip)) <= 3;
    });
    EXPECT_NEAR(meanGray(closed, strip), meanGray(image, strip), 3);

    // The home screen's sidebar item "Settings" (fourth row, near the top left of the window)
    // opens the preferences sheet in a window of its own; Return presses Done.
    input.click(70, 176);
    WindowInfo sheet;
    timer.restart();
    while (!sheet.found && timer.elapsed() < 10000) {
        QThread::msleep(200);
        sheet = findWindow(xvfb.display(), "Preferences");
    }
    ASSERT_TRUE(sheet.found) << "no preferences window appeared (has the sidebar's Settings row moved?)";
    EXPECT_GE(sheet.width, 600);
    QThread::msleep(500);
    const QString sheetShot = home.path() + "/preferences.png";
    ASSERT_TRUE(xvfb.screenshot(sheetShot));
    keep(sheetShot, "app-preferences.png");
    input.focus(sheet.id);
    QThread::msleep(200);
    input.keys({"Return"});
    timer.restart();
    while (findWindow(xvfb.display(), "Preferences").found && timer.elapsed() < 10000)
        QThread::msleep(200);
    EXPECT_FALSE(findWindow(xvfb.display(), "Preferences").found) << "Done did not close the sheet";

    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
}
