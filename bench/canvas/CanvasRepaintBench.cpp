// The editor's canvas surface with 500 elements on a 1920x1080 canvas (shapes, texts, turned
// elements, one selected with its outline), measured side by side in one run:
//   BM_Canvas500: four figures per iteration, each a median over the iterations —
//     full_ms   one full repaint of the surface (grid, boundary, every element view);
//     plain_ms  the same 500 elements drawn by one plain QPainter into an image of the same
//               size through the shared element painting function (the limit for this stack);
//     plain_pool_ms  the same plain drawing on one thread of Qt's pool (no fill handed off);
//     drag_ms   one element dragged by 10 points: the move handed to the surface plus the
//               repaint of the region the surface marked damaged, in a run of 15 such steps
//               one after another (a drag), after the full repaints;
//   and the counters ratio_to_plain (full ÷ plain), ratio_to_plain_pool (full ÷ plain_pool)
//   and drag_to_full (drag ÷ full).
//   BM_Playback500: 500 elements with position, rotation and opacity tracks; one clock tick,
//     the elements following their tracks and one repaint of the surface per frame.
//
//   canvas_repaint_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvasController.h"
#include "export/ElementPainter.h"
#include "export/PaintingThreads.h"

#include "WidgetBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

using namespace tavrello;

namespace {

constexpr int elementCount = 500;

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

// The same design with every element moving, turning and fading over the duration.
ProjectData animatedDesign(int count) {
    ProjectData data = design(count);
    data.duration = 5.0;
    auto point = [](QPointF p) { return QString("{%1,%2}").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1); };
    for (const CanvasElement& e : data.elements) {
        const QString id = uuidText(e.id);
        data.tracks.push_back(TrackData{
            id + "_position",
            "CGPoint",
            {{0.0, point(e.position), "linear"}, {5.0, point(e.position + QPointF(120, -60)), "easeInOut"}}});
        data.tracks.push_back(TrackData{id + "_rotation",
                                        "Double",
                                        {{0.0, QString::number(e.rotation, 'f', 1), "linear"},
                                         {5.0, QString::number(e.rotation + 180, 'f', 1), "linear"}}});
        data.tracks.push_back(
            TrackData{id + "_opacity",
                      "Double",
                      {{0.0, QString::number(e.opacity, 'f', 3), "linear"}, {5.0, "0.2", "easeIn"}}});
    }
    return data;
}

// Takes the surface's paint events for itself: the region the surface asked to repaint is
// collected, and the benchmark renders that region where it can time it.
class DamageCollector : public QObject {
public:
    QRegion damage;
    int paints = 0;
    // Only while armed: the benchmark's own render() sends paint events too.
    bool armed = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!armed || event->type() != QEvent::Paint)
            return false;
        damage += static_cast<QPaintEvent*>(event)->region();
        ++paints;
        return true;
    }
};

// Lets the event loop run until the surface has asked for a repaint (bounded, never a fixed sleep).
bool waitForPaint(DamageCollector& collector) {
    QElapsedTimer deadline;
    deadline.start();
    collector.armed = true;
    while (collector.paints == 0 && deadline.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    collector.armed = false;
    return collector.paints > 0;
}

struct Bench {
    AppStateManager appState;
    DesignCanvasController controller{appState};
    std::unique_ptr<CanvasSurface> surface;
    DamageCollector collector;
    QImage image;

    explicit Bench(const ProjectData& data) {
        controller.applyProjectData(data);
        controller.selectElement(controller.canvasElements()[250].id);
        surface = std::make_unique<CanvasSurface>(controller);
        surface->resize(surface->sizeHint());
        surface->show();
        QCoreApplication::processEvents();
        surface->installEventFilter(&collector);
        image = QImage(surface->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void render(const QRegion& region = {}) {
        QPainter painter(&image);
        surface->render(&painter, QPoint(), region);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
};

void BM_Canvas500(benchmark::State& state) {
    Bench bench(design(elementCount));
    const std::vector<CanvasElement> elements = bench.controller.canvasElements();
    const CanvasTransform transform = bench.surface->canvasTransform();
    QImage plain(bench.image.size(), QImage::Format_ARGB32_Premultiplied);
    const QUuid dragged = elements[100].id;
    const QPointF start = elements[100].position;
    bench.controller.moveElement(dragged, start, start);
    QCoreApplication::processEvents();

    std::vector<double> full, plainTimes, plainPoolTimes, drag;
    double damagedPixels = 0;
    int step = 0;
    for (auto _ : state) {
        // One element moved (untimed) so that the surface has a changed design to draw in full.
        bench.controller.moveElement(dragged, start + QPointF(++step % 2 ? 10 : 0, 0), start);
        QCoreApplication::processEvents();
        auto t = std::chrono::steady_clock::now();
        bench.image.fill(Qt::transparent);
        bench.render();
        full.push_back(msSince(t));

        // One plain painter: on this thread, then on one thread of Qt's pool, where no fill
        // is handed off.
        auto drawPlain = [&](std::vector<double>& times, bool onPool) {
            const auto begin = std::chrono::steady_clock::now();
            plain.fill(Qt::transparent);
            auto draw = [&](int) {
                QPainter painter(&plain);
                painter.setTransform(transform.transform());
                for (const CanvasElement& e : elements)
                    paintCanvasElement(painter, e);
            };
            if (onPool)
                runOnPaintingThreads(1, draw);
            else
                draw(0);
            benchmark::DoNotOptimize(plain.constBits());
            times.push_back(msSince(begin));
        };
        drawPlain(plainTimes, false);
        drawPlain(plainPoolTimes, true);

        state.SetIterationTime(full.back() / 1000.0);
    }
    // A drag is a run of small moves and repaints one after another, as a pointer moving on
    // makes them (measured apart from the full drawings above, whose 8 MB images would
    // otherwise leave every drag step a cold cache that no real drag has).
    for (int i = 0; i < 15; ++i) {
        // Dragged 10 points to the right, then back, as a pointer moving on would.
        const QPointF location = start + QPointF(++step % 2 ? 10 : 0, 0);
        bench.collector.damage = {};
        bench.collector.paints = 0;
        auto t = std::chrono::steady_clock::now();
        bench.controller.moveElement(dragged, location, start);
        const double moveMs = msSince(t);
        if (!waitForPaint(bench.collector)) {
            state.SkipWithError("the surface never asked for a repaint after the drag");
            break;
        }
        const QRegion damage = bench.collector.damage;
        t = std::chrono::steady_clock::now();
        bench.render(damage);
        drag.push_back(moveMs + msSince(t));
        const QRect bounds = damage.boundingRect();
        damagedPixels = double(bounds.width()) * bounds.height();
    }
    bench.controller.endElementDrag();
    const double fullMs = median(full), plainMs = median(plainTimes), dragMs = median(drag);
    state.counters["full_ms"] = fullMs;
    state.counters["plain_ms"] = plainMs;
    state.counters["drag_ms"] = dragMs;
    state.counters["ratio_to_plain"] = plainMs > 0 ? fullMs / plainMs : 0;
    const double plainPoolMs = median(plainPoolTimes);
    state.counters["plain_pool_ms"] = plainPoolMs;
    state.counters["ratio_to_plain_pool"] = plainPoolMs > 0 ? fullMs / plainPoolMs : 0;
    state.counters["drag_to_full"] = fullMs > 0 ? dragMs / fullMs : 0;
    state.counters["drag_damage_px"] = damagedPixels;
    state.counters["elements"] = elementCount;
}
BENCHMARK(BM_Canvas500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_Playback500(benchmark::State& state) {
    Bench bench(animatedDesign(elementCount));
    AnimationController& clock = bench.controller.animationController();
    bool changed = false;
    QObject::connect(&bench.controller, &DesignCanvasController::elementsChanged, [&] { changed = true; });
    double time = 0;
    std::vector<double> frames;
    // Playing, as the clock's own timer would run it; the ticks come from this loop instead.
    clock.setPlayingValue(true);
    for (auto _ : state) {
        time += AnimationController::tickInterval;
        if (time >= clock.duration())
            time = 0;
        changed = false;
        bench.collector.paints = 0;
        const auto t = std::chrono::steady_clock::now();
        clock.setCurrentTimeValue(time);
        clock.updateAnimatedProperties();
        // The elements reach the views once per event-loop turn.
        while (!changed)
            QCoreApplication::processEvents();
        bench.image.fill(Qt::transparent);
        bench.render();
        frames.push_back(msSince(t));
        state.SetIterationTime(frames.back() / 1000.0);
    }
    clock.setPlayingValue(false);
    state.counters["frame_ms"] = median(frames);
    state.counters["tracks"] = double(clock.trackCount());
}
BENCHMARK(BM_Playback500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
