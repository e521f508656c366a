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
    return QDir::current().absoluteFilePath(QStringLiteral("import-road-screenshots"));
}

} // namespace

TEST(ImportRoad, AClipWithSoundBecomesAVideoAndItsSoundThroughTheSheet) {
    ASSERT_TRUE(MediaFixtures::shared().ready());
    XvfbDisplay xvfb(1000, 760);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString media = QDir(home.path()).filePath(QStringLiteral("Documents/Media"));
    const RoadRun road =
        runRoad(xvfb, TAVRELLO_IMPORT_ROAD, home.path(), outputFolder(), 90000,
                {{QStringLiteral("TAVRELLO_IMPORT_CLIP"), MediaFixtures::shared().clipWithSound()},
                 {QStringLiteral("TAVRELLO_IMPORT_MEDIA"), media}});
    keepScreenshots(outputFolder(), QStringLiteral("import-road-"));
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << "the road did not finish\n" << road.transcript().toStdString();
    EXPECT_NEAR(road.value(QStringLiteral("LENGTH")).value(0).toDouble(), 1.0, 0.08);

    // The frame at 0.5 s fills the preview: the test picture's many colours, not a placeholder.
    const QImage thumbnail =
        crop(road, outputFolder(), QStringLiteral("chosen"), QStringLiteral("thumbnail"));
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_GT(contentsOf(thumbnail).colours, 50);
    EXPECT_GT(contentsOf(thumbnail).foreground, 0.5);

    // Video first, then its sound; both files are in the media folder and the sound is AAC.
    const QList<QStringList> assets = road.values.value(QStringLiteral("ASSET"));
    ASSERT_EQ(assets.size(), 2);
    EXPECT_EQ(assets[0].value(0), QStringLiteral("video"));
    EXPECT_EQ(assets[0].mid(2).join(' '), QStringLiteral("clip"));
    EXPECT_EQ(assets[1].value(0), QStringLiteral("audio"));
    EXPECT_EQ(assets[1].mid(2).join(' '), QStringLiteral("clip - Audio"));
    for (const QStringList& asset : assets)
        EXPECT_EQ(QFileInfo(asset.value(1)).absolutePath(), QDir(media).absolutePath());
    EXPECT_EQ(filesIn(media).size(), 2);
    const ProbedMedia sound = probeWithFfprobe(assets[1].value(1));
    ASSERT_EQ(sound.streams.size(), 1u);
    EXPECT_EQ(sound.streams[0].codecName, QStringLiteral("aac"));

    // Once imported the sheet is gone: the editor window behind it is plain again where the
    // preview was.
    const QImage after = crop(road, outputFolder(), QStringLiteral("imported"), QStringLiteral("thumbnail"));
    ASSERT_FALSE(after.isNull());
    EXPECT_LT(contentsOf(after).colours, 4);
}
