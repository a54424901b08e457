// The live preview end to end: a synthetic source delivers frames at 30 a second on its own
// thread; each frame is copied, posted to the GUI thread (dropped while one is still waiting)
// and painted into the canvas of the main window. Measured per frame: from the moment the
// source hands the frame over to the end of the canvas paint that shows it. Counters: mean,
// 95th percentile and largest latency in ms, and the frames that were never painted (a growing
// queue would show as rising latency, dropping as lost frames).
//
//   preview_latency_bench --benchmark_repetitions=3
#include <QCoreApplication>
#include <QEventLoop>
#include <QPaintEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "annotation/ui/canvas_widget.h"
#include "capture/synthetic_source.h"
#include "capture/ui/video_tab.h"
#include "qt_bench_support.h"

namespace {

using namespace tarkel;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 90;
constexpr auto kInterval = std::chrono::microseconds(33333);

// Times the end of every canvas paint that shows the live picture.
class PaintClock : public QObject {
public:
    PaintClock(CanvasWidget* canvas, std::vector<Clock::time_point>& arrivals, std::atomic<int>& latest)
        : canvas_(canvas), arrivals_(arrivals), latest_(latest)
    {
    }
    std::vector<double> latencies;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || inside_)
            return false;
        inside_ = true;
        QCoreApplication::sendEvent(watched, event);  // the canvas paints
        inside_ = false;
        const int frame = latest_.load();
        if (canvas_->showsVideo() && frame > painted_) {
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - arrivals_[frame]).count());
            painted_ = frame;
        }
        return true;
    }

private:
    CanvasWidget* canvas_;
    std::vector<Clock::time_point>& arrivals_;
    std::atomic<int>& latest_;
    int painted_ = -1;
    bool inside_ = false;
};

void previewLatency(benchmark::State& state)
{
    const cv::Size size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MainWindow window{QStringList()};
    if (!bench::showLarge(window))
        state.SkipWithError("the window was not shown");
    auto* tab = window.findChild<VideoTab*>();
    std::vector<Clock::time_point> arrivals(kFrames);
    std::atomic<int> latest{-1};
    PaintClock clock(window.canvas(), arrivals, latest);
    window.canvas()->viewport()->installEventFilter(&clock);
    std::vector<double> all, afterFirst;
    double first = 0;
    int dropped = 0;
    for (auto _ : state) {
        SyntheticSetup setup;
        setup.size = size;
        setup.paint = [&](int index, int depth, std::vector<std::uint8_t>& buffer) {
            buffer.assign(static_cast<size_t>(size.area()) * (depth / 8), static_cast<std::uint8_t>(index * 7));
            arrivals[index] = Clock::now();
            latest.store(index);
        };
        SyntheticSource* source = nullptr;
        tab->startPreviewOf([&](int depth, std::string&) {
            auto made = std::make_unique<SyntheticSource>(setup, depth);
            source = made.get();
            return made;
        });
        clock.latencies.clear();
        QEventLoop loop;
        std::thread camera([&] {
            const auto start = Clock::now();
            for (int k = 0; k < kFrames; ++k) {
                std::this_thread::sleep_until(start + k * kInterval);
                source->step();
            }
            std::this_thread::sleep_for(kInterval);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        camera.join();
        closeCurrentImage(window.app());  // ends the preview
        all.insert(all.end(), clock.latencies.begin(), clock.latencies.end());
        if (!clock.latencies.empty()) {
            // The first frame also pays for setting up the picture of that size.
            first = std::max(first, clock.latencies.front());
            afterFirst.insert(afterFirst.end(), clock.latencies.begin() + 1, clock.latencies.end());
        }
        dropped += kFrames - static_cast<int>(clock.latencies.size());
        latest.store(-1);
    }
    std::sort(all.begin(), all.end());
    if (all.empty())
        return state.SkipWithError("no frame was painted");
    double sum = 0;
    for (double v : all)
        sum += v;
    state.counters["meanMs"] = sum / static_cast<double>(all.size());
    state.counters["p95Ms"] = all[all.size() * 95 / 100];
    state.counters["maxMs"] = all.back();
    state.counters["firstMs"] = first;
    state.counters["maxAfterFirstMs"] =
        afterFirst.empty() ? 0 : *std::max_element(afterFirst.begin(), afterFirst.end());
    state.counters["notPainted"] = dropped;
}
BENCHMARK(previewLatency)
    ->ArgNames({"width", "height"})
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return tarkel::bench::runQtBenchmarks(argc, argv); }
