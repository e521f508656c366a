// Renders a fixed animated design (20 shapes, 5 texts, 2 pictures) into a movie with the
// export engine, or its frames as raw BGRA for the ffmpeg command line to encode the same
// pictures with the same encoder settings. Prints the elapsed wall time.
//
//   movie_render_tool --out movie.mov [--codec h264|prores] [--profile 0-5] [--encoder ks|aw (default aw)]
//                     [--frames 300] [--size 1920x1080] [--fps 30] [--workers N] [--sws-threads N]
//   movie_render_tool --raw frames.bgra [--frames 300] [--size 1920x1080]
#include "animation/AnimationController.h"
#include "export/CanvasMovieWriter.h"
#include "export/CanvasVideoRenderer.h"
#include "export/RenderResources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

using namespace tavrello;

namespace {

struct Fixture {
    std::vector<CanvasElement> elements;
    TrackSnapshot tracks;
};

QString writePicture(const QString& folder, const QString& name, QColor from, QColor to) {
    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 480);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 12));
    painter.drawEllipse(QPointF(320, 240), 150, 150);
    painter.end();
    const QString path = QDir(folder).filePath(name);
    image.save(path);
    return path;
}

Fixture makeFixture(const QString& folder) {
    Fixture f;
    const auto add = [&](CanvasElement e, int k) {
        const QString id = uuidText(e.id);
        auto position = std::make_shared<KeyframeTrack<QPointF>>(id + QStringLiteral("_position"));
        position->addKeyframe(Keyframe<QPointF>{0.0, e.position, EasingFunction::easeInOut()});
        position->addKeyframe(Keyframe<QPointF>{
            10.0, e.position + QPointF(300 - 37 * (k % 17), 120 - 23 * (k % 11)), EasingFunction::linear()});
        auto rotation = std::make_shared<KeyframeTrack<double>>(id + QStringLiteral("_rotation"));
        rotation->addKeyframe(Keyframe<double>{0.0, 0.0, EasingFunction::linear()});
        rotation->addKeyframe(Keyframe<double>{10.0, 45.0 * (k % 5), EasingFunction::linear()});
        auto opacity = std::make_shared<KeyframeTrack<double>>(id + QStringLiteral("_opacity"));
        opacity->addKeyframe(Keyframe<double>{0.0, 1.0, EasingFunction::linear()});
        opacity->addKeyframe(Keyframe<double>{10.0, 0.4 + 0.1 * (k % 6), EasingFunction::linear()});
        f.tracks.emplace(position->id(), position);
        f.tracks.emplace(rotation->id(), rotation);
        f.tracks.emplace(opacity->id(), opacity);
        f.elements.push_back(std::move(e));
    };
    for (int k = 0; k < 20; ++k) {
        CanvasElement e(k % 2 ? CanvasElement::ElementType::ellipse : CanvasElement::ElementType::rectangle,
                        QPointF(100 + (k % 5) * 380, 120 + (k / 5) * 240), QSizeF(180 + 10 * k, 120),
                        QStringLiteral("shape"));
        e.color = Color::rgba(0.1 + 0.04 * k, 0.8 - 0.03 * k, 0.3 + 0.02 * k);
        add(std::move(e), k);
    }
    for (int k = 0; k < 5; ++k) {
        CanvasElement e(CanvasElement::ElementType::text, QPointF(300 + 300 * k, 150 + 180 * k),
                        QSizeF(500, 80), QStringLiteral("text"));
        e.text = QStringLiteral("Animated headline %1").arg(k + 1);
        e.fontSize = 36 + 6 * k;
        e.textAlignment = TextAlignment(k % 3);
        e.color = Color::rgba(0.05, 0.05, 0.1);
        add(std::move(e), 20 + k);
    }
    const QString pictures[2] = {
        writePicture(folder, QStringLiteral("a.png"), QColor(255, 120, 0), QColor(20, 0, 120)),
        writePicture(folder, QStringLiteral("b.png"), QColor(0, 160, 90), QColor(250, 240, 30))};
    for (int k = 0; k < 2; ++k) {
        CanvasElement e = CanvasElement::image(QUrl::fromLocalFile(pictures[k]), QStringLiteral("picture"),
                                               QPointF(600 + 700 * k, 560), QSizeF(480, 360), 1.0);
        add(std::move(e), 25 + k);
    }
    return f;
}

QString option(const QStringList& args, const QString& name, const QString& fallback = {}) {
    const int i = int(args.indexOf(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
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
    Fixture fixture = makeFixture(assets.path());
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
    writer.setProResEncoder(encoder == QLatin1String("ks")   ? ProResEncoder::ks
                            : encoder == QLatin1String("aw") ? ProResEncoder::aw
                                                             : defaultProResEncoder);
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
