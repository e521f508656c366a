// The largest design the project file limit admits, opened by the whole application in a real
// window: it shows, and a click selects its large element.
#include "support/RoadRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

TEST(CrowdedRoad, TheLargestDesignOpensShowsAndTakesAClick) {
    XvfbDisplay xvfb(1600, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString output = QDir::current().absoluteFilePath(QStringLiteral("crowded-road-screenshots"));
    const RoadRun road = runRoad(xvfb, TAVRELLO_CROWDED_ROAD, home.path(), output, 180000, {}, 30000);
    keepScreenshots(output, QStringLiteral("crowded-"));
    ASSERT_TRUE(road.done) << road.failure.toStdString() << "\n" << road.transcript().toStdString();
    const QStringList inFile = road.value(QStringLiteral("IN_FILE"));
    ASSERT_EQ(inFile.size(), 1);
    EXPECT_GT(inFile.first().toInt(), 80000);
    EXPECT_EQ(road.value(QStringLiteral("ELEMENTS")), inFile);

    // On screen: the large red element whole (100 x 100 points), and blue rows of small ones.
    const QImage open = road.shots.value(QStringLiteral("crowded-open"));
    ASSERT_FALSE(open.isNull());
    EXPECT_GT(countNear(open, QColor(255, 0, 0), 8), 9000);
    EXPECT_GT(countNear(open, QColor(0, 0, 255), 40), 100000);

    // The click selected it, and its selection shows around it.
    EXPECT_EQ(road.value(QStringLiteral("SELECTED")), QStringList{QStringLiteral("large")});
    const QImage before = crop(road, output, QStringLiteral("crowded-open"), QStringLiteral("large"));
    const QImage after = crop(road, output, QStringLiteral("crowded-selected"), QStringLiteral("large"));
    ASSERT_FALSE(before.isNull());
    ASSERT_EQ(before.size(), after.size());
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    EXPECT_GT(changed, 200) << "the selection does not show";
    EXPECT_GT(countNear(after, QColor(255, 0, 0), 8), 9000) << "the element is not shown whole";
}
