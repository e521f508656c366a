// Starts the application with the home screen in a real X window (Xvfb), lets the driver walk
// from the home screen to the editor and back, and checks the screenshots taken on the way.
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tavrello::test::XvfbDisplay;

namespace {

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return n;
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(HomeRoad, CreateFromHomeDrawARectangleAndFindTheProjectListed) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    QProcess driver;
    const QProcessEnvironment env = xvfb.clientEnvironment(home.path());
    driver.setProcessEnvironment(env);
    driver.setProcessChannelMode(QProcess::SeparateChannels);
    driver.start(TAVRELLO_HOME_ROAD);
    ASSERT_TRUE(driver.waitForStarted(10000));

    QMap<QString, QImage> shots;
    QString tile;
    QByteArray pending;
    bool done = false;
    QString failure;
    QElapsedTimer timer;
    timer.start();
    while (!done && failure.isEmpty() && timer.elapsed() < 90000) {
        if (!driver.waitForReadyRead(500) && driver.state() == QProcess::NotRunning)
            break;
        pending += driver.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (line.startsWith("SHOT ")) {
                const QString name = line.mid(5);
                const QString path = home.path() + "/" + name + ".png";
                EXPECT_TRUE(xvfb.screenshot(path)) << name.toStdString();
                shots.insert(name, QImage(path));
                if (const QString keep = qEnvironmentVariable("TAVRELLO_SCREENSHOT_DIR"); !keep.isEmpty())
                    QFile::copy(path, keep + "/home-road-" + name + ".png");
                driver.write("\n");
            } else if (line.startsWith("TILE ")) {
                tile = line.mid(5);
            } else if (line == "DONE") {
                done = true;
            } else if (line.startsWith("FAIL ")) {
                failure = line.mid(5);
            }
        }
    }
    const QString errors = QString::fromUtf8(driver.readAllStandardError());
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString() << "\n" << errors.right(3000).toStdString();
    ASSERT_TRUE(done) << "the road did not finish\n" << errors.right(3000).toStdString();
    driver.waitForFinished(10000);

    for (const char* name : {"home", "new-project-sheet", "editor", "rectangle", "home-again"}) {
        ASSERT_TRUE(shots.contains(name)) << name;
        ASSERT_FALSE(shots[name].isNull()) << name;
    }
    // Each stop shows something new on screen.
    EXPECT_GT(differingPixels(shots["home"], shots["new-project-sheet"]), 1000);
    EXPECT_GT(differingPixels(shots["home"], shots["editor"]), 10000);
    EXPECT_GT(differingPixels(shots["editor"], shots["rectangle"]), 2000);
    EXPECT_GT(differingPixels(shots["editor"], shots["home-again"]), 10000);

    // The new project's tile is on screen with its gray thumbnail (a symbol name as key).
    const QStringList parts = tile.split(' ');
    ASSERT_EQ(parts.size(), 4) << tile.toStdString();
    const QImage& last = shots["home-again"];
    const QPoint inThumbnail(parts[0].toInt() + parts[2].toInt() / 2, parts[1].toInt() + 30);
    ASSERT_TRUE(last.rect().contains(inThumbnail));
    EXPECT_TRUE(near(last.pixelColor(inThumbnail), QColor(142, 142, 147), 10))
        << last.pixelColor(inThumbnail).name().toStdString();
}
