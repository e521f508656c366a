// Project-file load and save against plain JSON parse and dump of the same bytes.
//   build/bench/document/document_file_bench --benchmark_min_time=2
// The ratios to report: Load / PlainParse and Save / PlainDump.
#include "animation/AnimationController.h"
#include "document/DocumentManager.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace tavrello;

namespace {

// Used as the loop bound in Design, so the size of the saved file and the work in each benchmark
// grow with it; the totals given for Design assume 1,000.
constexpr int elementCount = 1000;

// 1,000 elements, each with a position track of three keyframes, an opacity track of two
// and a colour track of one: 6,000 keyframes in 3,000 tracks.
struct Design {
    AnimationController controller;
    std::vector<CanvasElement> elements;

    Design() {
        controller.setDuration(10.0);
        // Values vary with i so that the elements differ. Indices 0, 3, 6 up to 999 become texts,
        // 334 of them, and the other 666 rectangles; opacity cycles through 0.25, 0.5, 0.75 and
        // 1.0, so element 5 gets 0.5.
        for (int i = 0; i < elementCount; ++i) {
            CanvasElement e(i % 3 == 0 ? CanvasElement::ElementType::text
                                       : CanvasElement::ElementType::rectangle,
                            QPointF(13.25 * i, 7.5 * i + 0.1), QSizeF(120 + i % 17, 80.5),
                            QStringLiteral("Element %1").arg(i));
            e.rotation = (i % 360) * 0.5;
            e.opacity = 0.25 + (i % 4) * 0.25;
            e.color = Color{(i % 255) / 255.0, 0.5, 0.9, 1.0};
            e.text = QStringLiteral("Caption number %1").arg(i);
            elements.push_back(e);
            // Track ids are the element's id plus a suffix, which keeps the three tracks of each
            // element apart from those of the other elements. The callbacks are empty because
            // nothing here plays the animation; only the keyframes matter.
            const QString id = json::uuidString(e.id);
            auto position =
                controller.addTrack<QPointF>(id + QStringLiteral("_position"), [](const QPointF&) {});
            position->addKeyframe({0, e.position, EasingFunction::linear()});
            position->addKeyframe(
                {1.5, e.position + QPointF(100, 50), EasingFunction::customCubicBezier(0.42, 0, 0.58, 1)});
            position->addKeyframe({3.0, e.position, EasingFunction::easeInOut()});
            auto opacity = controller.addTrack<double>(id + QStringLiteral("_opacity"), [](const double&) {});
            opacity->addKeyframe({0, e.opacity, EasingFunction::linear()});
            opacity->addKeyframe({2.0, 0.1, EasingFunction::sine()});
            controller.addTrack<Color>(id + QStringLiteral("_color"), [](const Color&) {})
                ->addKeyframe({0, e.color, EasingFunction::linear()});
        }
    }
};

// Built on the first call and then kept until the program exits. The managers are given the
// address of its controller, so it has to outlive them.
Design& design() {
    static Design d;
    return d;
}

// The design saved once through DocumentManager, with the saved bytes kept in memory. The
// temporary folder, and the file in it, go when the static instance is destroyed at exit.
struct Files {
    QTemporaryDir dir;
    QUrl url;
    QByteArray bytes;
    Files() {
        url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("bench.quennet")));
        DocumentManager manager;
        manager.configure(design().elements, &design().controller, std::nullopt, {}, nullptr,
                          QSizeF(1920, 1080));
        manager.save(url);
        QFile file(url.toLocalFile());
        file.open(QIODevice::ReadOnly);
        bytes = file.readAll();
    }
};

Files& files() {
    static Files f;
    return f;
}

// Throughput is counted against the size of the first saved file for every caller, including
// PlainDump whose own output may differ in length, so the rates share one basis. A file of
// 2,097,152 bytes shows as 2048 fileKiB.
void setCounters(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * files().bytes.size());
    state.counters["fileKiB"] = double(files().bytes.size()) / 1024.0;
}

void Load(benchmark::State& state) {
    DocumentManager manager;
    for (auto _ : state) {
        auto result = manager.loadProject(files().url);
        if (!result.project)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(result);
    }
    setCounters(state);
}

// Opening and reading the file stay inside the timed loop, so the ratio to Load reflects the work
// beyond reading and parsing.
void PlainParse(benchmark::State& state) {
    for (auto _ : state) {
        QFile file(files().url.toLocalFile()); // read from disk as Load does
        file.open(QIODevice::ReadOnly);
        const QByteArray read = file.readAll();
        auto json = nlohmann::json::parse(read.constBegin(), read.constEnd());
        benchmark::DoNotOptimize(json);
    }
    setCounters(state);
}

// Configuring happens once, before the loop, so only save is timed. Each iteration overwrites the
// same file.
void Save(benchmark::State& state) {
    DocumentManager manager;
    manager.configure(design().elements, &design().controller, std::nullopt, {}, nullptr, QSizeF(1920, 1080));
    for (auto _ : state) {
        if (!manager.save(files().url))
            state.SkipWithError("save failed");
    }
    setCounters(state);
}

// The JSON is parsed before timing starts, from the bytes in memory, so it does not depend on what
// another benchmark last left on disk.
void PlainDump(benchmark::State& state) {
    const auto json = nlohmann::json::parse(files().bytes.constBegin(), files().bytes.constEnd());
    for (auto _ : state) {
        const std::string text = json.dump();
        QSaveFile file(files().url.toLocalFile()); // written as Save writes
        file.open(QIODevice::WriteOnly);
        file.write(text.data(), qint64(text.size()));
        file.commit();
    }
    setCounters(state);
}

// Times the encoding alone; it has no plain counterpart and sets no byte counters.
void UndoSnapshot(benchmark::State& state) {
    DocumentManager manager;
    manager.configure(design().elements, &design().controller, std::nullopt, {}, nullptr, QSizeF(1920, 1080));
    for (auto _ : state) {
        auto snapshot = manager.encodeProjectState();
        benchmark::DoNotOptimize(snapshot);
    }
}

} // namespace

// Benchmarks run in registration order by default, so Load and PlainParse read the file before
// Save and PlainDump start replacing it.
BENCHMARK(Load)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainParse)->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainDump)->Unit(benchmark::kMillisecond);
BENCHMARK(UndoSnapshot)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QLoggingCategory::setFilterRules(QStringLiteral("com.app.Tavrello.*=false"));
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv. Anything left after the program name ends
    // the run here, before any timing.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
