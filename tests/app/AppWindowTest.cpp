// Starts the real application in a real X window (Xvfb) and checks what a person would see.
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using tavrello::test::XvfbDisplay;

namespace {

struct WindowInfo {
    bool found = false;
    int width = 0;
    int height = 0;
};

// Looks for a top-level window titled exactly "Tavrello" in xwininfo's tree.
WindowInfo findWindow(const QString& display) {
    QProcess xwininfo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xwininfo.setProcessEnvironment(env);
    xwininfo.start("xwininfo", {"-root", "-tree"});
    xwininfo.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    static const QRegularExpression line(R"(0x[0-9a-f]+ "Tavrello": \(.*\)\s+(\d+)x(\d+)\+)");
    WindowInfo info;
    auto it = line.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        const int w = m.captured(1).toInt();
        const int h = m.captured(2).toInt();
        if (w > info.width) {
            info = {true, w, h};
        }
    }
    return info;
}

} // namespace

TEST(AppWindow, StartsIntoOneTitledWindowAtLeastMinimumSize) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();

    QTemporaryDir home;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", xvfb.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(TAVRELLO_BINARY);
    ASSERT_TRUE(app.waitForStarted(10000));

    WindowInfo info;
    QElapsedTimer timer;
    timer.start();
    while (!info.found && timer.elapsed() < 20000) {
        QThread::msleep(200);
        info = findWindow(xvfb.display());
    }
    ASSERT_TRUE(info.found) << "no window titled Tavrello appeared";
    EXPECT_GE(info.width, 1000);
    EXPECT_GE(info.height, 750);

    QThread::msleep(500); // let the first paint land
    const QString shot = home.path() + "/window.png";
    ASSERT_TRUE(xvfb.screenshot(shot));
    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // Xvfb's root is black; the window paints its background, so the screen holds a light area.
    int light = 0;
    for (int y = 0; y < image.height(); y += 10)
        for (int x = 0; x < image.width(); x += 10)
            if (qGray(image.pixel(x, y)) > 100)
                ++light;
    EXPECT_GT(light, (image.width() / 10) * (image.height() / 10) / 4);
    if (const QString keep = qEnvironmentVariable("TAVRELLO_SCREENSHOT_DIR"); !keep.isEmpty())
        QFile::copy(shot, keep + "/app-window.png");

    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
}
