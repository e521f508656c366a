#include "document/MediaMetadataCache.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {

class MediaMetadataCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    bool makeClip(const QString& name) {
        return test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=s=320x240:r=30"), QStringLiteral("-frames:v"),
                                QStringLiteral("3"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), dir.filePath(name)});
    }

    QTemporaryDir dir;
    MediaMetadataCache cache;
};

} // namespace

TEST_F(MediaMetadataCacheTest, ImagesAreMeasuredOnceAndRemembered) {
    const QUrl image = url(QStringLiteral("picture.png"));
    QImage(64, 32, QImage::Format_ARGB32).save(image.toLocalFile());
    const auto first = cache.dimensions(image, MediaAsset::MediaType::image);
    EXPECT_EQ(first.size, QSizeF(64, 32));
    EXPECT_FALSE(first.error);

    // The file is not opened again, whatever kind is asked.
    QFile::remove(image.toLocalFile());
    EXPECT_EQ(cache.dimensions(image, MediaAsset::MediaType::video).size, QSizeF(64, 32));
    EXPECT_EQ(cache.cachedDimensions(image), QSizeF(64, 32));
}

TEST_F(MediaMetadataCacheTest, AFileThatIsNotAnImageIsTriedAgainLater) {
    const QUrl file = url(QStringLiteral("later.png"));
    {
        QFile f(file.toLocalFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    EXPECT_EQ(cache.dimensions(file, MediaAsset::MediaType::image).size, std::nullopt);
    EXPECT_EQ(cache.cachedDimensions(file), std::nullopt);
    QImage(10, 20, QImage::Format_RGB32).save(file.toLocalFile(), "PNG");
    EXPECT_EQ(cache.dimensions(file, MediaAsset::MediaType::image).size, QSizeF(10, 20));
}

TEST_F(MediaMetadataCacheTest, AudioGivesNothingAndIsNotCached) {
    const QUrl audio = url(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=440:duration=0.2"), audio.toLocalFile()}));
    const auto result = cache.dimensions(audio, MediaAsset::MediaType::audio);
    EXPECT_FALSE(result.size);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(cache.cachedDimensions(audio), std::nullopt);

    // Asked as a video it has no picture.
    const auto asVideo = cache.dimensions(audio, MediaAsset::MediaType::video);
    ASSERT_TRUE(asVideo.error);
    EXPECT_EQ(asVideo.error->domain, QStringLiteral("MediaMetadataLoader"));
    EXPECT_EQ(asVideo.error->code, 1);
    EXPECT_EQ(asVideo.error->message, QStringLiteral("No video track found"));
    EXPECT_EQ(cache.cachedDimensions(audio), std::nullopt);
    EXPECT_NEAR(MediaMetadataCache::loadDuration(audio).value_or(0), 0.2, 0.05);
}

TEST_F(MediaMetadataCacheTest, VideosAreMeasuredUprightWithTheirDisplayRotation) {
    ASSERT_TRUE(makeClip(QStringLiteral("clip.mp4")));
    ASSERT_TRUE(
        test::runFfmpeg({QStringLiteral("-i"), dir.filePath(QStringLiteral("clip.mp4")), QStringLiteral("-c"),
                         QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                         QStringLiteral("rotate=90"), dir.filePath(QStringLiteral("portrait.mp4"))}));
    EXPECT_EQ(cache.dimensions(url(QStringLiteral("clip.mp4")), MediaAsset::MediaType::video).size,
              QSizeF(320, 240));
    const auto portrait =
        cache.dimensionsAsync(url(QStringLiteral("portrait.mp4")), MediaAsset::MediaType::cameraRecording);
    EXPECT_EQ(portrait.result().size, QSizeF(240, 320));
    EXPECT_EQ(cache.cachedDimensions(url(QStringLiteral("portrait.mp4"))), QSizeF(240, 320));
}

TEST_F(MediaMetadataCacheTest, OnlyLocalFilesAreOpened) {
    // A playlist that points at a network address is refused rather than followed.
    const QUrl playlist = url(QStringLiteral("list.m3u8"));
    {
        QFile f(playlist.toLocalFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nhttp://127.0.0.1:9/"
                "segment.ts\n#EXT-X-ENDLIST\n");
    }
    const auto remote = cache.dimensions(playlist, MediaAsset::MediaType::video);
    EXPECT_FALSE(remote.size);
    ASSERT_TRUE(remote.error);

    const auto web =
        cache.dimensions(QUrl(QStringLiteral("http://127.0.0.1:9/clip.mp4")), MediaAsset::MediaType::video);
    ASSERT_TRUE(web.error);
    EXPECT_EQ(web.error->code, int(MediaMetadataCache::cannotOpen));
    EXPECT_FALSE(
        cache.dimensions(QUrl(QStringLiteral("http://127.0.0.1:9/a.png")), MediaAsset::MediaType::image)
            .size);

    const auto missing = cache.dimensions(url(QStringLiteral("missing.mov")), MediaAsset::MediaType::video);
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(missing.error->message.contains(QStringLiteral("missing.mov")));
}
