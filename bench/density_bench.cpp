// "Calc" over many contours: the fills within each contour's bounding rectangle against a whole
// zeroed image per contour, on the same images. Before timing, every image is measured both ways
// and the run stops unless the records are identical to the last bit.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

#include "densitometry/density_calc.h"
#include "densitometry/measurement.h"
#include "document/app_state.h"

#include "densitometry/whole_image_measure.h"  // from tests/

namespace {

using tarkel::AppState;

constexpr int kImages = 20, kSide = 2048, kContours = 500;

// Grey images with cell-like objects: polygons of 12 to 40 corners around random centres,
// radius 8 to 40 pixels, some across the border and many overlapping.
const AppState& images()
{
    static AppState app;
    if (!app.images.empty())
        return app;
    std::mt19937 random(2048);
    std::uniform_int_distribution<int> centre(-20, kSide + 20), corners(12, 40), radius(8, 40);
    std::uniform_real_distribution<double> wobble(0.7, 1.3);
    for (int i = 0; i < kImages; ++i) {
        auto entry = std::make_unique<tarkel::ImageEntry>();
        entry->raster = cv::Mat(kSide, kSide, CV_8UC1);
        cv::RNG(i + 1).fill(entry->raster, cv::RNG::UNIFORM, 0, 256);
        for (int c = 0; c < kContours; ++c) {
            tarkel::Contour contour;
            cv::Point at(centre(random), centre(random));
            const int n = corners(random), r = radius(random);
            for (int k = 0; k < n; ++k) {
                double a = 2 * CV_PI * k / n, d = r * wobble(random);
                contour.points.push_back(
                    at + cv::Point(static_cast<int>(d * std::cos(a)), static_cast<int>(d * std::sin(a))));
            }
            entry->contours.push_back(contour);
        }
        app.images.push_back(std::move(entry));
    }
    return app;
}

bool sameRecords(const AppState& app)
{
    for (const auto& e : app.images)
        if (!(tarkel::measureImage(e->raster, e->contours, e->mask) ==
              tarkel::test::measureWholeImagePerContour(e->raster, e->contours)))
            return false;
    return true;
}

void BM_CalcBoundingRectangles(benchmark::State& state)
{
    const AppState& app = images();
    if (!sameRecords(app)) {
        state.SkipWithError("the two methods give different records");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tarkel::calcDensity(app, 1));
}

// The same averaging as calcDensity, over the whole-image records.
void BM_CalcWholeImagePerContour(benchmark::State& state)
{
    const AppState& app = images();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& e : app.images) {
            tarkel::DensityRecord r = tarkel::test::measureWholeImagePerContour(e->raster, e->contours);
            sum += r.areaRatio + r.fgMean + r.bgMean + r.meanLength;
        }
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_CalcBoundingRectangles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalcWholeImagePerContour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
