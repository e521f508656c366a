/*
 * Renders the canvas at evenly spaced times and writes the pictures as numbered files, singly
 * through exportFrame and saveImage or as a run through exportFrameSequence. In a run the calling
 * thread evaluates the elements and queues jobs, worker threads draw, encode and write temporary
 * files, and the calling thread renames these in frame order inside a staging folder. That folder
 * is swapped in only after the last frame succeeded; a failed or cancelled run is abandoned. Jobs
 * and results cross between the threads under one mutex, with a condition variable for each
 * direction.
 */
#include "FrameExporter.h"

#include "CanvasImageRenderer.h"
#include "ExportFolders.h"
#include "PaintingThreads.h"
#include "PngEncoder.h"
#include "RenderResources.h"
#include "SequenceSwap.h"
#include "UsableCores.h"
#include "document/NumberText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <latch>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrello {

namespace {

Q_LOGGING_CATEGORY(lcFrames, "com.app.Tavrello.FrameExporter", QtInfoMsg)

const QString frameExporterDomain = QStringLiteral("FrameExporter");

AppError frameError(int code, const QString& message) {
    return AppError{frameExporterDomain, code, message};
}

// Memory the frames in flight may take (each worker holds a canvas and the copies that
// encoding makes); larger frames get fewer workers.
constexpr long long inFlightMemoryBudget = 1536LL * 1024 * 1024;

const QColor white(255, 255, 255);

// Why a folder check failed: a system error or one of this writer's own.
struct FolderProblem {
    int errorNumber = 0; // errno; 0 for an own error
    QString what;        // the failed step's description (with the system's reason)
    // When set, it decides the mapping and errorNumber is not looked at.
    std::optional<AppError> own;
};

AppError mapFolderProblem(const FolderProblem& problem) {
    // The inner code is lost and only its message is kept: a code 3 from checkFolder reaches the
    // caller as code 7 with a prefix.
    if (problem.own) // this writer's own errors are of another domain for the mapping
        return frameError(7, QStringLiteral("Cannot access export directory: ") + problem.own->message);
    switch (problem.errorNumber) {
    case EACCES:
    case EPERM:
    case EROFS:
        return frameError(3,
                          QStringLiteral("Permission denied. You don't have write access to this location."));
    case ENOSPC:
    case EDQUOT:
        return frameError(4, QStringLiteral("Not enough disk space available for export."));
    case ENOENT:
        return frameError(5, QStringLiteral("The export directory could not be created."));
    // Takes in, for example, ENOTDIR when the path names a file; the description then carries the
    // system's reason.
    default:
        return frameError(6, QStringLiteral("Cannot access directory: ") + problem.what);
    }
}

// A failed frame write as the sequence reports it.
AppError mapWriteError(const AppError& error) {
    // Codes are errno values only in the POSIX domain. In this writer's own domain the same number
    // means something else, so such errors pass through unchanged, as code 10 for a failed
    // rendering does.
    if (error.domain == QLatin1String("POSIX")) {
        if (error.code == ENOSPC || error.code == EDQUOT)
            return frameError(9, QStringLiteral("Ran out of disk space while exporting frames."));
        if (error.code == EACCES || error.code == EPERM || error.code == EROFS)
            return frameError(
                8, QStringLiteral("Permission denied when writing frames. Check folder permissions."));
    }
    return error;
}

// The folder exists (created if needed) and takes a file.
std::optional<FolderProblem> checkFolder(const QString& path, QStringList& created) {
    // created is filled even when this fails halfway, and the caller removes those folders.
    if (auto error = createFolders(path, created))
        return FolderProblem{error->code, error->message, {}};
    const QByteArray dir = QFile::encodeName(path);
    struct stat info {};
    if (::stat(dir.constData(), &info) != 0) {
        // Saved first, because building the message may call functions that change errno.
        const int e = errno;
        return FolderProblem{e, posixError(e, QStringLiteral("Could not read %1").arg(path)).message, {}};
    }
    if (!S_ISDIR(info.st_mode))
        return FolderProblem{ENOTDIR, posixError(ENOTDIR, path).message, {}};
    // access() judges permissions only. The probe further down really makes a file, so it also
    // catches refusals that permissions do not show.
    if (::access(dir.constData(), W_OK) != 0)
        return FolderProblem{
            0,
            {},
            frameError(3, QStringLiteral("Permission denied. You don't have write access to this "
                                         "location."))};
    if (!probeFolder(path))
        return FolderProblem{0,
                             {},
                             frameError(3, QStringLiteral("Failed to write to output directory. Please check "
                                                          "permissions."))};
    return std::nullopt;
}

// Writes bytes into a new hidden file next to finalPath. Returns its path, or the error
// (domain "POSIX") with nothing left behind.
ExportResult<QString> writeTemporary(const QString& finalPath, const QByteArray& bytes,
                                     const FrameExporter::WriteFunction& write) {
    const QFileInfo info(finalPath);
    // Stays in the final folder so that the later rename remains within one file system, where it
    // replaces the target in one step. Frame img_0007.png becomes something like
    // ".img_0007.png.1A2B3C4D.partial".
    const QString temp = info.dir().filePath(
        QStringLiteral(".%1.%2.partial")
            .arg(info.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper()));
    const QByteArray name = QFile::encodeName(temp);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return posixError(errno, QStringLiteral("Could not create %1").arg(finalPath));
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    int failure = 0;
    while (left > 0) {
        // A replacement function has to keep the contract of write(): the number of bytes taken,
        // or a negative value with errno set.
        const ssize_t n = write ? write(fd, data, size_t(left)) : ::write(fd, data, size_t(left));
        if (n < 0) {
            // A signal interrupted the call before it wrote anything, so the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        if (n == 0) { // a write that makes no progress is a full device
            failure = ENOSPC;
            break;
        }
        // write() may take fewer bytes than asked. If 4 of 10 are taken, the next round starts at
        // the fifth byte with 6 left.
        data += n;
        left -= n;
    }
    // Some file systems report a failed write only at close. An earlier failure is kept, being the
    // first cause.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(name.constData());
        return posixError(failure, QStringLiteral("Could not write %1").arg(finalPath));
    }
    return temp;
}

// Puts a finished temporary file in place.
std::optional<AppError> publish(const QString& temp, const QString& finalPath) {
    // An existing file at finalPath is replaced. On failure the temporary file stays, and the
    // caller has to unlink it.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(finalPath).constData()) != 0)
        return posixError(errno, QStringLiteral("Could not write %1").arg(finalPath));
    return std::nullopt;
}

QString secondsText(double seconds) {
    return QString::number(seconds, 'f', 6);
}

} // namespace

FrameExporter::Configuration::Configuration(int width, int height, float frameRate, ImageFormat imageFormat,
                                            std::optional<double> imageQuality)
    : width(width), height(height), frameRate(frameRate), imageFormat(imageFormat) {
    // The parameter hides the field of the same name, hence this->. A quality passed for another
    // format is ignored, and JPEG without one gets 0.9.
    if (imageFormat == ImageFormat::jpeg)
        this->imageQuality = imageQuality.value_or(0.9);
}

FrameExporter::FrameExporter(ElementsAtTime getElementsAtTime, QSizeF canvasSize)
    : getElementsAtTime_(std::move(getElementsAtTime)), canvasSize_(canvasSize) {}

std::optional<AppError> FrameExporter::validateFrameRate(double frameRate) {
    // Zero, negative, infinite and NaN rates all fail this test, so the division in frameStep gets
    // a usable divisor once a rate has passed.
    if (std::isfinite(frameRate) && frameRate > 0 && frameRate <= maxFrameRate)
        return std::nullopt;
    return frameError(
        11, QStringLiteral("The frame rate %1 cannot be exported. It must be more than 0 and at most "
                           "600 frames per second.")
                .arg(numberQString(frameRate)));
}

MediaTime FrameExporter::frameStep(float frameRate) {
    // Divides in double, since a float quotient would be coarser: 25 frames per second gives 0.04
    // seconds.
    return MediaTime::fromSeconds(1.0 / double(frameRate));
}

std::vector<MediaTime> FrameExporter::frameTimes(std::optional<MediaTime> start, std::optional<MediaTime> end,
                                                 float frameRate) {
    std::vector<MediaTime> times;
    const MediaTime step = frameStep(frameRate);
    // A rate so high that its step comes to zero units would otherwise lead to a division by zero
    // below.
    if (step.value <= 0)
        return times;
    // Both ends are brought to one timescale so that they can be subtracted as integers. A missing
    // start means 0 and a missing end means 5 seconds.
    const std::int64_t first = start ? start->valueIn(MediaTime::defaultTimescale) : 0;
    const std::int64_t last =
        end ? end->valueIn(MediaTime::defaultTimescale) : 5 * MediaTime::defaultTimescale;
    if (last < first)
        return times;
    // Both ends count. With first 0, last 100 and step 40, the result is 100 / 40 + 1 = 3 frames,
    // at 0, 40 and 80. Equal ends give one frame.
    const std::int64_t count = (last - first) / step.value + 1;
    times.reserve(size_t(count));
    for (std::int64_t i = 0; i < count; ++i)
        times.push_back(MediaTime{first + i * step.value, MediaTime::defaultTimescale});
    return times;
}

// The index is padded to four digits but not cut: 7 becomes 0007 and 12345 keeps its five digits.
// From frame 10000 on, sorting by plain text no longer follows frame order.
QString FrameExporter::fileName(const QString& baseFilename, long long index, ImageFormat format) {
    return QStringLiteral("%1_%2.%3")
        .arg(baseFilename)
        .arg(index, 4, 10, QLatin1Char('0'))
        .arg(rawValue(format));
}

ExportResult<QByteArray> FrameExporter::encodeImage(const QImage& image, ImageFormat format,
                                                    std::optional<double> quality) {
    if (image.isNull())
        return frameError(1, QStringLiteral("Failed to create bitmap representation"));
    if (format == ImageFormat::png) {
        // PNG is lossless, so quality plays no part on this path.
        if (std::optional<QByteArray> png = encodePng(image))
            return *png;
        return frameError(2, QStringLiteral("Failed to create image data"));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    double q = quality.value_or(0.9);
    // NaN passes through clamp unchanged and has no defined rounding, so it is replaced before the
    // conversion. Other values are limited: 0.9 gives 90 and 1.7 gives 100.
    if (std::isnan(q))
        q = 0.9;
    writer.setQuality(int(std::lround(std::clamp(q, 0.0, 1.0) * 100.0)));
    if (!writer.write(image) || bytes.isEmpty())
        return frameError(2, QStringLiteral("Failed to create image data"));
    return bytes;
}

ExportResult<QImage> FrameExporter::exportFrame(const MediaTime& time,
                                                const Configuration& configuration) const {
    qCDebug(lcFrames).noquote() << QStringLiteral("Exporting frame at time %1 with format %2 (canvas)")
                                       .arg(secondsText(time.seconds()), rawValue(configuration.imageFormat));
    // Without a callback the element list is empty and the frame is rendered from the white
    // background alone.
    const std::vector<CanvasElement> elements =
        getElementsAtTime_ ? getElementsAtTime_(time) : std::vector<CanvasElement>{};
    if (auto image = CanvasImageRenderer::render(elements, white, canvasSize_, 1.0, time.seconds()))
        return *image;
    return frameError(10, QStringLiteral("Failed to render canvas image at time ") +
                              numberQString(time.seconds()));
}

std::optional<AppError> FrameExporter::saveImage(const QImage& image, const QString& path, ImageFormat format,
                                                 std::optional<double> quality) const {
    qCDebug(lcFrames).noquote()
        << QStringLiteral("Saving image to %1 with format %2").arg(path, rawValue(format));
    ExportResult<QByteArray> bytes = encodeImage(image, format, quality);
    if (!bytes)
        return bytes.error();
    const QString folder = QFileInfo(path).absolutePath();
    // The answer goes only to the log. Whether the save succeeds is decided by the write itself,
    // so a wrong answer here does not block it.
    const bool writable = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    qCDebug(lcFrames).noquote() << QStringLiteral(
                                       "[DEBUG] saveImage: Directory for image: %1, isWritable: %2")
                                       .arg(folder, writable ? "true" : "false");
    if (!writable)
        qCWarning(lcFrames).noquote()
            << QStringLiteral("[ERROR] saveImage: Directory is not writable: %1").arg(folder);
    ExportResult<QString> temp = writeTemporary(path, bytes.value(), write_);
    std::optional<AppError> error = temp ? std::nullopt : std::optional<AppError>(temp.error());
    if (temp &&
        ::rename(QFile::encodeName(temp.value()).constData(), QFile::encodeName(path).constData()) != 0) {
        // errno is read before the unlink, which could overwrite it.
        error = posixError(errno, QStringLiteral("Could not write %1").arg(path));
        ::unlink(QFile::encodeName(temp.value()).constData());
    }
    if (error) {
        qCWarning(lcFrames).noquote()
            << QStringLiteral("[ERROR] Failed to write image data to %1 : %2").arg(path, error->message);
        return error;
    }
    qCDebug(lcFrames).noquote() << QStringLiteral("Successfully saved image to %1").arg(path);
    return std::nullopt;
}

namespace {

// One frame handed to the drawing threads.
struct FrameJob {
    long long index = 0;
    MediaTime time;
    std::vector<CanvasElement> elements;
};

// A drawn and written frame, waiting to be published in order.
struct FrameDone {
    // Empty when the frame failed, and also when a worker skipped the job because the run was
    // stopping.
    QString temporaryPath;
    std::optional<AppError> error;
    QStringList log; // the renderer's lines, printed when the frame is published
};

} // namespace

ExportResult<QStringList>
FrameExporter::exportFrameSequence(const Configuration& configuration, const QString& outputDirectory,
                                   const QString& baseFilename, std::optional<MediaTime> start,
                                   std::optional<MediaTime> end, const ProgressCallback& progress,
                                   const RunOptions& options) const {
    // The flag may be absent, and then the run cannot be cancelled. It is atomic because another
    // thread may set it meanwhile.
    const auto cancelled = [&] { return options.cancel && options.cancel->load(); };
    const auto report = [&](float value) {
        if (progress)
            progress(value);
    };
    qCInfo(lcFrames).noquote() << QStringLiteral("Starting frame sequence export to %1").arg(outputDirectory);

    // The rate, the canvas size and an early cancel are dealt with before the disk is touched, so
    // these returns have nothing to undo.
    if (auto error = validateFrameRate(configuration.frameRate))
        return *error;
    const std::optional<QSize> pixels = CanvasImageRenderer::pixelSize(canvasSize_, 1.0);
    if (!pixels)
        return frameError(
            12, QStringLiteral("The canvas size %1 × %2 cannot be rendered: each side must be at least "
                               "1 and at most %3 pixels, and a frame at most 2 GB.")
                    .arg(numberQString(canvasSize_.width()), numberQString(canvasSize_.height()))
                    .arg(CanvasImageRenderer::maxPixelSide));
    if (cancelled())
        return exportCancelledError();

    QStringList createdFolders;
    if (auto problem = checkFolder(outputDirectory, createdFolders)) {
        const QString description = problem->own ? problem->own->message : problem->what;
        qCWarning(lcFrames).noquote() << QStringLiteral("Directory access error: %1").arg(description);
        removeCreatedFolders(createdFolders);
        return mapFolderProblem(*problem);
    }

    const std::vector<MediaTime> times = frameTimes(start, end, configuration.frameRate);
    const long long N = static_cast<long long>(times.size());
    qCInfo(lcFrames).noquote() << QStringLiteral("Will export %1 frames at %2 fps (canvas)")
                                      .arg(N)
                                      .arg(secondsText(configuration.frameRate));
    // An end before the start leads here. The run counts as complete, with progress 1 and an empty
    // list, and no swap is begun.
    if (N == 0) {
        report(1.0f);
        qCInfo(lcFrames).noquote() << QStringLiteral("Completed frame sequence export: 0 frames");
        return QStringList();
    }

    // The frames go into a hidden folder beside the older ones and are swapped in at the end.
    SequenceSwap swap(outputDirectory, baseFilename, configuration.imageFormat);
    if (auto error = swap.begin()) {
        qCWarning(lcFrames).noquote()
            << QStringLiteral("Failed to prepare the export: %1").arg(error->message);
        removeCreatedFolders(createdFolders);
        return mapWriteError(*error);
    }

    // Workers: the cores, fewer for huge frames, never more than the frames.
    const long long frameBytes = static_cast<long long>(pixels->width()) * pixels->height() * 4;
    int workers = options.workers > 0 ? options.workers : usableCores();
    // Three frame sizes are reckoned for each worker. A 3840 × 2160 frame has 33,177,600 bytes, so
    // the budget of 1,610,612,736 allows 16 workers. The inner max keeps one worker even when a
    // single frame exceeds the budget.
    workers = int(std::min<long long>({workers, std::max(1LL, inFlightMemoryBudget / (3 * frameBytes)), N}));
    // Limits how far evaluation runs ahead of publishing, and with it the queued elements and
    // finished temporary files. Two frames per worker mean the next job can be waiting when one is
    // done.
    const long long maxInFlight = 2LL * workers;

    std::mutex mutex;
    std::condition_variable jobAvailable;
    std::condition_variable frameDone;
    std::deque<FrameJob> jobs;
    // Keyed by frame index, since workers finish in varying order while frames are published
    // strictly by number.
    std::map<long long, FrameDone> done;
    bool closed = false;
    std::atomic<bool> stopping{false};
    // A cache given by the caller can carry pictures over from earlier work. Otherwise the workers
    // share one made for this run.
    const std::shared_ptr<ImageCache> images =
        options.pictures ? options.pictures : std::make_shared<ImageCache>();
    const auto clips = std::make_shared<VideoClipCache>();
    const QDir folder(outputDirectory);
    const QDir staging(swap.stagingFolder());
    const Configuration config = configuration;

    // Evaluated before the threads start, because the warm-up takes its text elements from this
    // frame.
    FrameJob first{0, times[0],
                   getElementsAtTime_ ? getElementsAtTime_(times[0]) : std::vector<CanvasElement>{}};
    // Text is warmed on every thread (fonts and glyph caches) before frames run side by side.
    std::vector<CanvasElement> warmUp;
    for (const CanvasElement& e : first.elements)
        if (e.type == CanvasElement::ElementType::text)
            warmUp.push_back(e);
    // Holds the workers until each has finished its warm-up. The count has to equal the number of
    // threads that arrive, or they would wait forever, so a worker without text or canvas arrives
    // too.
    std::latch warmed(workers);

    auto work = [&](int) {
        RenderResources resources(images, clips);
        // One canvas per worker, drawn into again for each of its jobs, so no two threads share
        // pixels. A failed allocation leaves it null, which is reported as a failed frame below.
        QImage canvas(*pixels, QImage::Format_ARGB32_Premultiplied);
        if (!warmUp.empty() && !canvas.isNull()) {
            QStringList ignored;
            CanvasImageRenderer::renderInto(canvas, warmUp, white, canvasSize_, 1.0, 0.0, resources,
                                            &ignored);
        }
        warmed.arrive_and_wait();
        while (true) {
            FrameJob job;
            {
                std::unique_lock lock(mutex);
                // The condition is tested again at each wakeup, so a spurious one does no harm. A
                // worker leaves only when the queue is empty and closed.
                jobAvailable.wait(lock, [&] { return !jobs.empty() || closed; });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            FrameDone result;
            // Once the run is stopping, a job already taken yields a result with neither path nor
            // error, and the worker goes on to find the queue closed.
            if (!stopping.load()) {
                const double seconds = job.time.seconds();
                qCDebug(lcFrames).noquote()
                    << QStringLiteral("Exporting frame at time %1 with format %2 (canvas)")
                           .arg(secondsText(seconds), rawValue(config.imageFormat));
                const QString path = staging.filePath(fileName(baseFilename, job.index, config.imageFormat));
                if (canvas.isNull() ||
                    !CanvasImageRenderer::renderInto(canvas, job.elements, white, canvasSize_, 1.0, seconds,
                                                     resources, &result.log)) {
                    result.error = frameError(10, QStringLiteral("Failed to render canvas image at time ") +
                                                      numberQString(seconds));
                } else {
                    qCDebug(lcFrames).noquote() << QStringLiteral("Saving image to %1 with format %2")
                                                       .arg(path, rawValue(config.imageFormat));
                    ExportResult<QByteArray> bytes =
                        encodeImage(canvas, config.imageFormat, config.imageQuality);
                    if (!bytes) {
                        result.error = bytes.error();
                    } else {
                        // The file keeps its temporary name here. Only the calling thread gives it
                        // the frame's name, which keeps publishing in order.
                        ExportResult<QString> temp = writeTemporary(path, bytes.value(), write_);
                        if (temp)
                            result.temporaryPath = temp.value();
                        else
                            result.error = temp.error();
                    }
                }
            }
            {
                // Rendering, encoding and writing happen outside the lock, so workers wait for
                // each other only while taking a job or storing a result.
                std::lock_guard lock(mutex);
                done.emplace(job.index, std::move(result));
            }
            frameDone.notify_all();
        }
    };

    // The lambda refers to local variables of this function, so threads.wait() has to come before
    // they go out of scope.
    PaintingThreads threads(workers, work);

    QStringList written;
    std::optional<AppError> failure;
    bool wasCancelled = false;
    // next is the frame to publish and submitted the number handed out, so their difference is the
    // frames in flight. With 8 workers and next at 0, submitting pauses at 16.
    long long next = 0;
    long long submitted = 0;
    report(0.0f);
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(first));
        submitted = 1;
    }
    jobAvailable.notify_one();

    while (next < N) {
        // Elements are evaluated here, in frame order, on this thread alone.
        while (submitted < N && submitted - next < maxInFlight && !cancelled()) {
            const MediaTime time = times[size_t(submitted)];
            FrameJob job{submitted, time,
                         getElementsAtTime_ ? getElementsAtTime_(time) : std::vector<CanvasElement>{}};
            {
                std::lock_guard lock(mutex);
                jobs.push_back(std::move(job));
            }
            jobAvailable.notify_one();
            ++submitted;
        }
        // Tested before the wait, so a cancel seen while submitting does not first publish another
        // frame.
        if (cancelled()) {
            wasCancelled = true;
            break;
        }
        FrameDone frame;
        {
            std::unique_lock lock(mutex);
            // Waits for frame next and no other: if frame 5 is ready first, it stays in the map
            // until frames 0 to 4 are out. The 50 ms limit bounds how long a cancel goes unnoticed
            // while a frame is slow.
            if (!frameDone.wait_for(lock, std::chrono::milliseconds(50),
                                    [&] { return done.count(next) > 0; }))
                continue; // look at the cancel flag again
            auto it = done.find(next);
            frame = std::move(it->second);
            done.erase(it);
        }
        const QString name = fileName(baseFilename, next, config.imageFormat);
        // This is the place the frame will have after the swap, used for the log and the returned
        // list. The file itself is still in the staging folder.
        const QString path = folder.filePath(name);
        if (!frame.error) {
            for (const QString& line : frame.log) {
                const QByteArray bytes = line.toUtf8() + '\n';
                std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
            }
            if (auto error = publish(frame.temporaryPath, staging.filePath(name))) {
                ::unlink(QFile::encodeName(frame.temporaryPath).constData());
                frame.error = error;
            }
        }
        // Covers failures from the worker as well as from the rename just above. The first failing
        // frame in number order ends the run, even if a later one failed sooner.
        if (frame.error) {
            qCWarning(lcFrames).noquote()
                << QStringLiteral("Failed to export frame %1: %2").arg(next).arg(frame.error->message);
            qCWarning(lcFrames).noquote() << QStringLiteral("[ERROR] Failed to write image data to %1 : %2")
                                                 .arg(path, frame.error->message);
            failure = mapWriteError(*frame.error);
            break;
        }
        qCDebug(lcFrames).noquote() << QStringLiteral("Successfully saved image to %1").arg(path);
        written.append(path);
        ++next;
        qCDebug(lcFrames).noquote() << QStringLiteral("Exported frame %1/%2").arg(next).arg(N);
        // The last frame reports nothing here, because the swap can still fail. With 4 frames the
        // values are 0.25, 0.5 and 0.75, and 1 follows after the commit.
        if (next < N)
            report(float(next) / float(N));
    }

    // Stop the workers: frames not yet begun are skipped, frames in progress finish.
    stopping = true;
    {
        // Setting closed under the mutex keeps a worker from missing it between testing the
        // condition and going to sleep. Without that, the wait for the threads could hang.
        std::lock_guard lock(mutex);
        closed = true;
        jobs.clear();
    }
    jobAvailable.notify_all();
    threads.wait();
    // The workers have ended, so the map is read without the lock. What remains are frames that
    // were finished but not published, and their temporary files go before the swap is abandoned.
    for (auto& [index, frame] : done)
        if (!frame.temporaryPath.isEmpty())
            ::unlink(QFile::encodeName(frame.temporaryPath).constData());

    ExportResult<QStringList> replaced = QStringList();
    if (!wasCancelled && !failure) {
        // Reached only with the N frames all published in the staging folder. Its value is handed
        // on through options.replacedFrames.
        replaced = swap.commit();
        if (!replaced) {
            qCWarning(lcFrames).noquote()
                << QStringLiteral("Failed to put the frames in place: %1").arg(replaced.error().message);
            failure = mapWriteError(replaced.error());
        }
    }
    if (wasCancelled || failure) {
        // A run that does not finish leaves the folder as it found it: the frames it wrote go
        // with the hidden folder, and folders it created go again.
        swap.abandon();
        // Comes after abandon(), since rmdir removes only empty folders and would fail while the
        // hidden folder is still inside.
        removeCreatedFolders(createdFolders);
    }
    if (wasCancelled) {
        qCInfo(lcFrames).noquote()
            << QStringLiteral("Frame sequence export cancelled after %1 frames").arg(written.size());
        return exportCancelledError();
    }
    if (failure)
        return *failure;
    // The optional outputs are filled only for a completed run; after a cancel or failure the
    // caller's variables keep their old values.
    if (options.replacedFrames)
        *options.replacedFrames = replaced.value();
    // A new RenderResources over the same two caches is enough to ask what could not be read, as
    // the workers shared those caches.
    if (options.unreadableMedia)
        *options.unreadableMedia = RenderResources(images, clips).unreadable();
    report(1.0f);
    qCInfo(lcFrames).noquote()
        << QStringLiteral("Completed frame sequence export: %1 frames").arg(written.size());
    return written;
}

} // namespace tavrello
