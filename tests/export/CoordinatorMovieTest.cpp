/*
 * Exports short movies through ExportCoordinator and checks what lands on disk: codec, frame
 * count, sound streams, error codes and which files remain in the folder. A test builds a
 * configuration with movie(), hands it to run(), which exports on a pool thread while the calling
 * thread serves events, and then probes or lists the result. The fixture gives each test a fresh
 * AnimationController and temporary folder, and coordinators hold a pointer to that controller.
 * Several tests export to the same path again, so a probe must come before the next export
 * replaces the movie.
 */
#include "ExportTestSupport.h"
#include "MovieTestSupport.h"
#include "animation/AnimationController.h"
#include "export/ExportCoordinator.h"
#include "export/ExportLeftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtConcurrentRun>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// One 80x80 square centred at (160, 120), the middle of the 320x240 canvas the tests use. It needs
// no file on disk, so an export of it cannot fail for want of media.
std::vector<CanvasElement> design() {
    CanvasElement square(CanvasElement::ElementType::rectangle, QPointF(160, 120), QSizeF(80, 80),
                         QStringLiteral("square"));
    square.color = Color::rgba(0.2, 0.6, 0.3);
    return {square};
}

// At 30 frames per second the default 0.5 s gives 15 frames, the number several tests expect.
// Passing std::nullopt leaves the length to numberOfFrames or to the controller, and an empty path
// gives an empty URL, which stands for no destination.
ExportCoordinator::ExportConfiguration movie(const QString& output, std::optional<double> duration = 0.5) {
    ExportCoordinator::ExportConfiguration c;
    c.format = ExportFormat::video();
    c.width = 320;
    c.height = 240;
    c.frameRate = 30.0f;
    c.duration = duration;
    c.outputURL = output.isEmpty() ? QUrl() : QUrl::fromLocalFile(output);
    return c;
}

// Blocks until the export ends, but keeps this thread's event loop turning meanwhile, so work the
// export posts to this thread can still be carried out. Waiting on the future alone would hold
// such work back.
ExportResult<QUrl> run(ExportCoordinator& coordinator, const ExportCoordinator::ExportConfiguration& c,
                       const std::atomic<bool>* cancel = nullptr,
                       const ExportCoordinator::ProgressCallback& progress = {}) {
    // Capturing by reference is sound only because run() does not return before the future has
    // finished; an early return would leave the pool thread with dangling references.
    auto future = QtConcurrent::run([&] { return coordinator.exportMedia(c, progress, cancel); });
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // One more pass delivers events posted between the last turn of the loop and the end of the
    // export.
    QCoreApplication::processEvents();
    return future.result();
}

// Names that working files of an export may carry. QDir::Hidden is needed because names starting
// with a dot are hidden on Unix; without it the .partial files would be missed and the checks for
// an empty list would pass wrongly.
QStringList temporaries(const QString& folder) {
    return QDir(folder).entryList(
        {QStringLiteral("temp_canvas_*"), QStringLiteral("composed_video_*"), QStringLiteral(".*.partial")},
        QDir::Files | QDir::Hidden);
}

// A missing key turns into an empty object and then an empty string, so a movie that could not be
// probed fails the comparison instead of crashing.
QString codec(const QString& path) {
    return probeMovie(path)
        .value(QStringLiteral("video"))
        .toObject()
        .value(QStringLiteral("codec_name"))
        .toString();
}

// A layer that plays the file from the start for a second.
AudioLayer soundLayer(const QString& path) {
    // The path is only stored, not opened, so a layer can also be made for a file that does not
    // exist.
    AudioLayer layer;
    layer.name = QStringLiteral("tone");
    layer.assetURL = QUrl::fromLocalFile(path);
    layer.duration = 1.0;
    return layer;
}

// Lists every kind of entry, whatever its name, so it also catches leftovers that temporaries()
// has no pattern for. Sorting by name makes the list comparable with a fixed one.
QStringList everything(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Replaces what the file held. ASSERT_TRUE needs a void function and leaves only this helper: the
// failure is recorded, but the calling test goes on. The file is flushed and closed when it goes
// out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An unreadable file and an empty one both give an empty array, so compare the result with text
// that is not empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Files the process writes may not grow past a size while this lives: writes beyond it fail
// (EFBIG) instead of raising a signal.
class FileSizeLimit {
public:
    // The limit holds for the whole process, on all its threads. SIGXFSZ is ignored before the
    // limit is lowered, since its default action ends the process. Only the soft limit changes;
    // the hard one stays, so the destructor may raise the soft limit again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse: the limit goes first, so that no write can meet it once the signal has
    // its old action back.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// The members outlive the locals of a test body, so the controller is still there when a
// coordinator declared in the test is destroyed. The folder is deleted with its contents after
// each test.
class CoordinatorMovie : public ::testing::Test {
protected:
    AnimationController controller;
    QTemporaryDir dir;
};

} // namespace

TEST_F(CoordinatorMovie, ReplacesAnExistingDestinationAndLeavesNoTemporaryFile) {
    const QString target = dir.filePath(QStringLiteral("movie.mov"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old movie");
    old.close();
    // An empty asset path and no audio layers: the movie comes from the drawn elements alone.
    ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), {});
    const auto result = run(coordinator, movie(target));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result.value().toLocalFile(), target);
    EXPECT_EQ(codec(target), QStringLiteral("h264"));
    // 0.5 s at 30 frames per second.
    EXPECT_EQ(countVideoFrames(target), 15);
    EXPECT_TRUE(temporaries(dir.path()).isEmpty());
    // The system's temporary folder is shared with other programs, so only names with this prefix
    // count here.
    EXPECT_TRUE(temporaries(QDir::tempPath()).filter(QStringLiteral("temp_canvas_")).isEmpty());
}

TEST_F(CoordinatorMovie, VideoProResFormatTakesItsCodecFromTheConfigurationOnly) {
    const QString target = dir.filePath(QStringLiteral("prores.mov"));
    ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), {});
    ExportCoordinator::ExportConfiguration c = movie(target);
    // The profile inside the format does not choose the codec: with proResProfile unset the movie
    // is still H.264, as the next check shows.
    c.format = ExportFormat::videoProRes(ExportFormat::ProResProfile::hq);
    ASSERT_TRUE(run(coordinator, c).ok());
    EXPECT_EQ(codec(target), QStringLiteral("h264"));
    // Setting the configuration's own profile is what switches to ProRes. It differs from the
    // format's hq, so the tag "apcs", which marks 422 LT, proves which of the two was used.
    c.proResProfile = VideoExporter::ProResProfile::proRes422LT;
    ASSERT_TRUE(run(coordinator, c).ok());
    EXPECT_EQ(probeMovie(target)
                  .value(QStringLiteral("video"))
                  .toObject()
                  .value(QStringLiteral("codec_tag_string"))
                  .toString(),
              QStringLiteral("apcs"));
}

TEST_F(CoordinatorMovie, LengthFromFrameCountDurationOrTheController) {
    const QString target = dir.filePath(QStringLiteral("len.mov"));
    ExportCoordinator::ExportConfiguration c = movie(target, std::nullopt);
    c.numberOfFrames = 7;
    // 0.4 s would give 12 frames, so the first export's 7 show that a frame count goes before the
    // controller's length.
    controller.setDuration(0.4);
    ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), {});
    ASSERT_TRUE(run(coordinator, c).ok());
    EXPECT_EQ(countVideoFrames(target), 7);
    // With neither a frame count nor a duration left, the controller's length decides: 0.4 * 30 =
    // 12.
    c.numberOfFrames.reset();
    ASSERT_TRUE(run(coordinator, c).ok());
    EXPECT_EQ(countVideoFrames(target), 12); // the controller's 0.4 s
}

TEST_F(CoordinatorMovie, AudioIsMixedOnlyWhenAskedAndLayersExist) {
    const AudioLayer layer = soundLayer(makeTone(dir.path(), QStringLiteral("tone.wav"), 1.0));
    const QString target = dir.filePath(QStringLiteral("sound.mov"));
    ExportCoordinator withLayer(QString(), &controller, design(), QSizeF(320, 240), {layer});
    ASSERT_TRUE(run(withLayer, movie(target)).ok());
    EXPECT_EQ(probeMovie(target).value(QStringLiteral("audioStreams")).toInt(), 1);
    ExportCoordinator::ExportConfiguration silent = movie(target);
    // The same coordinator still holds the layer, so the lack of sound comes from this flag alone.
    silent.includeAudio = false;
    ASSERT_TRUE(run(withLayer, silent).ok());
    EXPECT_EQ(probeMovie(target).value(QStringLiteral("audioStreams")).toInt(), 0);
    ExportCoordinator noLayers(QString(), &controller, design(), QSizeF(320, 240), {});
    ASSERT_TRUE(run(noLayers, movie(target)).ok());
    EXPECT_EQ(probeMovie(target).value(QStringLiteral("audioStreams")).toInt(), 0);
    EXPECT_TRUE(temporaries(dir.path()).isEmpty());
}

TEST_F(CoordinatorMovie, WithoutElementsTheAssetIsReExported) {
    const QString clip = makeClip(dir.path(), QStringLiteral("source.mp4"), 1.0);
    // An asset and no elements: the frames come from the clip itself.
    ExportCoordinator coordinator(clip, &controller, {}, QSizeF(320, 240), {});
    const QString target = dir.filePath(QStringLiteral("re.mp4"));
    ExportCoordinator::ExportConfiguration c = movie(target, std::nullopt);
    // The clip lasts a second; a count of 10 asks for only a part of it.
    c.numberOfFrames = 10;
    const auto result = run(coordinator, c);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(countVideoFrames(target), 10);
    EXPECT_EQ(probeMovie(target).value(QStringLiteral("audioStreams")).toInt(), 0) << "no layers: no sound";
}

TEST_F(CoordinatorMovie, DestinationErrors109And110) {
    ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), {});
    // A folder where the movie should go cannot be replaced.
    const QString folder = dir.filePath(QStringLiteral("taken.mov"));
    // The inner folder makes the destination non-empty, and finding it there afterwards shows that
    // the failed export deleted nothing.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    auto result = run(coordinator, movie(folder));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, QStringLiteral("ExportCoordinator"));
    EXPECT_EQ(result.error().code, 109);
    EXPECT_EQ(result.error().message, QStringLiteral("Failed to remove existing file: Is a directory"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());

    // Missing parent folders are not created for the destination; the export fails with code 110
    // instead.
    result = run(coordinator, movie(dir.filePath(QStringLiteral("no/such/folder/m.mov"))));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, 110);
    EXPECT_EQ(result.error().message,
              QStringLiteral("Failed to move rendered video to final location: No such file or directory"));

    // No destination at all: a failure, never a success that wrote nothing.
    result = run(coordinator, movie(QString()));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, 110);
    EXPECT_TRUE(temporaries(dir.path()).isEmpty());
}

TEST_F(CoordinatorMovie, CancelKeepsTheOldFileAndRemovesEveryTemporaryFile) {
    const QString target = dir.filePath(QStringLiteral("keep.mov"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old movie");
    old.close();
    ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), {});
    std::atomic<bool> cancel{false};
    // The first progress report sets the flag. 600 s are 18000 frames, so the export is far from
    // done when it is cancelled. The flag is atomic because the export runs on another thread than
    // the test.
    const auto result = run(coordinator, movie(target, 600.0), &cancel, [&](float) { cancel = true; });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), exportCancelledError());
    // The old bytes are compared, since a file merely existing under that name could as well be a
    // half-written movie.
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old movie"));
    EXPECT_TRUE(temporaries(dir.path()).isEmpty());
}

TEST_F(CoordinatorMovie, OnlyTheDestinationStaysInItsFolderAfterSuccessFailureAndCancel) {
    const AudioLayer sound = soundLayer(makeTone(dir.path(), QStringLiteral("tone.wav"), 1.0));
    // This file is not created anywhere in the test.
    const AudioLayer missing = soundLayer(dir.filePath(QStringLiteral("gone.wav")));

    enum class Ending { success, cancelled, failed };
    const struct Case {
        const char* name;
        std::vector<AudioLayer> layers;
        Ending ending;
        // The defaults let a row leave out the flags it does not need. cancelAtOnce sets the flag
        // before the export starts, unlike the test above, which cancels from a progress report.
        bool cancelAtOnce = false;
        bool closingWriteFails = false;
    } cases[] = {
        {"silent", {}, Ending::success},
        {"with sound", {sound}, Ending::success},
        {"cancelled", {sound}, Ending::cancelled, true},
        // Left out, as an unreadable picture is: the movie is made without it.
        {"sound file missing", {missing}, Ending::success},
        {"closing write fails", {}, Ending::failed, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so that leftovers of one cannot be blamed on another, and the
        // tone file does not show in the listing.
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/movie.mov");
        writeFile(target, "old movie");
        ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), c.layers);
        std::atomic<bool> cancel{c.cancelAtOnce};
        // Optional, so that the limit can start after the old movie is written and end right after
        // the export.
        std::optional<FileSizeLimit> limit;
        if (c.closingWriteFails)
            limit.emplace(1024); // the frames stay in FFmpeg's buffer until the container is closed
        const auto result = run(coordinator, movie(target), &cancel);
        // Lifted before anything else is written: the limit covers the whole process and would hit
        // later cases too.
        limit.reset();
        // Checked whatever the ending: the old or the new movie is the sole entry, with no working
        // file beside it.
        EXPECT_EQ(everything(folder), QStringList{QStringLiteral("movie.mov")});
        switch (c.ending) {
        case Ending::success:
            ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
            EXPECT_EQ(countVideoFrames(target), 15);
            break;
        case Ending::cancelled:
            EXPECT_EQ(result.error(), exportCancelledError());
            EXPECT_EQ(contents(target), "old movie");
            break;
        case Ending::failed:
            EXPECT_FALSE(result.ok());
            EXPECT_EQ(contents(target), "old movie");
            break;
        }
    }
}

TEST_F(CoordinatorMovie, AnExportRemovesTheWorkingFilesOfEarlierExportsThatDiedButNotOfRunningOnes) {
    const QString target = dir.filePath(QStringLiteral("movie.mov"));
    const QStringList untouched{
        QStringLiteral(".movie.mov.partial"),                                      // not a name we give
        QStringLiteral(".other.mov.3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E5F.partial"), // another destination
        QStringLiteral("temp_canvas_3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E5F.mov"),    // the user's, visible
    };
    for (const QString& name : untouched)
        writeFile(dir.filePath(name), "keep");
    // The working file's name is a dot, the destination's file name, a UUID and ".partial". No
    // running export owns this one, so an export to movie.mov should clear it away.
    const QString died =
        dir.filePath(QStringLiteral(".movie.mov.0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.partial"));
    writeFile(died, "half a movie");
    // Stands for another export to the same destination that is still at work. It lives until the
    // test ends, so its file must survive both exports below.
    const HiddenTemporary running(target);
    ASSERT_TRUE(running.isValid());

    // Two rounds, one for each way to make a movie: an empty asset path with drawn elements, then
    // a clip without elements. The clip is made once, before the first round.
    for (const QString& asset : {QString(), makeClip(dir.path(), QStringLiteral("source.mp4"), 0.5)}) {
        SCOPED_TRACE(asset.isEmpty() ? "drawn design" : "asset re-export");
        // Written anew in each round because the export of the round before has removed it.
        writeFile(died, "half a movie");
        ExportCoordinator coordinator(asset, &controller,
                                      asset.isEmpty() ? design() : std::vector<CanvasElement>{},
                                      QSizeF(320, 240), {});
        const auto result = run(coordinator, movie(target));
        ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(died));
        EXPECT_TRUE(QFileInfo::exists(running.path()));
        for (const QString& name : untouched)
            EXPECT_EQ(contents(dir.filePath(name)), "keep") << name.toStdString();
    }
}

TEST_F(CoordinatorMovie, AnEmptyDesignGivesItsBackgroundForTheRequestedLength) {
    const QString target = dir.filePath(QStringLiteral("empty.mov"));
    ExportCoordinator coordinator(QString(), &controller, {}, QSizeF(320, 240), {});
    ExportCoordinator::ExportConfiguration c = movie(target);
    // The configuration also asks for 0.5 s, or 15 frames. One count lies below that and one
    // above, so the frame count must win over the duration both when it shortens and when it
    // lengthens the movie.
    for (const std::int64_t frames : {12, 45}) {
        c.numberOfFrames = frames;
        const auto result = run(coordinator, c);
        ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
        EXPECT_EQ(countVideoFrames(target), frames);
        // Frames count from 0, so the last of 12 is number 11. Reading the last one shows that the
        // background lasts to the end.
        const std::optional<QImage> last = decodeMovieFrame(target, int(frames) - 1);
        ASSERT_TRUE(last);
        // H.264 is lossy, so white may come back slightly off; the tolerance of 3 allows for that.
        EXPECT_TRUE(near(pixel(*last, 160, 120), Qt::white, 3));
    }
    EXPECT_EQ(everything(dir.path()), QStringList{QStringLiteral("empty.mov")});
}

TEST_F(CoordinatorMovie, MediaThatCannotBeReadAreNamedInTheResultOfEveryExport) {
    const QString brokenPicture = dir.filePath(QStringLiteral("broken.png"));
    const QString brokenClip = dir.filePath(QStringLiteral("broken.mp4"));
    const QString missingPicture = dir.filePath(QStringLiteral("missing.jpg"));
    writeFile(brokenPicture, "not a picture");
    writeFile(brokenClip, "not a movie");
    const QString goodClip = makeClip(dir.path(), QStringLiteral("good.mp4"), 1.0);
    // Three elements whose media cannot be read, between a plain square and a good clip, which
    // must not be named.
    const std::vector<CanvasElement> elements{
        design()[0],
        CanvasElement::image(QUrl::fromLocalFile(brokenPicture), QStringLiteral("a"), QPointF(40, 40),
                             QSizeF(40, 40), 1.0),
        CanvasElement::image(QUrl::fromLocalFile(missingPicture), QStringLiteral("b"), QPointF(90, 40),
                             QSizeF(40, 40), 1.0),
        CanvasElement::video(QUrl::fromLocalFile(brokenClip), QStringLiteral("c"), QPointF(260, 180),
                             QSizeF(60, 60), 1.0, 1.0, 0.0, 30.0f),
        CanvasElement::video(QUrl::fromLocalFile(goodClip), QStringLiteral("d"), QPointF(260, 60),
                             QSizeF(60, 60), 1.0, 1.0, 0.0, 30.0f),
    };
    // In order of path, not of the elements: "broken.mp4" comes before "broken.png", though its
    // element stands later in the design.
    const QStringList unreadable{brokenClip, brokenPicture, missingPicture};

    ExportCoordinator coordinator(QString(), &controller, elements, QSizeF(320, 240), {});
    // Agrees to every overwrite, so no export here is held up by that question.
    coordinator.setOverwriteConfirmation([](const auto&) { return true; });
    const auto moviePlain = run(coordinator, movie(dir.filePath(QStringLiteral("out.mov"))));
    ASSERT_TRUE(moviePlain.ok()) << moviePlain.error().message.toStdString();
    EXPECT_EQ(coordinator.unreadableMedia(), unreadable);

    ExportCoordinator::ExportConfiguration frames = movie(dir.filePath(QStringLiteral("frames")));
    frames.format = ExportFormat::imageSequence(ImageFormat::png);
    frames.numberOfFrames = 3;
    // The same coordinator exports again. An equal list shows that the names are gathered for each
    // export and do not pile up from one to the next.
    const auto sequence = run(coordinator, frames);
    ASSERT_TRUE(sequence.ok()) << sequence.error().message.toStdString();
    EXPECT_EQ(coordinator.unreadableMedia(), unreadable);

    // Everything readable: nothing named.
    ExportCoordinator readable(QString(), &controller, {design()[0], elements[4]}, QSizeF(320, 240), {});
    ASSERT_TRUE(run(readable, movie(dir.filePath(QStringLiteral("clean.mov")))).ok());
    EXPECT_TRUE(readable.unreadableMedia().isEmpty());
}

// A destination folder that cannot take the movie is found before any frame is drawn, and
// the folder is left as it was.
TEST_F(CoordinatorMovie, AFolderThatCannotTakeTheMovieFailsBeforeAnyFrameIsDrawn) {
    // fillDisk is set only where the folder can be written to; in the read-only case no old movie
    // can be placed first.
    struct Case {
        const char* name;
        const char* mountOptions;
        bool fillDisk;
    };
    const Case cases[] = {
        {"read-only folder", "size=1m,ro", false},
        {"full disk", "size=64k", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        // Mounted over the case's folder for one turn of the loop. Where mounting is not possible
        // the whole test is skipped, not just this case.
        const SmallDisk disk(folder, QString::fromLatin1(c.mountOptions));
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a small file system here";
        if (c.fillDisk) {
            // Written before the filler, while there is still room for it.
            writeFile(folder + QStringLiteral("/movie.mov"), "old movie");
            QFile filler(folder + QStringLiteral("/filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            // Blocks of 4096 bytes go in until one does not fit. The flush matters: QFile buffers
            // writes, so without it a full disk would show only later.
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        // Taken after the filling, so that the filler and the old movie belong to the state that
        // must come back.
        const auto before = folderContents(folder);
        ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), {});
        // Atomic because the count is raised during the export, which runs off the test's thread.
        std::atomic<int> drawn{0};
        coordinator.setMovieFrameDrawn([&](std::int64_t) { ++drawn; });
        const auto result = run(coordinator, movie(folder + QStringLiteral("/movie.mov"), 3.0));
        ASSERT_FALSE(result.ok());
        // Three seconds would be 90 frames; a count of 0 shows that the failure came before the
        // first of them.
        EXPECT_EQ(drawn.load(), 0) << result.error().message.toStdString();
        EXPECT_EQ(folderContents(folder), before);
    }
}

// A disk that runs full part-way through the movie: the export fails and the folder is as it
// was, the old movie byte for byte and no working file left.
TEST_F(CoordinatorMovie, AMovieThatRunsOutOfDiskLeavesTheFolderAsItWas) {
    const QString folder = dir.filePath(QStringLiteral("disk"));
    const SmallDisk disk(folder, QStringLiteral("size=256k"));
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    writeFile(folder + QStringLiteral("/movie.mov"), "old movie");
    writeFile(folder + QStringLiteral("/notes.txt"), "mine");
    // Includes a file that has nothing to do with the export, so a clean-up that removes too much
    // is noticed as well.
    const auto before = folderContents(folder);
    // A turning picture of noise: no frame predicts the next, so the movie takes its full
    // bit rate.
    QImage noise(320, 240, QImage::Format_RGB32);
    // A fixed seed gives the same picture, and so the same load on the encoder, in each run.
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            // Unsigned arithmetic wraps around at 2^32, which this generator relies on.
            seed = seed * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after short periods, so they are dropped;
            // the remaining 24 bits fill red, green and blue.
            noise.setPixel(x, y, seed >> 8);
        }
    // Saved outside the small disk, where it would take up room and change the listing.
    ASSERT_TRUE(noise.save(dir.filePath(QStringLiteral("noise.png"))));
    const CanvasElement picture =
        CanvasElement::image(QUrl::fromLocalFile(dir.filePath(QStringLiteral("noise.png"))),
                             QStringLiteral("Noise"), QPointF(160, 120), QSizeF(320, 240), 1.0);
    // The track is tied to the element by its name, the element's id followed by "_rotation", so
    // the picture must exist before the name can be built.
    const QString turn = uuidText(picture.id) + QStringLiteral("_rotation");
    controller.addTrack<double>(turn, [](const double&) {});
    controller.addKeyframe<double>(turn, 0.0, 0.0, EasingFunction::linear());
    // From 0 to 90 degrees in 3 s is one degree for each of the 90 frames, so each frame differs
    // from the one before all over the picture.
    controller.addKeyframe<double>(turn, 3.0, 90.0, EasingFunction::linear());
    ExportCoordinator coordinator(QString(), &controller, {picture}, QSizeF(320, 240), {});
    std::atomic<int> drawn{0};
    coordinator.setMovieFrameDrawn([&](std::int64_t) { ++drawn; });
    // Three seconds at 5 Mbit/s take far more than the disk holds.
    const auto result = run(coordinator, movie(folder + QStringLiteral("/movie.mov"), 3.0));
    ASSERT_FALSE(result.ok());
    // At least one frame was drawn, so the disk ran full during the work and was not turned down
    // beforehand, as in the test above. 3 s at 5 Mbit/s come to about 1.9 MB, against 256 KB of
    // disk.
    EXPECT_GT(drawn.load(), 0) << result.error().message.toStdString();
    EXPECT_EQ(folderContents(folder), before);
}
