// One step of the bitmap tracker in the main window on a 2048 x 2048 colour image, end to end:
// a mouse move over the tracker popup that changes the value, the raster restored from the
// preview copy, the line evaluated, the display image copied and the canvas repainted.
// Bright ("%d _bright") and Erode ("%d cvErode", one iteration up to 26).
//
//   tracker_step_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <QMouseEvent>
#include <QPushButton>

#include "qt_bench_support.h"

namespace {

using namespace tarkel;

void trackerStep(benchmark::State& state)
{
    MainWindow window{QStringList()};
    if (!bench::showLarge(window)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    bench::openImage(window, bench::noisyColour(2048));
    QWidget* tab = findDialog(&window, "BMPDLG");
    const cv::Mat before = window.app().current->raster.clone();
    control<QPushButton>(tab, static_cast<int>(state.range(0)))->click();
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) {
        state.SkipWithError("the tracker did not open");
        return;
    }
    // Every pixel along the popup gives a new value (255 values on 200 pixels); the moves run
    // over x = 10 .. 69, values 12 .. 87, which Erode turns into 2 to 9 iterations.
    int step = 0;
    for (auto _ : state) {
        QPointF at(10 + step++ % 60, popup->height() / 2);
        QMouseEvent move(QEvent::MouseMove, at, popup->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(popup, &move);
    }
    if (cv::norm(window.app().current->raster, before, cv::NORM_INF) == 0)
        state.SkipWithError("no preview was made");
    QTest::keyClick(popup, Qt::Key_Escape);
}
BENCHMARK(trackerStep)->ArgName("button")->Arg(1007)->Arg(1010)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return tarkel::bench::runQtBenchmarks(argc, argv); }
