// Every reader of user media is handed a named pipe where a file should be: each refuses it
// at once instead of waiting for a writer that never comes.
#include "canvas/MediaAssetDropDelegate.h"
#include "canvas_views/ElementMediaCache.h"
#include "document/AvPointers.h"
#include "document/MediaMetadataCache.h"
#include "document/RegularFile.h"
#include "export/RenderResources.h"
#include "export/VideoFrameReader.h"
#include "export_ui/AssetTracks.h"
#include "support/Fifo.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using tavrello::test::Fifo;

namespace {

struct ReaderCase {
    const char* name;
    const char* fileName;
    // Reads the path and says whether the reader refused it.
    std::function<bool(const QString&)> refuses;
};

void PrintTo(const ReaderCase& reader, std::ostream* out) {
    *out << reader.name;
}

QUrl fileUrl(const QString& path) {
    return QUrl::fromLocalFile(path);
}

const ReaderCase readers[] = {
    {"metadataVideoSize", "clip.mp4",
     [](const QString& path) {
         MediaMetadataCache cache;
         const MediaDimensions result = cache.dimensions(fileUrl(path), MediaAsset::MediaType::video);
         return !result.size && result.error && result.error->message.contains(QStringLiteral("regular"));
     }},
    {"metadataCameraRecordingSize", "camera.mov",
     [](const QString& path) {
         MediaMetadataCache cache;
         return !cache.dimensions(fileUrl(path), MediaAsset::MediaType::cameraRecording).size;
     }},
    {"metadataImageSize", "picture.png",
     [](const QString& path) {
         MediaMetadataCache cache;
         const MediaDimensions result = cache.dimensions(fileUrl(path), MediaAsset::MediaType::image);
         return !result.size;
     }},
    {"imagePixelSize", "picture.png", [](const QString& path) { return !readImagePixelSize(fileUrl(path)); }},
    {"mediaDuration", "clip.mp4",
     [](const QString& path) { return !MediaMetadataCache::loadDuration(fileUrl(path)); }},
    {"videoFrameReader", "clip.mp4",
     [](const QString& path) {
         VideoFrameReader reader;
         return !reader.open(path) && !reader.isOpen();
     }},
    {"exportVideoClips", "clip.mp4",
     [](const QString& path) {
         VideoClipCache clips;
         return !clips.frameAt(path, 0.0);
     }},
    {"exportImages", "picture.png",
     [](const QString& path) {
         ImageCache images;
         return !images.image(path);
     }},
    {"exportAudioAndMovieInput", "tone.wav",
     [](const QString& path) {
         AvInputPtr format;
         return openLocalMedia(format, path) < 0 && !format;
     }},
    {"assetVideoTracks", "clip.mp4", [](const QString& path) { return !loadVideoTrackCount(path); }},
    {"mediaDrop", "clip.mp4",
     [](const QString& path) { return !MediaAssetDropDelegate::existingLocalFile(fileUrl(path)); }},
};

class FifoReaderTest : public ::testing::TestWithParam<ReaderCase> {};

} // namespace

TEST_P(FifoReaderTest, RefusesANamedPipeWithoutWaitingForAWriter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ReaderCase& reader = GetParam();
    const Fifo fifo(dir.filePath(QString::fromLatin1(reader.fileName)));
    ASSERT_TRUE(fifo.isMade());
    bool refused = false;
    EXPECT_TRUE(fifo.returnsWithoutWriter([&] { refused = reader.refuses(fifo.path()); }))
        << reader.name << " waited in the pipe until a writer came";
    EXPECT_TRUE(refused) << reader.name;

    // A link with a media name that leads to the pipe is no way round.
    const QString link = dir.filePath(QStringLiteral("link-") + QString::fromLatin1(reader.fileName));
    ASSERT_TRUE(QFile::link(fifo.path(), link));
    refused = false;
    EXPECT_TRUE(fifo.returnsWithoutWriter([&] { refused = reader.refuses(link); })) << reader.name;
    EXPECT_TRUE(refused) << reader.name;
}

INSTANTIATE_TEST_SUITE_P(EveryReader, FifoReaderTest, ::testing::ValuesIn(readers),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(FifoReader, AnImageElementOnAPipeShowsAsFailedWithoutBlockingThePool) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Fifo fifo(dir.filePath(QStringLiteral("picture.png")));
    ASSERT_TRUE(fifo.isMade());
    ElementMediaCache cache;
    QSignalSpy ready(&cache, &ElementMediaCache::mediaReady);
    CanvasElement element(CanvasElement::ElementType::image, QPointF(50, 50), QSizeF(40, 30),
                          QStringLiteral("Picture"));
    element.assetURL = fileUrl(fifo.path());
    EXPECT_EQ(cache.mediaFor(element, element.size).state, ElementMedia::State::loading);
    const bool answered = QTest::qWaitFor([&] { return ready.count() > 0; }, 10000);
    if (!answered) {
        // Let the stuck pool thread go so that the test can end and report.
        if (!QTest::qWaitFor(
                [&] {
                    fifo.release();
                    return ready.count() > 0;
                },
                60000))
            ADD_FAILURE() << "the picture's reader never let the pipe go";
    }
    EXPECT_TRUE(answered) << "the picture's reader waited in the pipe until a writer came";
    EXPECT_EQ(cache.mediaFor(element, element.size).state, ElementMedia::State::failed);
}

TEST(RegularFile, OnlyRegularFilesAndLinksToThemAreReadable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString regular = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(regular));
    const QString folder = dir.filePath(QStringLiteral("folder.mp4"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const Fifo fifo(dir.filePath(QStringLiteral("clip.mp4")));
    ASSERT_TRUE(fifo.isMade());
    const QString linkToRegular = dir.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(regular, linkToRegular));
    const QString dangling = dir.filePath(QStringLiteral("dangling.png"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.png")), dangling));

    const struct {
        QString path;
        bool readable;
        const char* problem;
    } cases[] = {
        {regular, true, nullptr},
        {linkToRegular, true, nullptr},
        {fifo.path(), false, "Not a regular file"},
        {folder, false, "Not a regular file"},
        {QStringLiteral("/dev/zero"), false, "Not a regular file"},
        {dir.filePath(QStringLiteral("missing.png")), false, "No such file"},
        {dangling, false, "No such file"},
        {QString(), false, "No file given"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isRegularFile(c.path), c.readable) << c.path.toStdString();
        const QString problem = regularFileProblem(c.path);
        EXPECT_TRUE(c.readable ? problem.isEmpty() : problem.startsWith(QLatin1String(c.problem)))
            << c.path.toStdString() << ": " << problem.toStdString();
    }
}
