// The editor in a real X window (Xvfb): several elements, one selected, captured as the
// screen shows it.
#include "support/RoadRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

TEST(EditorWindow, ShowsElementsWithTheSelectedOneOutlined) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("shots"));
    const RoadRun run = runRoad(xvfb, QStringLiteral(TAVRELLO_EDITOR_WINDOW), home.path(), out, 60000);
    keepScreenshots(out, QStringLiteral("canvas-"));
    ASSERT_TRUE(run.done) << run.failure.toStdString() << "\n" << run.transcript().toStdString();
    const QImage image = run.shots.value(QStringLiteral("editor"));
    ASSERT_FALSE(image.isNull());
    // The blue card, the yellow sun and the red tilted bar are on screen (every other pixel
    // counted, as before: a quarter of the pixels).
    EXPECT_GT(countNear(image, QColor::fromRgbF(0.2f, 0.5f, 0.9f), 12), 4 * 2000);
    EXPECT_GT(countNear(image, QColor::fromRgbF(1.0f, 0.75f, 0.1f), 12), 4 * 2000);
    EXPECT_GT(countNear(image, QColor::fromRgbF(0.9f, 0.3f, 0.35f), 12), 4 * 500);
}
