// One full repaint of the editor's canvas surface with 500 elements on a 1920x1080 canvas:
// the grid, the boundary and every element view (shapes, texts, turned elements, one
// selected with its outline), rendered into an image the size of the surface.
//
//   canvas_repaint_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvasController.h"

#include <QApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace tavrello;

namespace {

ProjectData design(int count) {
    ProjectData data;
    data.canvasWidth = 1920;
    data.canvasHeight = 1080;
    QRandomGenerator random(42);
    for (int i = 0; i < count; ++i) {
        const auto type = i % 5 == 4 ? CanvasElement::ElementType::text
                                     : (i % 2 ? CanvasElement::ElementType::ellipse
                                              : CanvasElement::ElementType::rectangle);
        CanvasElement e(type, QPointF(random.bounded(1920), random.bounded(1080)),
                        QSizeF(20 + random.bounded(200), 20 + random.bounded(120)), QString("E%1").arg(i));
        e.color = Color::rgba(random.generateDouble(), random.generateDouble(), random.generateDouble(), 1.0);
        e.rotation = i % 3 == 0 ? random.bounded(360) : 0;
        e.opacity = 0.5 + random.generateDouble() / 2;
        e.text = QString("Text %1").arg(i);
        e.fontSize = 12 + random.bounded(24);
        data.elements.push_back(e);
    }
    return data;
}

void BM_FullCanvasRepaint500(benchmark::State& state) {
    AppStateManager appState;
    DesignCanvasController controller(appState);
    controller.applyProjectData(design(500));
    controller.selectElement(controller.canvasElements()[250].id);
    CanvasSurface surface(controller);
    surface.resize(surface.sizeHint());
    surface.show();
    QImage image(surface.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        surface.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["elements"] = 500;
    state.counters["width"] = surface.width();
    state.counters["height"] = surface.height();
}
BENCHMARK(BM_FullCanvasRepaint500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QLoggingCategory::setFilterRules("com.app.Tavrello.*=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
