// Cost of one playback tick: 1,000 elements with six animated properties each, every
// track evaluated at a new time and its value pushed into the element, as playback does.
#include "animation/AnimationController.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace tavrello;

namespace {

// Receives the values of one element's six tracks: each setter made in buildScene writes one
// field, so a tick ends in plain memory writes with no drawing.
struct Element {
    QPointF position;
    QSizeF size;
    double rotation = 0;
    Color color;
    double opacity = 1;
    CGFloat fontSize;
};

void buildScene(AnimationController& controller, std::vector<Element>& elements, int count) {
    // The vector gets its full size before any address is taken. Each setter keeps a raw pointer
    // into it, so growing it later could move the elements and leave those pointers dangling.
    elements.assign(count, Element{});
    for (int i = 0; i < count; ++i) {
        // A fresh id per element keeps track names distinct, since the suffixes repeat for each
        // one.
        const QString id = uuidText(QUuid::createUuid());
        Element* e = &elements[i];
        auto position =
            controller.addTrack<QPointF>(id + "_position", [e](const QPointF& v) { e->position = v; });
        auto size = controller.addTrack<QSizeF>(id + "_size", [e](const QSizeF& v) { e->size = v; });
        auto rotation =
            controller.addTrack<double>(id + "_rotation", [e](const double& v) { e->rotation = v; });
        auto color = controller.addTrack<Color>(id + "_color", [e](const Color& v) { e->color = v; });
        auto opacity = controller.addTrack<double>(id + "_opacity", [e](const double& v) { e->opacity = v; });
        auto font =
            controller.addTrack<CGFloat>(id + "_fontSize", [e](const CGFloat& v) { e->fontSize = v; });
        // Keys fall at 0, 1.5, 3 and 4.5 seconds. Even k takes the custom curve and odd k
        // easeInOut, so both kinds of easing are evaluated.
        for (int k = 0; k < 4; ++k) {
            const double t = k * 1.5;
            const auto easing =
                k % 2 ? EasingFunction::easeInOut() : EasingFunction::customCubicBezier(0.42, 0, 0.58, 1);
            position->addKeyframe({t, QPointF(i + k * 10.0, k * 5.0), easing});
            size->addKeyframe({t, QSizeF(100 + k, 50 + k), easing});
            rotation->addKeyframe({t, k * 90.0, easing});
            color->addKeyframe({t, Color::rgba(k / 4.0, 0.5, 1 - k / 4.0, 1), easing});
            opacity->addKeyframe({t, k % 2 ? 0.2 : 1.0, easing});
            font->addKeyframe({t, CGFloat(12 + k), easing});
        }
    }
}

void BM_PlaybackTick(benchmark::State& state) {
    AnimationController controller;
    std::vector<Element> elements;
    buildScene(controller, elements, int(state.range(0)));
    double time = 0;
    for (auto _ : state) {
        // Advances by the real playback step and wraps to 0 on reaching the duration, so long runs
        // keep crossing the keyframed range.
        time += AnimationController::tickInterval;
        if (time >= controller.duration())
            time = 0;
        // The time must be set first, because the update evaluates the tracks at the current time.
        controller.setCurrentTimeValue(time);
        controller.updateAnimatedProperties();
        benchmark::DoNotOptimize(elements.data());
    }
    // Six tracks per element, so 1000 elements should report 6000.
    state.counters["tracks"] = double(controller.trackCount());
}
BENCHMARK(BM_PlaybackTick)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Runs what the BENCHMARK macro registered during static initialisation, before main began.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
