// The editor in a real X window (Xvfb) with the properties inspector open on a text element
// and on a video element made by dropping a generated clip onto the canvas. Checks the
// inspector shown for each kind and that the video element shows the clip's own colour,
// not the grey placeholder. The screenshots stay in editor-screenshots/ beside the test.
#include "support/RoadRun.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test::road;
using tavrello::test::XvfbDisplay;

namespace {

QString outputFolder() {
    return QDir::current().absoluteFilePath(QStringLiteral("editor-screenshots"));
}

// The clip's one colour (unlike any element's default fill), kept by the encoder within a
// few levels.
const QColor clipColour(224, 112, 32);
// The placeholder: grey at 30 % over the light canvas.
const QColor placeholderGrey(208, 208, 208);

// A one-second 320x240 H.264 clip of one flat colour, made with the ffmpeg tool.
bool makeClip(const QString& path) {
    return tavrello::test::runFfmpeg({"-f", "lavfi", "-i",
                                      QStringLiteral("color=c=0x%1:s=320x240:r=10:d=1")
                                          .arg(clipColour.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')),
                                      "-pix_fmt", "yuv420p", "-c:v", "libx264", path}) &&
           QFileInfo(path).size() > 0;
}

// The middle of an image: the part a selection outline or handle never covers.
QImage middle(const QImage& image, double fraction) {
    const int w = int(image.width() * fraction);
    const int h = int(image.height() * fraction);
    return image.copy((image.width() - w) / 2, (image.height() - h) / 2, w, h);
}

} // namespace

TEST(EditorScreenshots, InspectorOnATextAndOnAVideoElement) {
    ASSERT_FALSE(QStandardPaths::findExecutable("ffmpeg").isEmpty());
    QTemporaryDir media;
    const QString clip = media.path() + "/flat-orange.mp4";
    ASSERT_TRUE(makeClip(clip));

    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const RoadRun road = runRoad(xvfb, TAVRELLO_EDITOR_SCREENSHOTS, home.path(), outputFolder(), 80000,
                                 {{"TAVRELLO_ROAD_CLIP", clip}});
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << "the road did not finish\n" << road.transcript().toStdString();
    EXPECT_EQ(road.value("FRAME"), QStringList({"320", "240"}));

    // The inspector shows each kind with its own sections: the text one its text fields.
    const QList<QStringList> inspectors = road.values.value("INSPECTOR");
    ASSERT_EQ(inspectors.size(), 2) << road.transcript().toStdString();
    EXPECT_EQ(inspectors[0].value(0), "Text");
    EXPECT_TRUE(inspectors[0].contains("TextContent")) << inspectors[0].join(' ').toStdString();
    EXPECT_TRUE(inspectors[0].contains("FontSize"));
    EXPECT_EQ(inspectors[1].value(0), "Video");
    EXPECT_FALSE(inspectors[1].contains("TextContent")) << inspectors[1].join(' ').toStdString();
    EXPECT_TRUE(inspectors[1].contains("Position"));
    EXPECT_TRUE(inspectors[1].contains("Size"));

    for (const char* shot : {"inspector-text", "inspector-video"}) {
        SCOPED_TRACE(shot);
        ASSERT_TRUE(road.shots.contains(shot));
        // The inspector column and its title bar are painted, not blank.
        const QImage inspector = crop(road, outputFolder(), shot, "inspector");
        ASSERT_FALSE(inspector.isNull());
        EXPECT_GE(contentsOf(inspector).foreground, 0.05);
        EXPECT_GE(contentsOf(inspector).colours, 20);
        const QImage header = crop(road, outputFolder(), shot, "inspector-header");
        ASSERT_FALSE(header.isNull());
        EXPECT_GE(contentsOf(header).foreground, 0.01); // the title "Inspector" and its close button
        EXPECT_GE(contentsOf(header).colours, 5);
    }
    // The video element shows the clip: its middle is the clip's colour, not the placeholder.
    const QImage video = crop(road, outputFolder(), "inspector-video", "element");
    ASSERT_FALSE(video.isNull());
    const QImage inside = middle(video, 0.6);
    const int pixels = inside.width() * inside.height();
    EXPECT_GT(countNear(inside, clipColour, 24), pixels * 9 / 10);
    EXPECT_EQ(countNear(inside, placeholderGrey, 12), 0);
    // The text element's view draws its text.
    const QImage text = crop(road, outputFolder(), "inspector-text", "element");
    ASSERT_FALSE(text.isNull());
    EXPECT_GE(contentsOf(text).colours, 5);
    keepScreenshots(outputFolder(), QStringLiteral("editor-"));
}
