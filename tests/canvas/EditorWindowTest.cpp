// The editor in a real X window (Xvfb): several elements, one selected, captured as the
// screen shows it; and the media library opened beside the design, which stays in view.
#include "support/RoadRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

TEST(EditorWindow, ShowsElementsWithTheSelectedOneOutlined) {
    XvfbDisplay xvfb(1900, 1000);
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

    // The media library leaves the design in view: no element lies under it, and the blue disc
    // shows whole (a 120-point circle: about 11,300 pixels).
    const QImage library = run.shots.value(QStringLiteral("media-library"));
    ASSERT_FALSE(library.isNull());
    const QRect sheet = run.rects.value(QStringLiteral("media-library/sheet"));
    ASSERT_FALSE(sheet.isEmpty());
    int elements = 0;
    for (auto it = run.rects.begin(); it != run.rects.end(); ++it)
        if (it.key().startsWith(QStringLiteral("media-library/design."))) {
            ++elements;
            EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString() << " is out of view";
            EXPECT_FALSE(it.value().intersects(sheet))
                << it.key().toStdString() << " lies under the media library";
        }
    EXPECT_EQ(elements, 2);
    EXPECT_GT(countNear(library, QColor::fromRgbF(0.2f, 0.5f, 0.9f), 12), 10000);
}
