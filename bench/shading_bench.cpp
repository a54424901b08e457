// The two shading corrections against the nearest formulations with OpenCV's own primitives.
//
// The OpenCV versions do the same work, but not to the same pixels: the transparent border of
// warpAffine drops the source's last row and column, and convertTo rounds where the gain is
// truncated. They are the yardstick for speed only.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "imaging/shading.h"
#include "shell/memory_settings.h"

namespace {

cv::Mat testRaster(int channels)
{
    cv::Mat m(768, 1024, CV_8UC(channels));
    cv::randu(m, 0, 200);
    return m;
}

// _linear with warpAffine, restricted like ours to the part of the work plane the warp back reads.
void linearWithOpenCV(cv::Mat& raster, int angle, int v)
{
    const int W = raster.cols, H = raster.rows, D = W + H;
    bool reversed = std::abs(angle) > 90;
    if (reversed)
        angle += angle < 0 ? 180 : -180;
    cv::Point2f centre = angle > 0 ? cv::Point2f(W, 0) : cv::Point2f(0, H);
    cv::Mat there = cv::getRotationMatrix2D(centre, angle, 1), back = cv::getRotationMatrix2D(centre, -angle, 1);
    std::vector<cv::Point2f> corners = {{0, 0}, {float(W), 0}, {0, float(H)}, {float(W), float(H)}}, moved;
    cv::transform(corners, moved, there);
    cv::Rect window = cv::boundingRect(moved) & cv::Rect(0, 0, D, D);
    window -= cv::Point(2, 2);
    window += cv::Size(4, 4);
    window &= cv::Rect(0, 0, D, D);

    cv::Mat shift = (cv::Mat_<double>(2, 3) << 0, 0, -window.x, 0, 0, -window.y);
    cv::Mat work(window.size(), raster.type(), cv::Scalar::all(0));
    cv::warpAffine(raster, work, there + shift, work.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    cv::Mat ramp(1, window.width, CV_8UC1);
    for (int x = 0; x < window.width; ++x) {
        long k = reversed ? D - 1 - (window.x + x) : window.x + x;
        ramp.at<uint8_t>(x) = static_cast<uint8_t>(k * v / D);
    }
    if (raster.channels() == 3)
        cv::cvtColor(ramp, ramp, cv::COLOR_GRAY2BGR);
    cv::add(work, cv::repeat(ramp, work.rows, 1), work);
    cv::Mat toRaster;
    cv::invertAffineTransform(back, toRaster);  // raster to plane
    toRaster += shift;                          // raster to window
    cv::warpAffine(work, raster, toRaster, raster.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_TRANSPARENT);
}

// _radial with cartToPolar, convertTo and a saturating add.
void radialWithOpenCV(cv::Mat& raster, int v)
{
    const int W = raster.cols, H = raster.rows;
    cv::Mat xs(1, W, CV_32F), ys(H, 1, CV_32F);
    for (int j = 0; j < W; ++j)
        xs.at<float>(j) = j - W * 0.5f;
    for (int i = 0; i < H; ++i)
        ys.at<float>(i) = i - H * 0.5f;
    cv::Mat x = cv::repeat(xs, H, 1), y = cv::repeat(ys, 1, W), magnitude;
    cv::magnitude(x, y, magnitude);
    double largest;
    cv::minMaxLoc(magnitude, nullptr, &largest);
    cv::Mat gain;
    magnitude.convertTo(gain, CV_16S, v / largest, -0.5);
    if (raster.channels() == 3)
        cv::merge(std::vector<cv::Mat>{gain, gain, gain}, gain);
    cv::add(raster, gain, raster, cv::noArray(), CV_8U);
}

void BM_LinearOurs(benchmark::State& state)
{
    cv::Mat raster = testRaster(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tarkel::linearShading(raster, static_cast<int>(state.range(1)), 100);
        benchmark::DoNotOptimize(raster.data);
    }
}

void BM_LinearOpenCV(benchmark::State& state)
{
    cv::Mat raster = testRaster(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        linearWithOpenCV(raster, static_cast<int>(state.range(1)), 100);
        benchmark::DoNotOptimize(raster.data);
    }
}

void BM_RadialOurs(benchmark::State& state)
{
    cv::Mat raster = testRaster(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tarkel::radialShading(raster, 100);
        benchmark::DoNotOptimize(raster.data);
    }
}

void BM_RadialOpenCV(benchmark::State& state)
{
    cv::Mat raster = testRaster(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        radialWithOpenCV(raster, 100);
        benchmark::DoNotOptimize(raster.data);
    }
}

// Arguments: channels, angle.
BENCHMARK(BM_LinearOurs)->ArgsProduct({{1, 3}, {0, 30, 135}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinearOpenCV)->ArgsProduct({{1, 3}, {0, 30, 135}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialOurs)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialOpenCV)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    tarkel::keepFreedMemoryForReuse();  // as atl and the workstation do
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
