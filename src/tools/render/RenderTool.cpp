// tavrello-render: drives the export engine from the command line. Loads a project file and
// writes its animation as an image sequence or a movie (as long as the project unless --frames
// or --duration say otherwise), printing the elapsed time, and progress when standard error is a
// terminal; also writes the benchmark design and the raw frames the benchmarks compare encoders
// on.
//
//   tavrello-render PROJECT.quennet --out FOLDER [--format png|jpeg] [--quality 0.9]
//   tavrello-render PROJECT.quennet --out FILE.mov --format h264|prores-hq|… (a movie, with the
//                   project's audio layers mixed in)
//                   [--size WxH] [--fps 30] [--frames N | --duration S] [--base frame]
//                   [--workers N] [--overwrite] [--quiet]
//   tavrello-render PROJECT.quennet --raw FILE [--fps 30] [--frames N | --duration S]
//       writes the same frames as raw BGRA (for comparisons with other encoders)
//   tavrello-render --make-bench-project FOLDER [--elements N [--still] [--texts-every K]
//                   [--texts-as-rectangles]]
//       writes the benchmark design (1920x1080, 20 shapes, 5 texts, 2 pictures), or with
//       --elements a heavy design of N elements (one in K a text, 25 by default; with
//       --texts-as-rectangles rectangles in their places), all animated unless --still
//
// The project is read exactly as the editor reads it (regular files only, at most
// DocumentManager::maxProjectFileSize, a positive canvas size and duration), and the numbers
// the export dialog refuses are refused here too: a run never reserves memory for more frames
// than an export can have. Its messages quote at most the start of a bad value.
#include "BenchProject.h"
#include "animation/AnimationController.h"
#include "document/DocumentManager.h"
#include "document/NumberText.h"
#include "document/ProjectData.h"
#include "document/TrackRebuild.h"
#include "export/CanvasImageRenderer.h"
#include "export/ExportCoordinator.h"
// For the export dialog's limits only (compile-time constants): the tool accepts what the
// dialog accepts and links no widgets.
#include "export_ui/ExportSettings.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

using namespace tavrello;

namespace {

void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// A progress line, shown only where someone watches: on a terminal. It is a line of its own:
// what the renderer has put into standard output so far goes first, then the line in one write,
// so that it never lands inside another line. Reports come from the drawing threads.
class ProgressLine {
public:
    explicit ProgressLine(bool wanted) : shown_(wanted && isatty(STDERR_FILENO) == 1) {}

    void report(float progress) {
        if (!shown_)
            return;
        const int percent = int(progress * 100);
        const std::lock_guard lock(mutex_);
        if (percent == lastPercent_)
            return;
        lastPercent_ = percent;
        std::fflush(stdout);
        const QByteArray line = "progress " + QByteArray::number(percent) + "%\n";
        for (qsizetype done = 0; done < line.size();) {
            const ssize_t written =
                ::write(STDERR_FILENO, line.constData() + done, size_t(line.size() - done));
            if (written <= 0)
                return;
            done += written;
        }
    }

private:
    const bool shown_;
    std::mutex mutex_;
    int lastPercent_ = -1;
};

int fail(const QString& message) {
    print(stderr, QStringLiteral("tavrello-render: ") + message);
    return 1;
}

// A movie format of the --format option: H.264, or ProRes of a profile.
struct MovieFormat {
    std::optional<VideoExporter::ProResProfile> proResProfile;
};

std::optional<MovieFormat> movieFormatFromName(const QString& name) {
    using Profile = VideoExporter::ProResProfile;
    if (name == QLatin1String("h264"))
        return MovieFormat{};
    const std::pair<const char*, Profile> profiles[] = {{"prores-proxy", Profile::proRes422Proxy},
                                                        {"prores-lt", Profile::proRes422LT},
                                                        {"prores", Profile::proRes422},
                                                        {"prores-hq", Profile::proRes422HQ},
                                                        {"prores-4444", Profile::proRes4444},
                                                        {"prores-4444xq", Profile::proRes4444XQ}};
    for (const auto& [text, profile] : profiles)
        if (name == QLatin1String(text))
            return MovieFormat{profile};
    return std::nullopt;
}

std::optional<QSize> parseSize(const QString& text) {
    const QStringList parts = text.toLower().split('x');
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0 || w > ExportSettings::maxSide || h > ExportSettings::maxSide)
        return std::nullopt;
    return QSize(w, h);
}

// Whether --quiet is among the arguments, known before the application object exists so that
// what Qt says while it starts is held back too. Checked again once the options are parsed.
bool quietAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quiet") == 0)
            return true;
    return false;
}

// Quiet runs keep errors only: the engine's, Qt's and FFmpeg's (the encoders' statistics)
// debug, info and warning lines go. What the tool itself has to say about the run's problems
// it prints, not logs.
void holdBackLogLines(bool quiet) {
    QLoggingCategory::setFilterRules(quiet ? QStringLiteral("*.debug=false\n*.info=false\n*.warning=false")
                                           : QString());
    av_log_set_level(quiet ? AV_LOG_ERROR : AV_LOG_INFO);
}

// The export dialog's frame limit, as the tool says it.
QString frameLimitText() {
    return QStringLiteral("an export has at most %1 frames, one hour at 60 fps")
        .arg(ExportSettings::maxFrameCount);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    holdBackLogLines(quietAsked(argc, argv));
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Renders a Tavrello project with the export engine.");
    parser.addHelpOption();
    parser.addPositionalArgument("project", "The .quennet project file.");
    const QCommandLineOption out("out", "Folder of the image sequence, or the movie file.", "path");
    const QCommandLineOption format(
        "format",
        "png or jpeg (default png); h264, prores-proxy, prores-lt, prores, prores-hq, prores-4444 or "
        "prores-4444xq for a movie.",
        "format", "png");
    const QCommandLineOption quality("quality", "JPEG quality 0-1 (default 0.9).", "quality");
    const QCommandLineOption size(
        "size", "Output size WxH, for movies (image sequences are drawn at the canvas size).", "size");
    const QCommandLineOption fps("fps", "Frames per second (default 30).", "fps", "30");
    const QCommandLineOption frames(
        "frames", "Number of frames (default: the project's duration at the rate).", "count");
    const QCommandLineOption duration("duration", "Length in seconds.", "seconds");
    const QCommandLineOption base("base", "File-name stem of the frames (default frame), a name without '/'.",
                                  "name", "frame");
    const QCommandLineOption workers("workers", "Drawing threads (default: one per core).", "count", "0");
    const QCommandLineOption overwrite(
        "overwrite", "Write into a folder that exists already: the frames of an earlier export there (the "
                     "same --base and format) give way to this run's; other files are kept.");
    const QCommandLineOption quiet(
        "quiet",
        "Print only errors and what was left out (unreadable media): no progress, no summary, no log lines.");
    const QCommandLineOption raw("raw", "Write the frames as raw BGRA into this file instead.", "file");
    const QCommandLineOption makeBench("make-bench-project", "Write the benchmark design into a folder.",
                                       "folder");
    const QCommandLineOption elements(
        "elements", "With --make-bench-project: a heavy design of this many elements.", "count");
    const QCommandLineOption still("still", "With --elements: no element is animated.");
    const QCommandLineOption textsEvery(
        "texts-every", "With --elements: one element in this many is a text (default 25).", "count");
    const QCommandLineOption textsAsRectangles(
        "texts-as-rectangles",
        "With --elements: rectangles where the texts would be (the same design without text).");
    parser.addOptions({out, format, quality, size, fps, frames, duration, base, workers, overwrite, quiet,
                       raw, makeBench, elements, still, textsEvery, textsAsRectangles});
    parser.process(app);
    const bool verbose = !parser.isSet(quiet);
    holdBackLogLines(!verbose);

    if (parser.isSet(makeBench)) {
        bool countOk = true;
        const int count = parser.isSet(elements) ? parser.value(elements).toInt(&countOk) : 0;
        if (!countOk || (parser.isSet(elements) && count < 1))
            return fail("bad --elements " + parser.value(elements) + " (a whole number from 1)");
        bool everyOk = true;
        const int every = parser.isSet(textsEvery) ? parser.value(textsEvery).toInt(&everyOk) : 25;
        if (!everyOk || every < 1)
            return fail("bad --texts-every " + parser.value(textsEvery) + " (a whole number from 1)");
        const QString path =
            parser.isSet(elements)
                ? bench::writeHeavyBenchProject(
                      parser.value(makeBench),
                      bench::HeavyDesign{count, parser.isSet(still), every, parser.isSet(textsAsRectangles)})
                : bench::writeBenchProject(parser.value(makeBench));
        if (path.isEmpty())
            return fail("cannot write the benchmark design into " + parser.value(makeBench));
        print(stdout, path);
        return 0;
    }
    if (parser.positionalArguments().size() != 1)
        return fail("give one project file (see --help)");
    if (!parser.isSet(out) && !parser.isSet(raw))
        return fail("give --out FOLDER or --raw FILE");

    // The numbers, before any file is touched. Frames go into --out only: a stem that names
    // another folder ("../x", "/tmp/x", "a/x") would put them elsewhere, and one that begins
    // with a dot ("..", ".x") would hide them there.
    const QString baseName = parser.value(base);
    if (baseName.isEmpty() || baseName.contains('/') || baseName.startsWith('.'))
        return fail("bad --base " + baseName +
                    " (a file name without '/' that does not begin with '.': the frames stay in --out, "
                    "where they can be seen)");
    bool fpsOk = false;
    const double frameRate = parser.value(fps).toDouble(&fpsOk);
    if (!fpsOk || !std::isfinite(frameRate) || frameRate <= 0 || frameRate > ExportSettings::maxFrameRate)
        return fail(QStringLiteral("bad --fps %1 (a number greater than 0, at most %2)")
                        .arg(parser.value(fps))
                        .arg(ExportSettings::maxFrameRate));
    std::optional<std::int64_t> frameCount;
    if (parser.isSet(frames)) {
        bool ok = false;
        frameCount = parser.value(frames).toLongLong(&ok);
        if (!ok || *frameCount < 1)
            return fail("bad --frames " + parser.value(frames) + " (a whole number from 1)");
        if (*frameCount > ExportSettings::maxFrameCount)
            return fail("bad --frames " + parser.value(frames) + " (" + frameLimitText() + ")");
    }
    std::optional<double> seconds;
    if (parser.isSet(duration)) {
        bool ok = false;
        seconds = parser.value(duration).toDouble(&ok);
        if (!ok || !std::isfinite(*seconds) || *seconds <= 0)
            return fail("bad --duration " + parser.value(duration) + " (a number of seconds greater than 0)");
    }

    // Read as the editor reads it: a FIFO, a device or a file over the size limit is refused
    // before it is opened, and so is a canvas or timeline without a positive length.
    const QString projectPath = parser.positionalArguments().front();
    DocumentManager::ReadResult read =
        DocumentManager::readProjectFile(QUrl::fromLocalFile(QFileInfo(projectPath).absoluteFilePath()));
    if (!read.contents)
        return fail(projectPath + QStringLiteral(": ") + read.error->message);
    ProjectData& project = read.contents->data;
    AnimationController controller;
    // What the file holds but no element can show is said, not fatal: the editor opens it too.
    for (const QString& warning : rebuildTracks(controller, project.tracks, project.elements).warnings)
        print(stderr, warning);
    controller.setDuration(project.duration);
    const QSizeF canvas(project.canvasWidth, project.canvasHeight);
    ExportCoordinator coordinator(QString(), &controller, project.elements, canvas, project.audioLayers);
    coordinator.setWorkerCount(parser.value(workers).toInt());

    ExportCoordinator::ExportConfiguration config;
    const std::optional<ImageFormat> imageFormat = imageFormatFromRaw(parser.value(format));
    const std::optional<MovieFormat> movieFormat = movieFormatFromName(parser.value(format));
    if (!imageFormat && !movieFormat)
        return fail(
            "unknown format " + parser.value(format) +
            " (png, jpeg, h264, prores-proxy, prores-lt, prores, prores-hq, prores-4444, prores-4444xq)");
    if (movieFormat) {
        config.format = ExportFormat::video();
        config.proResProfile = movieFormat->proResProfile;
        config.includeAudio = true;
    } else {
        config.format = ExportFormat::imageSequence(*imageFormat);
    }
    const QSize outputSize = parser.isSet(size) ? parseSize(parser.value(size)).value_or(QSize())
                                                : QSize(int(canvas.width()), int(canvas.height()));
    if (!outputSize.isValid())
        return fail(QStringLiteral("bad --size %1 (WxH, each side from 1 to %2 pixels)")
                        .arg(parser.value(size))
                        .arg(ExportSettings::maxSide));
    config.width = outputSize.width();
    config.height = outputSize.height();
    config.frameRate = float(frameRate);
    config.numberOfFrames = frameCount;
    // Without --frames a run lasts --duration, else the project's duration, as the editor's
    // export does, for movies and image sequences alike.
    config.duration = frameCount ? seconds : seconds.value_or(project.duration);
    if (parser.isSet(quality))
        config.imageQuality = parser.value(quality).toDouble();
    config.baseFilename = baseName;
    config.outputURL = QUrl::fromLocalFile(QFileInfo(parser.value(out)).absoluteFilePath());
    // Without --frames, the frames this run draws as the export counts them: --duration, else
    // the project's duration, at the rate.
    if (!frameCount) {
        const std::optional<std::int64_t> count = config.effectiveFrameCount();
        const QString what =
            QStringLiteral("%1 at %2 fps")
                .arg(seconds ? "--duration " + parser.value(duration)
                             : "the project's duration of " + numberQString(project.duration) + " s",
                     parser.value(fps));
        if (count && *count < 1)
            return fail(what + " gives no frame");
        if (!count || *count > ExportSettings::maxFrameCount)
            return fail(what + " gives more frames than an export can have (" + frameLimitText() + ")");
    }

    if (parser.isSet(raw)) {
        // The frames the sequence would have, as raw BGRA: the input for another encoder.
        if (auto error = FrameExporter::validateFrameRate(config.frameRate))
            return fail(error->message);
        std::optional<MediaTime> end;
        if (auto count = config.effectiveFrameCount(); count && *count >= 1)
            end = MediaTime{(*count - 1) * FrameExporter::frameStep(config.frameRate).value, 600};
        QFile rawFile(parser.value(raw));
        if (!rawFile.open(QIODevice::WriteOnly))
            return fail("cannot write " + parser.value(raw));
        const auto elementsAt = coordinator.getElements();
        RenderResources resources;
        QImage image(int(canvas.width()), int(canvas.height()), QImage::Format_ARGB32_Premultiplied);
        const auto times = FrameExporter::frameTimes(MediaTime{0, 600}, end, config.frameRate);
        for (const MediaTime& t : times) {
            QStringList ignored;
            CanvasImageRenderer::renderInto(image, elementsAt(t), Qt::white, canvas, 1.0, t.seconds(),
                                            resources, &ignored);
            rawFile.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        }
        if (verbose)
            print(stdout, QStringLiteral("%1 frames of %2x%3 BGRA in %4")
                              .arg(times.size())
                              .arg(image.width())
                              .arg(image.height())
                              .arg(parser.value(raw)));
        return 0;
    }

    // No one is there to answer a question: a folder that exists is written into only when
    // --overwrite says so, and said to be there otherwise.
    if (imageFormat && !parser.isSet(overwrite) && QFileInfo(config.outputURL.toLocalFile()).isDir())
        return fail("the folder " + config.outputURL.toLocalFile() +
                    " exists already: pass --overwrite to write the frames into it (the frames of an "
                    "earlier export there give way to this run's; other files are kept)");
    coordinator.setOverwriteConfirmation(
        [&](const ExportCoordinator::OverwriteQuestion&) { return parser.isSet(overwrite); });
    if (!verbose &&
        !std::freopen("/dev/null", "w", stdout)) // the renderer's per-element lines are not wanted
        return fail("cannot silence standard output");
    ProgressLine progressLine(verbose);
    QElapsedTimer timer;
    timer.start();
    const auto result =
        coordinator.exportMedia(config, [&](float progress) { progressLine.report(progress); });
    const double elapsed = timer.nsecsElapsed() / 1e9;
    if (!result)
        return fail(QStringLiteral("export failed (%1 %2): %3")
                        .arg(result.error().domain)
                        .arg(result.error().code)
                        .arg(result.error().message));
    // The export goes on without media it cannot read; the tool says which.
    for (const QString& path : coordinator.unreadableMedia())
        print(stderr,
              QStringLiteral("unreadable media (picture or sound left out, video shown as a grey box): %1")
                  .arg(path));
    if (!verbose)
        return 0;
    if (movieFormat) {
        print(stderr,
              QStringLiteral("wrote %1 in %2 s").arg(result.value().toLocalFile()).arg(elapsed, 0, 'f', 3));
        return 0;
    }
    // The frames this run wrote, and the older ones of the same name pattern that are gone.
    const long long count = config.effectiveFrameCount().value_or(0);
    const QStringList& replaced = coordinator.replacedFrames();
    print(stderr, QStringLiteral("wrote %1 frames to %2 in %3 s%4")
                      .arg(count)
                      .arg(result.value().toLocalFile())
                      .arg(elapsed, 0, 'f', 3)
                      .arg(replaced.isEmpty() ? QString()
                                              : QStringLiteral(", in place of the %1 frames of an earlier "
                                                               "export (%2 to %3)")
                                                    .arg(replaced.size())
                                                    .arg(replaced.first(), replaced.last())));
    return 0;
}
