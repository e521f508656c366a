// Starts the application with the home screen in a real X window (Xvfb), lets the driver walk
// from the home screen to the editor and back, and checks the screenshots taken on the way.
#include "support/RoadRun.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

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

} // namespace

TEST(HomeRoad, CreateFromHomeDrawARectangleAndFindTheProjectListed) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("shots"));
    const RoadRun run = runRoad(xvfb, QStringLiteral(TAVRELLO_HOME_ROAD), home.path(), out, 90000);
    keepScreenshots(out, QStringLiteral("home-road-"));
    ASSERT_TRUE(run.failure.isEmpty()) << run.failure.toStdString() << "\n" << run.transcript().toStdString();
    ASSERT_TRUE(run.done) << "the road did not finish\n" << run.transcript().toStdString();

    for (const char* name : {"home", "new-project-sheet", "editor", "rectangle", "home-again"}) {
        ASSERT_TRUE(run.shots.contains(name)) << name;
        ASSERT_FALSE(run.shots[name].isNull()) << name;
    }
    // Each stop shows something new on screen.
    EXPECT_GT(differingPixels(run.shots["home"], run.shots["new-project-sheet"]), 1000);
    EXPECT_GT(differingPixels(run.shots["home"], run.shots["editor"]), 10000);
    EXPECT_GT(differingPixels(run.shots["editor"], run.shots["rectangle"]), 2000);
    EXPECT_GT(differingPixels(run.shots["editor"], run.shots["home-again"]), 10000);

    // The new project's tile is on screen with its gray thumbnail (a symbol name as key): most
    // of its picture is that gray.
    const QImage thumbnail = crop(run, out, QStringLiteral("home-again"), QStringLiteral("thumbnail"));
    ASSERT_FALSE(thumbnail.isNull()) << "the tile's picture is not on screen";
    EXPECT_GT(countNear(thumbnail, QColor(142, 142, 147), 10), thumbnail.width() * thumbnail.height() / 2)
        << thumbnail.pixelColor(thumbnail.rect().center()).name().toStdString();
}
