// One preview step of a bitmap tracker on a 2048 x 2048 colour raster: the raster restored from
// the preview copy, "%d _bright" evaluated without recording, the result copied into the display
// image.
//
//   tracker_preview_bench --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>

#include "document/app_state.h"
#include "shell/startup.h"
#include "script/console.h"

namespace {

void trackerPreviewStep(benchmark::State& state)
{
    tarkel::StringConsole console;
    tarkel::InterpState st;
    st.console = &console;
    tarkel::installApplicationWords(st);
    tarkel::evaluateLine(st, "0");
    tarkel::AppState app;
    tarkel::attachInterpreter(app, st);
    cv::Mat raster(2048, 2048, CV_8UC3);
    cv::randu(raster, cv::Scalar::all(0), cv::Scalar::all(256));
    tarkel::ImageEntry& entry = tarkel::appendEntry(app, raster, "preview");
    tarkel::setCurrentEntry(app, &entry);
    const cv::Mat previewCopy = raster.clone();
    cv::Mat display;
    int value = 0;
    for (auto _ : state) {
        previewCopy.copyTo(entry.raster);
        char line[32];
        std::snprintf(line, sizeof line, "%d _bright", value++ % 200 - 100);
        if (tarkel::evaluateLine(st, line)) {
            state.SkipWithError("the line failed");
            break;
        }
        entry.raster.copyTo(display);
        benchmark::DoNotOptimize(display.data);
    }
}
BENCHMARK(trackerPreviewStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
