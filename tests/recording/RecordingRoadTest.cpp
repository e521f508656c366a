// Recording as a person does it, in a real X window (Xvfb): the source picker, the screen
// recording sheet, a recording of the application's own screen and its import into the
// project (RecordingRoadMain.cpp walks the road). Screenshots are kept in
// recording-road-screenshots/ beside the test.
#include "MovieTestSupport.h"
#include "support/RoadRun.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

TEST(RecordingRoadTest, ThePickerAndTheScreenSheetRecordTheScreenIntoTheProject) {
    XvfbDisplay xvfb(1200, 800);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString output = QDir::current().absoluteFilePath(QStringLiteral("recording-road-screenshots"));
    const RoadRun run = runRoad(xvfb, QStringLiteral(TAVRELLO_RECORDING_ROAD), home.path(), output, 150000);
    keepScreenshots(output, QStringLiteral("recording-road-"));
    ASSERT_TRUE(run.done) << run.failure.toStdString() << "\n" << run.transcript().toStdString();
    EXPECT_TRUE(run.values.value("MISSING").isEmpty()) << run.transcript().toStdString();

    // What a person sees: the picker with its three sources and two switches, the sheet with
    // its dark preview area and its Record button, and "Recording…" while it runs.
    for (const char* stop : {"picker", "screen-sheet", "screen-recording"}) {
        const QImage sheet = crop(run, output, stop, "sheet");
        ASSERT_FALSE(sheet.isNull()) << stop;
        const Contents contents = contentsOf(sheet);
        EXPECT_GT(contents.colours, 8) << stop;
        EXPECT_GT(contents.foreground, 0.02) << stop;
    }
    const QImage sheet = crop(run, output, "screen-sheet", "sheet");
    EXPECT_EQ(sheet.size(), QSize(720, 520));
    // The preview area is dark (black at 80 % over the sheet).
    EXPECT_GT(countNear(sheet, QColor(0, 0, 0), 60), sheet.width() * sheet.height() / 3);

    EXPECT_EQ(run.value("POSTED"), QStringList{"1"});
    EXPECT_EQ(run.value("ASSETS"), QStringList{"1"});
    const QStringList asset = run.value("ASSET");
    ASSERT_EQ(asset.size(), 3) << run.transcript().toStdString();
    EXPECT_EQ(asset[0], QString("1200"));
    EXPECT_EQ(asset[1], QString("800"));
    ASSERT_TRUE(QFileInfo::exists(asset[2]));
    const QJsonObject probe = probeMovie(asset[2]);
    EXPECT_EQ(probe["video"].toObject()["codec_name"].toString(), QString("h264"));
    EXPECT_EQ(probe["video"].toObject()["width"].toInt(), 1200);
    EXPECT_EQ(probe["video"].toObject()["height"].toInt(), 800);
    const double duration = probe["format"].toObject()["duration"].toString().toDouble();
    const QStringList recorded = run.value("RECORDED");
    ASSERT_EQ(recorded.size(), 1) << run.transcript().toStdString();
    // The movie lasts about as long as the recording ran between Record and Stop.
    EXPECT_GT(duration, 1.0);
    EXPECT_LT(duration, recorded[0].toDouble() / 1000.0 + 1.5);
    QFile::remove(asset[2]);
}
