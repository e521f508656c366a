// Runs the media browser's road (MediaBrowserRoadMain.cpp) in a real window on Xvfb and checks
// what the driver reports and what the screenshots show (kept in media-browser-road-screenshots/
// beside the test).
#include "MediaFixtures.h"
#include "support/RoadRun.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

QString outputFolder() {
    return QDir::current().absoluteFilePath(QStringLiteral("media-browser-road-screenshots"));
}

} // namespace

TEST(MediaBrowserRoad, AnImportedClipAndItsSoundGoOntoTheCanvasAndTheTimeline) {
    ASSERT_TRUE(MediaFixtures::shared().ready());
    // The preview plays the clip's sound: a sound server answers, as on a desktop.
    PulseNullSink pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const RoadRun road =
        runRoad(xvfb, TAVRELLO_MEDIA_BROWSER_ROAD, home.path(), outputFolder(), 90000,
                {{QStringLiteral("TAVRELLO_ROAD_CLIP"), MediaFixtures::shared().clipWithSound()},
                 {QStringLiteral("TAVRELLO_ROAD_PICTURE"), MediaFixtures::shared().picture()},
                 {QStringLiteral("PULSE_SERVER"), pulse.serverAddress()}});
    keepScreenshots(outputFolder(), QStringLiteral("media-browser-road-"));
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << "the road did not finish\n" << road.transcript().toStdString();

    // The import copied the clip and wrote its sound into the media folder; the video comes first.
    const QString media = QDir(home.path()).filePath(QStringLiteral("Documents/Media"));
    const QList<QStringList> assets = road.values.value(QStringLiteral("ASSET"));
    ASSERT_EQ(assets.size(), 2);
    EXPECT_EQ(assets[0].value(0), "video");
    EXPECT_EQ(assets[0].mid(2).join(' '), "clip");
    EXPECT_EQ(assets[1].value(0), "audio");
    EXPECT_EQ(assets[1].mid(2).join(' '), "clip - Audio");
    for (const QStringList& asset : assets)
        EXPECT_EQ(QFileInfo(asset.value(1)).absolutePath(), QDir(media).absolutePath());
    // Both rows, newest first (the sound was added last, or at the same moment after the video).
    const QList<QStringList> rows = road.values.value(QStringLiteral("ROWS"));
    ASSERT_EQ(rows.size(), 2);
    QStringList rowTexts;
    for (const QStringList& row : rows)
        rowTexts << row.join(' ');
    EXPECT_TRUE(rowTexts.contains("clip, video, duration 0:00:01")) << rowTexts.join(" | ").toStdString();
    EXPECT_TRUE(rowTexts.contains("clip - Audio, audio, duration 0:00:01"))
        << rowTexts.join(" | ").toStdString();

    // The row dragged with the pointer became a video element where it was let go; the sound a
    // layer at the playhead (0 s).
    const QStringList element = road.value(QStringLiteral("ELEMENT"));
    const QStringList drop = road.value(QStringLiteral("DROP"));
    ASSERT_EQ(element.size(), 4);
    ASSERT_EQ(drop.size(), 2);
    EXPECT_EQ(element[0], "Video");
    EXPECT_NEAR(element[1].toDouble(), drop[0].toDouble(), 2.0);
    EXPECT_NEAR(element[2].toDouble(), drop[1].toDouble(), 2.0);
    EXPECT_EQ(element[3], "clip");
    EXPECT_EQ(road.value(QStringLiteral("LAYER")), QStringList({"0.000", "clip", "-", "Audio"}));

    // Delete, Ctrl+Z and Ctrl+N pressed in the editor window behind the browser: the same editor
    // on the same project with the same elements and history, the browser still up.
    EXPECT_EQ(road.value(QStringLiteral("KEYS")), QStringList({"1", "1", "1", "1", "1"}));
    // The picture another listed project uses keeps its file when its asset is deleted here.
    const QStringList picture = road.value(QStringLiteral("PICTURE"));
    ASSERT_EQ(picture.size(), 2);
    EXPECT_EQ(picture[0], "1") << "the file another project uses was removed";
    EXPECT_EQ(QFileInfo(picture[1]).absolutePath(), QDir(media).absolutePath());

    // What a person sees: two rows with a blue film strip and a green waveform.
    const QImage list = crop(road, outputFolder(), QStringLiteral("two-assets"), QStringLiteral("list"));
    ASSERT_FALSE(list.isNull());
    EXPECT_GT(countNear(list, QColor(0, 122, 255), 40), 15) << "the video's blue film strip";
    EXPECT_GT(countNear(list, QColor(52, 199, 89), 40), 15) << "the sound's green waveform";
    EXPECT_GT(contentsOf(list).foreground, 0.005) << "the names are written";
    // The selected video: its title, its details written out, its play button drawn.
    EXPECT_EQ(road.value(QStringLiteral("PREVIEW")).join(' '), "Now previewing: clip");
    const QImage details =
        crop(road, outputFolder(), QStringLiteral("video-preview"), QStringLiteral("details"));
    ASSERT_FALSE(details.isNull());
    EXPECT_GT(contentsOf(details).foreground, 0.02) << "the detail rows are written";
    const QImage controls =
        crop(road, outputFolder(), QStringLiteral("video-preview"), QStringLiteral("controls"));
    ASSERT_FALSE(controls.isNull());
    EXPECT_GT(contentsOf(controls).foreground, 0.05) << "the play symbol";
    const QImage menu = crop(road, outputFolder(), QStringLiteral("audio-menu"), QStringLiteral("menu"));
    ASSERT_FALSE(menu.isNull());
    EXPECT_GT(contentsOf(menu).foreground, 0.02) << "the menu's entries are drawn";
    const QImage notice =
        crop(road, outputFolder(), QStringLiteral("added-notice"), QStringLiteral("notice"));
    ASSERT_FALSE(notice.isNull());
    EXPECT_GT(countNear(notice, QColor(52, 199, 89), 40), 20) << "the green check of a success notice";
    // The editor: the clip's frame on the canvas, the sound's blue block in its lane.
    const QImage clipOnCanvas = crop(road, outputFolder(), QStringLiteral("editor"), QStringLiteral("clip"));
    ASSERT_FALSE(clipOnCanvas.isNull());
    EXPECT_GT(contentsOf(clipOnCanvas).colours, 50) << "the test picture, not a blank box";
    const QImage lanes = crop(road, outputFolder(), QStringLiteral("editor"), QStringLiteral("lanes"));
    ASSERT_FALSE(lanes.isNull());
    EXPECT_GT(countNear(lanes, QColor(0, 122, 255), 40), 200) << "the layer's blue block";
}
