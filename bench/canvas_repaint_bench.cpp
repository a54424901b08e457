// A repaint of the whole canvas showing a 4096 x 4096 colour image, at zoom 1 (the client area
// shows a part of it) and 0.25 (the whole image, scaled down), in the main window at its
// template size:
//   canvasRender: the canvas painted into an image of its client size (what printing takes);
//   canvasRepaint: the viewport repainted through the window's backing store.
//
//   canvas_repaint_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <QWidget>

#include "annotation/ui/canvas_widget.h"
#include "qt_bench_support.h"

namespace {

using namespace tarkel;

struct ShownImage {
    MainWindow window{QStringList()};
    bool shown;

    explicit ShownImage(double zoom) : shown(bench::showLarge(window))
    {
        bench::openImage(window, bench::noisyColour(4096));
        window.viewState().zoom = zoom;
        window.refreshView();
    }
};

void setCounters(benchmark::State& state, CanvasWidget* canvas)
{
    state.counters["clientWidth"] = canvas->viewport()->width();
    state.counters["clientHeight"] = canvas->viewport()->height();
}

void canvasRender(benchmark::State& state)
{
    ShownImage shown(state.range(0) / 100.0);
    CanvasWidget* canvas = shown.window.canvas();
    if (!shown.shown)
        state.SkipWithError("the window was not shown");
    for (auto _ : state) {
        QImage view = canvas->renderView();
        benchmark::DoNotOptimize(view.constBits());
    }
    setCounters(state, canvas);
}
BENCHMARK(canvasRender)->ArgName("zoomPercent")->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);

void canvasRepaint(benchmark::State& state)
{
    ShownImage shown(state.range(0) / 100.0);
    CanvasWidget* canvas = shown.window.canvas();
    if (!shown.shown)
        state.SkipWithError("the window was not shown");
    for (auto _ : state)
        canvas->repaintNow();
    setCounters(state, canvas);
}
BENCHMARK(canvasRepaint)->ArgName("zoomPercent")->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return tarkel::bench::runQtBenchmarks(argc, argv); }
