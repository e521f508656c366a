// Renders the benchmark design (20 shapes, 5 texts, 2 pictures), or with --elements the
// heavy design of the render tool's --make-bench-project --elements, into a movie with the
// export engine, or its frames as raw BGRA for the ffmpeg command line to encode the same
// pictures with the same encoder settings. Prints the elapsed wall time.
//
//   movie_render_tool --out movie.mov [--codec h264|prores] [--profile 0-5] [--encoder ks|aw (default: aw, ks
//   for 4444)]
//                     [--frames 300] [--size 1920x1080] [--fps 30] [--workers N] [--sws-threads N]
//                     [--elements N [--texts-every K] [--texts-as-rectangles]]
//   movie_render_tool --raw frames.bgra [--frames 300] [--size 1920x1080] [--elements N …]
#include "BenchProject.h"
#include "animation/AnimationController.h"
#include "export/CanvasMovieWriter.h"
#include "export/CanvasVideoRenderer.h"
#include "export/ElementState.h"
#include "export/RenderResources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

using namespace tavrello;

namespace {

struct Fixture {
    std::vector<CanvasElement> elements;
    TrackSnapshot tracks;
};

QString option(const QStringList& args, const QString& name, const QString& fallback = {}) {
    const int i = int(args.indexOf(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// The benchmark design of the render tool's --make-bench-project (with --elements its heavy
// design), with its pictures in folder.
std::optional<Fixture> makeFixture(const QString& folder, const QStringList& args) {
    AnimationController controller;
    const std::optional<ProjectData> design =
        args.contains(QStringLiteral("--elements"))
            ? bench::makeHeavyBenchDesign(
                  folder,
                  bench::HeavyDesign{
                      option(args, QStringLiteral("--elements")).toInt(), false,
                      option(args, QStringLiteral("--texts-every"), QStringLiteral("25")).toInt(),
                      args.contains(QStringLiteral("--texts-as-rectangles"))},
                  controller)
            : bench::makeBenchDesign(folder, controller);
    if (!design)
        return std::nullopt;
    return Fixture{design->elements, snapshotTracks(controller)};
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int frames = option(args, QStringLiteral("--frames"), QStringLiteral("300")).toInt();
    const QStringList size = option(args, QStringLiteral("--size"), QStringLiteral("1920x1080")).split('x');
    const int width = size.value(0).toInt(), height = size.value(1).toInt();
    const float fps = option(args, QStringLiteral("--fps"), QStringLiteral("30")).toFloat();
    QTemporaryDir assets;
    const std::optional<Fixture> made = makeFixture(assets.path(), args);
    if (!made) {
        std::fprintf(stderr, "cannot write the design's pictures into %s (or bad --elements)\n",
                     qPrintable(assets.path()));
        return 1;
    }
    const Fixture& fixture = *made;
    QElapsedTimer timer;
    timer.start();

    if (const QString raw = option(args, QStringLiteral("--raw")); !raw.isEmpty()) {
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(raw));
            return 1;
        }
        RenderResources resources;
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < frames; ++i) {
            const double t = i / double(fps);
            CanvasVideoRenderer::drawFrame(image, applyKeyframeTracks(fixture.elements, fixture.tracks, t),
                                           Qt::white, 1920, 1080, t, resources);
            file.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        }
        std::printf("raw frames: %d in %.3f s\n", frames, timer.nsecsElapsed() / 1e9);
        return 0;
    }

    const QString out = option(args, QStringLiteral("--out"));
    if (out.isEmpty()) {
        std::fprintf(stderr, "usage: --out movie.mov | --raw frames.bgra (see the source)\n");
        return 2;
    }
    CanvasMovieWriter writer(fixture.tracks);
    writer.canvasElements = fixture.elements;
    writer.setTemporaryDirectory(QFileInfo(out).absolutePath());
    writer.setPipelineOptions(
        MoviePipelineOptions{option(args, QStringLiteral("--workers"), QStringLiteral("0")).toInt(),
                             option(args, QStringLiteral("--sws-threads"), QStringLiteral("0")).toInt(), 0});
    const QString encoder = option(args, QStringLiteral("--encoder"));
    if (encoder == QLatin1String("ks") || encoder == QLatin1String("aw"))
        writer.setProResEncoder(encoder == QLatin1String("ks") ? ProResEncoder::ks : ProResEncoder::aw);
    CanvasMovieWriter::Configuration c;
    c.width = width;
    c.height = height;
    c.frameRate = fps;
    c.duration = frames / double(fps) + 0.25 / double(fps); // exactly `frames` frames
    c.canvasWidth = 1920;
    c.canvasHeight = 1080;
    if (option(args, QStringLiteral("--codec"), QStringLiteral("h264")) == QLatin1String("prores"))
        c.proResProfile = VideoExporter::ProResProfile(
            option(args, QStringLiteral("--profile"), QStringLiteral("3")).toInt());
    const ExportResult<QString> result = writer.renderToVideo(c);
    if (!result.ok()) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(result.error().message));
        return 1;
    }
    QFile::remove(out);
    QFile::rename(result.value(), out);
    std::printf("movie: %d frames in %.3f s -> %s\n", frames, timer.nsecsElapsed() / 1e9, qPrintable(out));
    return 0;
}
