// Memory of an export of large photos: a 640x360 design holding a 48-megapixel JPEG and a
// 12000 x 12000 PNG (both made here, in a temporary folder), exported as a PNG sequence of 5
// and of 90 frames (and, through the editor, a 90-frame H.264 movie, whose encoder takes more
// than the pictures)
//   - through the editor's export path: the editor opens the design and shows it (its canvas
//     reads the pictures at the size it shows them), then the export runs as the export
//     dialog runs it (the dialog's export engine, with the editor's elements, animation and
//     canvas size, on a worker thread); the figure is the process's peak resident memory
//     during the export against its resident memory before it;
//   - through the render tool (the first argument, else the build's tavrello-render): the
//     peak resident memory of the whole run, against the editor's before.
// An export should peak within about 1.5 times the editor's memory before it.
//
//   export_memory_bench [path/to/tavrello-render]
#include "EditorFixture.h"
#include "export_ui/ExportProgressView.h"
#include "support/LargePictures.h"

// The application the editor's benchmarks run in.
#include "../canvas/WidgetBench.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <unistd.h>

using namespace tavrello;

namespace {

// A line of /proc/self/status in megabytes (VmRSS: now, VmHWM: the peak since the last reset).
double statusMegabytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// The peak resident memory counts from now on.
bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The design: the photo drawn 320x240 and the poster 300x300 on a 640x360 canvas, 3 s long.
QString writeDesign(const QString& folder, test::LargePictures& pictures) {
    ProjectData data;
    data.canvasWidth = 640;
    data.canvasHeight = 360;
    data.duration = 3.0;
    CanvasElement photo(CanvasElement::ElementType::image, {170, 180}, {320, 240}, QStringLiteral("Photo"));
    photo.assetURL = QUrl::fromLocalFile(pictures.photo());
    CanvasElement poster(CanvasElement::ElementType::image, {480, 180}, {300, 300}, QStringLiteral("Poster"));
    poster.assetURL = QUrl::fromLocalFile(pictures.poster());
    data.elements = {photo, poster};
    const QString path = QDir(folder).filePath(QStringLiteral("Large Photos.quennet"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data.encode(ProjectData::Format::pretty)) < 0)
        return {};
    return path;
}

// Everything the editor queued (its canvas's picture reads on the thread pool, their
// delivery, the repaints) is done.
void settle() {
    for (int round = 0; round < 3; ++round) {
        QThreadPool::globalInstance()->waitForDone(60000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The export as the export dialog runs it, on a worker thread, into a folder (a PNG sequence)
// or a movie file (H.264); true when it wrote what it was asked for.
bool exportAsTheDialogDoes(DesignCanvasController& c, const QString& destination, int frames, bool movie) {
    ExportProgressView::Inputs inputs;
    ExportCoordinator::ExportConfiguration& configuration = inputs.configuration;
    configuration.format = movie ? ExportFormat::video() : ExportFormat::imageSequence(ImageFormat::png);
    configuration.width = 640;
    configuration.height = 360;
    configuration.frameRate = 30;
    configuration.numberOfFrames = frames;
    configuration.outputURL = QUrl::fromLocalFile(destination);
    inputs.animationController = &c.animationController();
    inputs.canvasElements = c.canvasElements();
    inputs.canvasSize = QSizeF(c.canvasWidth(), c.canvasHeight());
    inputs.audioLayers = c.audioLayers();
    const std::shared_ptr<ExportEngine> engine = ExportProgressView::coordinatorEngine()(inputs);
    std::atomic<bool> cancel{false};
    auto run = QtConcurrent::run([&] { return engine->run(configuration, {}, &cancel); });
    const ExportResult<QUrl> result = run.result();
    if (!result) {
        std::fprintf(stderr, "the editor's export failed: %s\n", qPrintable(result.error().message));
        return false;
    }
    return movie ? QFileInfo(destination).size() > 0
                 : QDir(destination).entryList(QDir::Files).size() == frames;
}

// The render tool's peak resident memory in megabytes over a run; 0 when it failed. GNU time
// measures it: a child of this process would count this process's memory, which it starts
// as a copy of, in its own peak.
double renderToolPeak(const QString& tool, const QString& project, const QString& folder, int frames) {
    const QString report = folder + QStringLiteral(".peak");
    QProcess run;
    run.setStandardOutputFile(QProcess::nullDevice());
    run.setStandardErrorFile(QProcess::nullDevice());
    run.start(QStringLiteral("/usr/bin/time"),
              {QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), report, tool, project,
               QStringLiteral("--out"), folder, QStringLiteral("--frames"), QString::number(frames),
               QStringLiteral("--quiet")});
    if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return 0;
    QFile peak(report);
    if (!peak.open(QIODevice::ReadOnly))
        return 0;
    return peak.readAll().trimmed().toDouble() / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    // The figures go to standard output; what the export prints of every frame it draws does not.
    std::FILE* figures = fdopen(dup(STDOUT_FILENO), "w");
    if (!figures || !std::freopen("/dev/null", "w", stdout))
        return 1;
    WidgetBenchApplication application(argc, argv);
    const QString tool = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TAVRELLO_RENDER_TOOL);

    test::EditorSurroundings around;
    QDir().mkpath(around.home.documents());
    test::LargePictures& pictures = test::LargePictures::shared();
    const QString project = writeDesign(around.home.documents(), pictures);
    if (project.isEmpty() || !QFileInfo::exists(pictures.photo()) || !QFileInfo::exists(pictures.poster())) {
        std::fprintf(stderr, "the design could not be written\n");
        return 1;
    }
    std::fprintf(figures, "design: 640x360, a %dx%d JPEG (%.1f MB) and a %dx%d PNG (%.1f MB)\n",
                 test::LargePictures::photoSize.width(), test::LargePictures::photoSize.height(),
                 double(QFileInfo(pictures.photo()).size()) / 1e6, test::LargePictures::posterSide,
                 test::LargePictures::posterSide, double(QFileInfo(pictures.poster()).size()) / 1e6);

    // The editor, as the application shows it, with the design open.
    auto editor = std::make_unique<DesignCanvas>(around.appState, around.scheduler, around.dialogs);
    editor->resize(1600, 1200);
    editor->show();
    settle();
    DesignCanvasController& c = editor->controller();
    c.openProject(project);
    settle();
    if (c.canvasElements().size() != 2) {
        std::fprintf(stderr, "the editor did not open the design\n");
        return 1;
    }
    editor->repaint();
    settle();

    QTemporaryDir out;
    int failures = 0;
    const double editorBefore = statusMegabytes("VmRSS:");
    std::fprintf(figures, "editor, design open: %.0f MB resident\n", editorBefore);
    const struct {
        int frames;
        bool movie;
    } exports[] = {{5, false}, {90, false}, {90, true}};
    for (const auto& run : exports) {
        const double before = statusMegabytes("VmRSS:");
        if (!resetPeak()) {
            std::fprintf(stderr, "the peak memory cannot be reset here\n");
            return 1;
        }
        const QString name = QStringLiteral("editor-%1%2").arg(run.frames).arg(run.movie ? ".mov" : "");
        const bool written = exportAsTheDialogDoes(c, out.filePath(name), run.frames, run.movie);
        const double peak = statusMegabytes("VmHWM:");
        failures += !written;
        std::fprintf(figures, "editor's export, %2d %s frames: peak %.0f MB, before %.0f MB: %.2f x%s\n",
                     run.frames, run.movie ? "H.264" : "PNG", peak, before, peak / before,
                     written ? "" : " (FAILED)");
    }
    for (const int frames : {5, 90}) {
        const double peak =
            renderToolPeak(tool, project, out.filePath(QStringLiteral("tool-%1").arg(frames)), frames);
        failures += peak == 0;
        std::fprintf(figures, "render tool, %2d PNG frames: peak %.0f MB: %.2f x the editor's before%s\n",
                     frames, peak, peak / editorBefore, peak == 0 ? " (FAILED)" : "");
    }
    std::fflush(figures);
    editor.reset();
    return failures == 0 ? 0 : 1;
}
