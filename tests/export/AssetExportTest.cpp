/*
 * These tests export a short generated movie again, as MP4, ProRes and a PNG sequence, alone and
 * in batches, and judge the result by probing the written files. Single exports run on a pool
 * thread while the test's own thread turns the Qt event loop, because progress and completion are
 * delivered there. The failure cases compare the destination before and after, since an export
 * that fails or is cancelled must leave it as it was. The batch tests follow the manager from
 * start to completion callback, including a refused start, a stop and empty work. The source clip
 * is shared by the fixture's tests, while the outputs go to a temporary folder of each test.
 */
#include "ExportTestSupport.h"
#include "MovieTestSupport.h"
#include "export/AssetVideoExporter.h"
#include "export/BatchExportManager.h"
#include "export/FrameExporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrentRun>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// With no profile the movie is H.264, and with no frame limit it runs to the end of the clip: 2 s
// at the 30 fps set here gives 60 frames. Tests that need another format overwrite the field
// afterwards.
VideoExporter::ExportConfiguration job(const QString& output,
                                       std::optional<VideoExporter::ProResProfile> profile = {},
                                       bool includeAudio = true, std::optional<std::int64_t> frames = {}) {
    VideoExporter::ExportConfiguration c;
    c.format = ExportFormat::video();
    c.width = 320;
    c.height = 240;
    c.frameRate = 30.0f;
    c.numberOfFrames = frames;
    c.proResProfile = profile;
    c.includeAudio = includeAudio;
    c.outputURL = QUrl::fromLocalFile(output);
    return c;
}

// Reads one value from a section of the probe, such as "video" and "codec_name". A missing section
// or key gives an empty string, so an absent stream shows up as a failed comparison. Going through
// a variant also turns numbers into text.
QString text(const QJsonObject& probe, const char* kind, const char* key) {
    return probe.value(QLatin1String(kind)).toObject().value(QLatin1String(key)).toVariant().toString();
}

// Runs the export on a pool thread and returns its result once it has ended. The lambda captures
// the arguments by reference, which holds because this function does not return before the future
// is finished. A null progress pointer becomes an empty handler.
ExportResult<QUrl> exportOffThread(AssetVideoExporter& exporter, const VideoExporter::ExportConfiguration& c,
                                   std::vector<float>* progress = nullptr) {
    auto future = QtConcurrent::run([&] {
        return exporter.exportAsync(
            c, progress ? AssetVideoExporter::ProgressHandler([progress](float p) { progress->push_back(p); })
                        : AssetVideoExporter::ProgressHandler());
    });
    // Turning the loop here, instead of blocking on the future, lets calls queued to this thread
    // run while the job is still going.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The future can finish between two turns of the loop, so one more turn delivers what the job
    // posted last.
    QCoreApplication::processEvents();
    return future.result();
}

// Lists unfinished output left in a folder. The names begin with a dot, which makes them hidden on
// Unix, so without the Hidden filter the list would come back empty even when such files exist.
QStringList partials(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".*.partial")}, QDir::Files | QDir::Hidden);
}

// Encoding the clip once for the suite saves repeating it for each test. The tests only read it,
// so their order does not matter.
class AssetExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        clip = makeClip(folder->path(), QStringLiteral("clip.mp4"), 2.0);
    }
    // Deleting the QTemporaryDir also removes the folder on disk, and the clip with it.
    static void TearDownTestSuite() { delete folder; }
    static QTemporaryDir* folder;
    static QString clip;
};
QTemporaryDir* AssetExport::folder = nullptr;
QString AssetExport::clip;

} // namespace

TEST_F(AssetExport, ReExportToMp4WithH264AndAac) {
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("again.mp4"));
    AssetVideoExporter exporter(clip);
    std::vector<float> progress;
    const auto result = exportOffThread(exporter, job(target), &progress);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result.value().toLocalFile(), target);
    const QJsonObject probe = probeMovie(target);
    EXPECT_EQ(text(probe, "format", "format_name"), QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"));
    // The format name above is the same for MOV and MP4, because one demuxer reads both. The major
    // brand tells them apart: "isom" here, "qt  " for a QuickTime movie.
    EXPECT_EQ(probe.value(QStringLiteral("format"))
                  .toObject()
                  .value(QStringLiteral("tags"))
                  .toObject()
                  .value(QStringLiteral("major_brand"))
                  .toString(),
              QStringLiteral("isom"));
    EXPECT_EQ(text(probe, "video", "codec_name"), QStringLiteral("h264"));
    EXPECT_EQ(text(probe, "audio", "codec_name"), QStringLiteral("aac"));
    // The whole clip was written: 2 s at 30 fps is 60 frames.
    EXPECT_EQ(countVideoFrames(target), 60);
    EXPECT_TRUE(partials(out.path()).isEmpty());
}

TEST_F(AssetExport, ProResProfileLimitedFramesAndNoAudio) {
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("limited.mov"));
    AssetVideoExporter exporter(clip);
    const auto result =
        exportOffThread(exporter, job(target, VideoExporter::ProResProfile::proRes422HQ, false, 15));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    const QJsonObject probe = probeMovie(target);
    EXPECT_EQ(text(probe, "video", "codec_tag_string"), QStringLiteral("apch"));
    // Brands are four characters long, so the two trailing spaces belong to the value.
    EXPECT_EQ(probe.value(QStringLiteral("format"))
                  .toObject()
                  .value(QStringLiteral("tags"))
                  .toObject()
                  .value(QStringLiteral("major_brand"))
                  .toString(),
              QStringLiteral("qt  "));
    EXPECT_EQ(probe.value(QStringLiteral("audioStreams")).toInt(), 0);
    // The limit of 15 cuts the clip's 60 frames to its first half second.
    EXPECT_EQ(countVideoFrames(target), 15);
    // XQ is written as XQ, not as plain 4444.
    const auto xq =
        exportOffThread(exporter, job(target, VideoExporter::ProResProfile::proRes4444XQ, true, 3));
    ASSERT_TRUE(xq.ok());
    // The second export went to the same path and replaced the 15-frame movie, so this probe reads
    // the new file.
    EXPECT_EQ(text(probeMovie(target), "video", "codec_tag_string"), QStringLiteral("ap4x"));
    // The clip has no alpha: every pixel of the 4444 movie is fully opaque.
    EXPECT_EQ(proResAlphaRange(target, 1, 320, 240), std::make_pair(4095, 4095));
}

// The error's domain shows where a job failed: "FFmpeg" when the asset cannot be read,
// "VideoExporter" when the destination cannot be written.
TEST_F(AssetExport, UnreadableAssetAndMissingDestinationFolderFailAndLeaveTheOldFile) {
    QTemporaryDir out;
    const QString junk = out.filePath(QStringLiteral("junk.mov"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie at all");
    file.close();
    AssetVideoExporter broken(junk);
    const auto invalid = exportOffThread(broken, job(out.filePath(QStringLiteral("x.mp4"))));
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().domain, QStringLiteral("FFmpeg"));

    // A failed export leaves what was at the destination untouched.
    const QString target = out.filePath(QStringLiteral("keep.mp4"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous export");
    old.close();
    AssetVideoExporter exporter(clip);
    auto future = QtConcurrent::run(
        [&] { return exporter.exportAsync(job(target, VideoExporter::ProResProfile::proRes4444)); });
    // Nothing waits for the job to begin, so the cancel may arrive before exportAsync has started
    // or while it is encoding. The test expects the same cancelled error in both cases, so an
    // early cancel must not be forgotten when the export starts.
    exporter.cancel();
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto cancelled = future.result();
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error(), AssetVideoExporter::appError(VideoExporter::ExportError::cancelled()));
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("previous export"));
    // The cancelled job must also take away its own partial file, not just spare the old one.
    EXPECT_TRUE(partials(out.path()).isEmpty());

    AssetVideoExporter nowhere(clip);
    // Missing parent folders are not created for the caller; the export fails instead.
    const auto noFolder = exportOffThread(nowhere, job(out.filePath(QStringLiteral("missing/folder/x.mp4"))));
    ASSERT_FALSE(noFolder.ok());
    EXPECT_EQ(noFolder.error().domain, QStringLiteral("VideoExporter"));
    // Only the fixed start of the message is compared, as the rest carries the detail of the
    // failure.
    EXPECT_TRUE(noFolder.error().message.startsWith(QStringLiteral("Export failed: ")))
        << noFolder.error().message.toStdString();
}

// The movie's frames as a sequence over an older 30-frame sequence on a disk that runs full
// part-way: the job fails and the folder is as it was, every old frame back byte for byte;
// the same job into a new folder takes the folder away again.
TEST_F(AssetExport, ASequenceThatFailsLeavesTheFolderAsItWas) {
    QTemporaryDir out;
    const QString disk = out.filePath(QStringLiteral("disk"));
    // The size has to hold the old files and at least the first new frame, but not all 30; the
    // message check below depends on that. Being declared after the temporary folder, the disk is
    // destroyed before the folder that contains it.
    const SmallDisk small(disk, QStringLiteral("size=200k"));
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QString existing = disk + QStringLiteral("/frames");
    ASSERT_TRUE(QDir().mkpath(existing));
    // The old files get their names from the same function as the export, so each new frame
    // collides with an old one. Each holds its own index, so a lost or swapped frame changes the
    // comparison.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(write(
            QDir(existing).filePath(FrameExporter::fileName(QStringLiteral("frame"), i, ImageFormat::png)),
            "old frame " + QByteArray::number(i)));
    // A file that is no part of the sequence must survive as well.
    ASSERT_TRUE(write(existing + QStringLiteral("/notes.txt"), "mine"));
    // One snapshot of the whole disk serves both passes. In the second, "new" is not in it, so
    // equality means the created folder is gone again.
    const auto before = folderContents(disk);

    for (const QString& folder : {existing, disk + QStringLiteral("/new")}) {
        SCOPED_TRACE(folder.toStdString());
        VideoExporter::ExportConfiguration sequence = job(folder, {}, false, 30);
        sequence.format = ExportFormat::imageSequence(ImageFormat::png);
        sequence.baseFilename = QStringLiteral("frame");
        AssetVideoExporter exporter(clip);
        const auto result = exportOffThread(exporter, sequence);
        ASSERT_FALSE(result.ok());
        // A later frame failed: frames were written before the disk ran full.
        const QString message = result.error().message;
        EXPECT_TRUE(message.contains(QStringLiteral(".png")) &&
                    !message.contains(QStringLiteral("frame_0000")))
            << message.toStdString();
        EXPECT_EQ(folderContents(disk), before);
    }
}

// The completion may run before or after the worker's future finishes, so the wait needs both
// conditions. Leaving earlier would end the life of the locals that the lambdas hold by reference.
TEST_F(AssetExport, CompletionIsCalledOnceOnTheUiThread) {
    QTemporaryDir out;
    AssetVideoExporter exporter(clip);
    int calls = 0;
    bool onUiThread = false;
    auto future = QtConcurrent::run([&] {
        exporter.exportWith(job(out.filePath(QStringLiteral("a.mp4")), {}, true, 10), {},
                            [&](const AssetVideoExporter::Result& r) {
                                ++calls;
                                // The thread that owns the application object is the UI thread,
                                // whichever thread called exportWith.
                                onUiThread = QThread::currentThread() == qApp->thread();
                                EXPECT_TRUE(r.url.has_value());
                            });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished() && calls > 0; }, 60000));
    // What the finished job sent the UI thread is all queued by now: a second call would be too.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onUiThread);
}

// The progress timer and the handler it holds go when the job ends, on the UI thread's next
// turn, even when no tick of the timer comes after the end.
TEST_F(AssetExport, ProgressPollIsReleasedWhenTheJobEnds) {
    QTemporaryDir out;
    AssetVideoExporter exporter(clip);
    // The pointer's use count is the probe: each living copy of the handler adds one to it. The
    // job's lambda takes the handler by reference and so adds none itself.
    auto ticks = std::make_shared<int>(0);
    AssetVideoExporter::ProgressHandler handler = [ticks](float) { ++*ticks; };
    auto future = QtConcurrent::run([&] {
        return exporter.exportAsync(job(out.filePath(QStringLiteral("long.mp4")), {}, false), handler);
    });
    // The loop turns until the timer reports, then stops turning while the job runs on. A
    // job that ends before the first report (a short clip on a fast or a busy machine) must
    // release the handler all the same: the timer's start and its end are both queued.
    while (*ticks == 0 && !future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Blocks without turning the loop, so that no timer tick can do the clean-up before the check.
    future.waitForFinished();
    ASSERT_TRUE(future.result().ok());
    // Drops the test's own copy. If the exporter has let go of its copies too, only the local
    // pointer is left and the count is 1.
    handler = nullptr;
    QCoreApplication::sendPostedEvents(); // the calls queued to the UI thread, no timer tick
    EXPECT_EQ(ticks.use_count(), 1) << "a timer still holds the progress handler";
}

// The profile field affects the name only for the plain video format. The first row has hq in the
// format and proRes422 in the field, and gives "ProRes hq". Plain video without a profile is named
// as H.264, and with one it gets the legacy suffix.
TEST(BatchExport, DisplayNames) {
    const struct {
        ExportFormat format;
        std::optional<VideoExporter::ProResProfile> profile;
        const char* name;
    } cases[] = {
        {ExportFormat::videoProRes(ExportFormat::ProResProfile::hq), VideoExporter::ProResProfile::proRes422,
         "ProRes hq"},
        {ExportFormat::videoProRes(ExportFormat::ProResProfile::fourFourFourFourXQ),
         {},
         "ProRes fourFourFourFourXQ"},
        {ExportFormat::imageSequence(ImageFormat::png), {}, "PNG Image Sequence"},
        {ExportFormat::imageSequence(ImageFormat::jpeg), {}, "JPEG Image Sequence"},
        {ExportFormat::gif(), {}, "Animated GIF"},
        {ExportFormat::projectFile(), {}, "Project File"},
        {ExportFormat::batchExport(), {}, "Batch Export"},
        {ExportFormat::video(), {}, "H.264 MP4 Video"},
        {ExportFormat::video(), VideoExporter::ProResProfile::proRes422HQ,
         "ProRes proRes422HQ (Legacy Video Case)"},
        {ExportFormat::video(), VideoExporter::ProResProfile::proRes4444XQ,
         "ProRes proRes4444XQ (Legacy Video Case)"},
    };
    for (const auto& c : cases) {
        VideoExporter::ExportConfiguration configuration;
        configuration.format = c.format;
        configuration.proResProfile = c.profile;
        EXPECT_EQ(BatchExportManager::exportDisplayName(configuration), QLatin1String(c.name));
    }
}

TEST_F(AssetExport, BatchWithAFailingMiddleJobGivesSuccessFailureSuccess) {
    QTemporaryDir out;
    BatchExportManager manager;
    QSignalSpy names(&manager, &BatchExportManager::currentExportNameChanged);
    std::optional<std::vector<BatchExportManager::ExportResult>> results;
    int completions = 0;
    // The middle job fails because its folder does not exist. The third reuses the first one's
    // path with another codec, so the codec later shows which job wrote which file.
    const std::vector<VideoExporter::ExportConfiguration> jobs{
        job(out.filePath(QStringLiteral("one.mp4")), {}, true, 10),
        job(out.filePath(QStringLiteral("no/such/folder/two.mp4")), {}, true, 10),
        job(out.filePath(QStringLiteral("one.mp4")), VideoExporter::ProResProfile::proRes422Proxy, false,
            10)};
    ASSERT_TRUE(manager.startBatchExport(jobs, clip, [&](const auto& r) {
        results = r;
        ++completions;
    }));
    // The event loop has not turned since the start, so an end reported through it cannot have
    // arrived yet, however fast the worker is.
    EXPECT_TRUE(manager.isExporting());
    // A second start while the batch runs is refused and changes nothing.
    EXPECT_FALSE(manager.startBatchExport(jobs, clip, [&](const auto&) { ++completions; }));
    EXPECT_EQ(manager.totalExportCount(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.has_value(); }, 60000));
    // Once the batch's worker has ended, whatever it sent is queued: a second completion too.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(results->size(), 3u);
    using Status = BatchExportManager::ExportResult::ExportStatus;
    EXPECT_EQ((*results)[0].status, Status::success);
    EXPECT_EQ((*results)[1].status, Status::failure);
    EXPECT_FALSE((*results)[1].outputURL.has_value());
    ASSERT_TRUE((*results)[1].error.has_value());
    // The batch keeps the typed export error, so callers can test its kind without parsing a
    // message.
    EXPECT_EQ((*results)[1].error->kind(), VideoExporter::ExportError::Kind::exportFailed);
    EXPECT_EQ((*results)[2].status, Status::success);
    // The third job named the first job's file: it got a file of its own.
    EXPECT_EQ((*results)[2].outputURL->toLocalFile(), out.filePath(QStringLiteral("one 2.mp4")));
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("one.mp4"))));
    // H.264 here and ProRes in the next probe prove that the third job did not overwrite the first
    // one's movie.
    EXPECT_EQ(text(probeMovie(out.filePath(QStringLiteral("one.mp4"))), "video", "codec_name"),
              QStringLiteral("h264"));
    EXPECT_EQ(text(probeMovie(out.filePath(QStringLiteral("one 2.mp4"))), "video", "codec_name"),
              QStringLiteral("prores"));
    EXPECT_FALSE(manager.isExporting());
    // After the last job the index equals the number of jobs, one past the last zero-based
    // position.
    EXPECT_EQ(manager.currentExportIndex(), 3);
    EXPECT_TRUE(manager.queuedConfigurations().empty());
    EXPECT_EQ(names.count(), 3);
}

TEST_F(AssetExport, StopAfterTheFirstJobEndsTheBatchWithOneResult) {
    QTemporaryDir out;
    BatchExportManager manager;
    std::optional<std::vector<BatchExportManager::ExportResult>> results;
    std::vector<VideoExporter::ExportConfiguration> jobs;
    for (int k = 0; k < 3; ++k)
        jobs.push_back(job(out.filePath(QStringLiteral("j%1.mp4").arg(k)), {}, false, 5));
    ASSERT_TRUE(manager.startBatchExport(jobs, clip, [&](const auto& r) { results = r; }));
    // The stop follows the start directly, with jobs two and three still waiting. They get no
    // result at all, not even a cancelled one.
    manager.stopExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.has_value(); }, 60000));
    // Only the number of results is checked, since how far the first job got before the stop
    // depends on timing.
    EXPECT_EQ(results->size(), 1u);
    EXPECT_EQ(manager.currentExportIndex(), 1);

    // An empty list completes at once; queued jobs without an asset too.
    bool empty = false;
    // The same manager accepts new work after a stopped batch. The callback runs inside this call:
    // the flag is checked on the next line without a turn of the event loop.
    EXPECT_TRUE(manager.startBatchExport({}, clip, [&](const auto& r) { empty = r.empty(); }));
    EXPECT_TRUE(empty);
    BatchExportManager fresh;
    fresh.addExport(ExportFormat::gif(), job(out.filePath(QStringLiteral("g.mp4"))));
    // job() fills in the video format, and the format passed to addExport replaces it in the
    // queued configuration.
    EXPECT_EQ(fresh.queuedConfigurations().front().format, ExportFormat::gif());
    EXPECT_EQ(fresh.totalExportCount(), 1);
    bool none = false;
    // No asset was ever set on this manager, so its one queued job is not run and the callback
    // gets an empty list before the call returns.
    fresh.startQueuedExports([&](const auto& r) { none = r.empty(); });
    EXPECT_TRUE(none);
}
