/*
 * Checks how picture and video sizes are measured and remembered, and which files are turned down
 * as a given media kind. Each test makes its own small files in a temporary folder, with QImage or
 * ffmpeg, and asks the cache about them by URL. Successful measurements are looked up again to
 * show they were kept, failed ones to show they were not. The last test uses the static kind check
 * instead, which needs no cache, and runs a table of files through it twice, by header and by full
 * decoding.
 */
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
    // A fatal failure here makes the test framework skip the test body, so no test runs without a
    // usable folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    // Encodes three generated frames of 320 x 240, about a tenth of a second, so no video has to
    // be stored with the tests. Callers must assert the result, since the later checks need the
    // file.
    bool makeClip(const QString& name) {
        return test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=s=320x240:r=30"), QStringLiteral("-frames:v"),
                                QStringLiteral("3"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), dir.filePath(name)});
    }

    // The framework builds a new fixture for every test, so each one starts with an empty folder
    // and an empty cache.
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
    // With the file gone, a size can only come from memory. Asking as a video and still getting 64
    // x 32 shows that the remembered size is found by URL alone, not by URL and kind.
    EXPECT_EQ(cache.dimensions(image, MediaAsset::MediaType::video).size, QSizeF(64, 32));
    EXPECT_EQ(cache.cachedDimensions(image), QSizeF(64, 32));
}

TEST_F(MediaMetadataCacheTest, AFileThatIsNotAnImageIsTriedAgainLater) {
    const QUrl file = url(QStringLiteral("later.png"));
    {
        // The inner block closes the file, which flushes its bytes to disk before the cache reads
        // it.
        QFile f(file.toLocalFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    EXPECT_EQ(cache.dimensions(file, MediaAsset::MediaType::image).size, std::nullopt);
    EXPECT_EQ(cache.cachedDimensions(file), std::nullopt);
    // The same URL now holds a real picture. It is measured only because the failed attempt above
    // left nothing behind in the cache.
    QImage(10, 20, QImage::Format_RGB32).save(file.toLocalFile(), "PNG");
    EXPECT_EQ(cache.dimensions(file, MediaAsset::MediaType::image).size, QSizeF(10, 20));
}

TEST_F(MediaMetadataCacheTest, AudioGivesNothingAndIsNotCached) {
    const QUrl audio = url(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=440:duration=0.2"), audio.toLocalFile()}));
    const auto result = cache.dimensions(audio, MediaAsset::MediaType::audio);
    // For audio, a missing size is a normal answer and not an error.
    EXPECT_FALSE(result.size);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(cache.cachedDimensions(audio), std::nullopt);

    // Asked as a video it has no picture.
    const auto asVideo = cache.dimensions(audio, MediaAsset::MediaType::video);
    // This has to be a fatal check, because the lines after it dereference the error.
    ASSERT_TRUE(asVideo.error);
    EXPECT_EQ(asVideo.error->domain, QStringLiteral("MediaMetadataLoader"));
    EXPECT_EQ(asVideo.error->code, 1);
    EXPECT_EQ(asVideo.error->message, QStringLiteral("No video track found"));
    EXPECT_EQ(cache.cachedDimensions(audio), std::nullopt);
    // A missing duration becomes 0, which lies outside the accepted range of 0.15 to 0.25 seconds
    // and so fails. The tolerance leaves room for rounding in the container.
    EXPECT_NEAR(MediaMetadataCache::loadDuration(audio).value_or(0), 0.2, 0.05);
}

TEST_F(MediaMetadataCacheTest, VideosAreMeasuredUprightWithTheirDisplayRotation) {
    ASSERT_TRUE(makeClip(QStringLiteral("clip.mp4")));
    // Copying the stream leaves the coded frames at 320 x 240 and adds only the rotation tag, so
    // the expected 240 x 320 can come only from applying the rotation.
    ASSERT_TRUE(
        test::runFfmpeg({QStringLiteral("-i"), dir.filePath(QStringLiteral("clip.mp4")), QStringLiteral("-c"),
                         QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                         QStringLiteral("rotate=90"), dir.filePath(QStringLiteral("portrait.mp4"))}));
    EXPECT_EQ(cache.dimensions(url(QStringLiteral("clip.mp4")), MediaAsset::MediaType::video).size,
              QSizeF(320, 240));
    const auto portrait =
        cache.dimensionsAsync(url(QStringLiteral("portrait.mp4")), MediaAsset::MediaType::cameraRecording);
    // Taking the result waits for the measurement to finish, so the cache lookup on the next line
    // must stay after it.
    EXPECT_EQ(portrait.result().size, QSizeF(240, 320));
    EXPECT_EQ(cache.cachedDimensions(url(QStringLiteral("portrait.mp4"))), QSizeF(240, 320));
}

TEST_F(MediaMetadataCacheTest, OnlyLocalFilesAreOpened) {
    // A playlist that points at a network address is refused rather than followed.
    const QUrl playlist = url(QStringLiteral("list.m3u8"));
    {
        // The playlist itself is a local file, so its own URL does not reveal the remote address;
        // that appears only in its content.
        QFile f(playlist.toLocalFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nhttp://127.0.0.1:9/"
                "segment.ts\n#EXT-X-ENDLIST\n");
    }
    const auto remote = cache.dimensions(playlist, MediaAsset::MediaType::video);
    EXPECT_FALSE(remote.size);
    ASSERT_TRUE(remote.error);

    // Here the URL itself is remote. It is reported with the same code as a file that cannot be
    // opened, and the picture request below likewise gives no size.
    const auto web =
        cache.dimensions(QUrl(QStringLiteral("http://127.0.0.1:9/clip.mp4")), MediaAsset::MediaType::video);
    ASSERT_TRUE(web.error);
    EXPECT_EQ(web.error->code, int(MediaMetadataCache::cannotOpen));
    EXPECT_FALSE(
        cache.dimensions(QUrl(QStringLiteral("http://127.0.0.1:9/a.png")), MediaAsset::MediaType::image)
            .size);

    const auto missing = cache.dimensions(url(QStringLiteral("missing.mov")), MediaAsset::MediaType::video);
    ASSERT_TRUE(missing.error);
    // The message has to name the file, so that a reader can tell which one is missing.
    EXPECT_TRUE(missing.error->message.contains(QStringLiteral("missing.mov")));
}

TEST_F(MediaMetadataCacheTest, FilesAreCheckedAsTheKindTheyAreOfferedAs) {
    // For the empty file, zero bytes written equals the size asked for, so this still returns
    // true.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QImage picture(64, 48, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("picture.png")), "PNG"));
    // The explicit format overrides the one the suffix would select, so PNG bytes end up under a
    // .jpg name.
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("really-a-png.jpg")), "PNG"));
    QFile png(dir.filePath(QStringLiteral("picture.png")));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray pngBytes = png.readAll();
    // The header and the start of the pixel data, cut off before the end.
    ASSERT_TRUE(write(QStringLiteral("cut.png"), pngBytes.left(pngBytes.size() / 2)));
    ASSERT_TRUE(write(QStringLiteral("notes.png"), "just words\n"));
    ASSERT_TRUE(write(QStringLiteral("notes.jpg"), "just words\n"));
    ASSERT_TRUE(write(QStringLiteral("empty.png"), {}));
    ASSERT_TRUE(makeClip(QStringLiteral("clip.mp4")));
    // Sound alone in an MP4 container gives a file that opens as a movie but has no video track.
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=440:duration=0.2"),
                                 dir.filePath(QStringLiteral("sound.mp4"))}));

    using Type = MediaAsset::MediaType;
    // An empty code means that the file is expected to pass.
    struct Case {
        const char* label;
        QUrl file;
        Type type;
        std::optional<int> headerCode; // the error code when only the header is read
        std::optional<int> wholeCode;  // the error code when every pixel is decoded
    };
    // The enum values are turned into plain ints so that they fit the optional codes in the table
    // and compare with the code of an error.
    const int noImage = MediaMetadataCache::noImage, noVideo = MediaMetadataCache::noVideoTrack,
              cannotOpen = MediaMetadataCache::cannotOpen;
    // The two codes differ only for the cut-off picture: its header is intact and passes, while
    // decoding every pixel runs into the missing half. The audio row points at a text file and
    // still passes, as nothing is checked for that kind.
    const Case cases[] = {
        {"picture", url(QStringLiteral("picture.png")), Type::image, std::nullopt, std::nullopt},
        {"content counts, not the name", url(QStringLiteral("really-a-png.jpg")), Type::image, std::nullopt,
         std::nullopt},
        {"text named .png", url(QStringLiteral("notes.png")), Type::image, noImage, noImage},
        {"text named .jpg", url(QStringLiteral("notes.jpg")), Type::image, noImage, noImage},
        {"empty file", url(QStringLiteral("empty.png")), Type::image, noImage, noImage},
        {"cut-off picture", url(QStringLiteral("cut.png")), Type::image, std::nullopt, noImage},
        {"missing picture", url(QStringLiteral("gone.png")), Type::image, cannotOpen, cannotOpen},
        {"remote picture", QUrl(QStringLiteral("http://127.0.0.1:9/a.png")), Type::image, cannotOpen,
         cannotOpen},
        {"movie", url(QStringLiteral("clip.mp4")), Type::video, std::nullopt, std::nullopt},
        {"camera recording", url(QStringLiteral("clip.mp4")), Type::cameraRecording, std::nullopt,
         std::nullopt},
        {"movie without a picture", url(QStringLiteral("sound.mp4")), Type::video, noVideo, noVideo},
        {"audio is not looked at", url(QStringLiteral("notes.png")), Type::audio, std::nullopt, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        for (const bool whole : {false, true}) {
            const std::optional<AppError> problem = MediaMetadataCache::kindProblem(k.file, k.type, whole);
            const std::optional<int> expected = whole ? k.wholeCode : k.headerCode;
            // Presence is compared first and fatally, so past the early continue both the problem
            // and the expected code hold a value.
            ASSERT_EQ(problem.has_value(), expected.has_value()) << (whole ? "whole" : "header");
            if (!problem)
                continue;
            EXPECT_EQ(problem->domain, QStringLiteral("MediaMetadataLoader"));
            EXPECT_EQ(problem->code, *expected);
            // Only this code is checked for its exact wording; for the others the domain and the
            // code are enough.
            if (problem->code == noImage) {
                EXPECT_EQ(problem->message, QStringLiteral("No readable image found"));
            }
        }
    }
}
