// The whole editor (canvas, inspector, timeline) with the largest design the project file limit
// admits (some 87,000 elements), opened once; one figure per act, each a median:
//   open_ms    opening the file until the editor has shown it (measured once: the first
//              iteration's value stands for all);
//   select_ms  a click on an element that changes the selection, until the editor has
//              followed it (the surface, the inspector, the timeline);
//   drag_ms    one step of a drag of the selected element, until the editor has followed it;
//   undo_ms    undoing a drag of five steps, right after it;
//   redo_ms    redoing it, right after the undo.
// What a user waits for after each act is the event loop coming back, so each figure runs
// until the queued work the act caused is done. The editor's delayed work (the auto-save)
// never runs: its scheduler is the tests' hand-advanced one.
//
//   canvas_large_design_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "EditorFixture.h"
#include "support/LargeProjectFile.h"

#include "WidgetBench.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

using namespace tavrello;

namespace {

// Everything the act queued (the surface's syncs, deferred masks, repaints) is done.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_LargeDesign(benchmark::State& state) {
    test::EditorSurroundings around;
    const QString path = around.home.documents() + QStringLiteral("/Crowded.quennet");
    QDir().mkpath(around.home.documents());
    const test::LargeProject project = test::writeLargestProject(path);
    if (project.count() == 0) {
        state.SkipWithError("the project file could not be written");
        return;
    }
    auto editor = std::make_unique<DesignCanvas>(around.appState, around.scheduler, around.dialogs);
    editor->resize(1600, 1200);
    editor->show();
    settle();
    DesignCanvasController& c = editor->controller();

    auto t = std::chrono::steady_clock::now();
    c.openProject(path);
    settle();
    const double openMs = msSince(t);
    if (c.canvasElements().size() != project.count() || !around.dialogs->alerts.isEmpty()) {
        state.SkipWithError("the project did not open");
        return;
    }

    std::vector<double> select, drag, undo, redo;
    std::size_t pick = 0;
    for (auto _ : state) {
        // Elements far apart in the file, so that neither lies where the one before did.
        const QUuid id = project.ids[(pick += 7919) % project.count()];
        t = std::chrono::steady_clock::now();
        c.elementTapped(id);
        settle();
        select.push_back(msSince(t));
        if (c.selectedElementId() != id) {
            state.SkipWithError("the click selected nothing");
            break;
        }

        const QPointF start = c.element(id)->position;
        for (int step = 1; step <= 5; ++step) {
            t = std::chrono::steady_clock::now();
            c.moveElement(id, start + QPointF(2 * step, step), start);
            settle();
            drag.push_back(msSince(t));
        }
        c.endElementDrag();
        settle();

        t = std::chrono::steady_clock::now();
        c.performUndo();
        settle();
        undo.push_back(msSince(t));
        if (c.element(id)->position != start) {
            state.SkipWithError("the undo did not put the element back");
            break;
        }

        t = std::chrono::steady_clock::now();
        c.performRedo();
        settle();
        redo.push_back(msSince(t));
        state.SetIterationTime(select.back() / 1000.0);
    }
    state.counters["open_ms"] = openMs;
    state.counters["select_ms"] = median(select);
    state.counters["drag_ms"] = median(drag);
    state.counters["undo_ms"] = median(undo);
    state.counters["redo_ms"] = median(redo);
    state.counters["elements"] = double(project.count());
    editor.reset();
}
BENCHMARK(BM_LargeDesign)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
