#include "support/RoadRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

TEST(PipeQuit, MediaPathsThatArePipesNeitherBlockTheEditorNorItsQuitting) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString output = QDir::current().absoluteFilePath(QStringLiteral("pipe-quit-screenshots"));
    // The bound on the end is generous for a loaded machine; a reader waiting in a pipe
    // never ends at all.
    const RoadRun road = runRoad(xvfb, TAVRELLO_PIPE_QUIT, home.path(), output, 90000, {}, 30000);
    keepScreenshots(output, QStringLiteral("pipe-quit-"));
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << "the road did not finish\n" << road.transcript().toStdString();
    EXPECT_EQ(road.value(QStringLiteral("ELEMENTS")), QStringList{QStringLiteral("2")});
    // The editor was on screen and painted.
    const QImage shown = road.shots.value(QStringLiteral("pipes-open"));
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(contentsOf(shown).colours, 20);

    EXPECT_TRUE(road.endedByItself) << "the application did not end after its window closed\n"
                                    << road.transcript().toStdString();
    EXPECT_EQ(road.exitCode, 0);
}
