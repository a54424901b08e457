// The grab's frame conversion: a 1920 x 1080 frame in each layout of the tap (16, 24 and 32
// bits a pixel) to grey, upright, through each width of row loop, against a plain copy of the
// same bytes (the memory bandwidth the conversion is held to: within twice the copy's time). The packing that V4L2 and
// file sources do before the tap is timed beside it.
//
//   capture_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "capture/frame_conversion.h"

namespace {

using namespace tarkel;

constexpr int kWidth = 1920, kHeight = 1080;

std::vector<std::uint8_t> noise(size_t bytes)
{
    std::vector<std::uint8_t> v(bytes);
    std::uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1664525 + 1013904223;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return v;
}

size_t frameBytes(int depth) { return static_cast<size_t>(kWidth) * kHeight * bytesPerPixel(depth); }

// loops: 0 per pixel, 1 AVX2, 2 AVX-512 (skipped where the processor lacks them).
void frameToGreyBench(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const auto loops = static_cast<RowLoops>(state.range(1));
    const std::vector<RowLoops> here = rowLoopsHere();
    if (std::find(here.begin(), here.end(), loops) == here.end()) {
        state.SkipWithError("this processor lacks these instructions");
        return;
    }
    std::vector<std::uint8_t> frame = noise(frameBytes(depth));
    cv::Mat grey;
    for (auto _ : state) {
        frameToGrey({frame.data(), kWidth, kHeight, depth}, grey, loops);
        benchmark::DoNotOptimize(grey.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes(depth)));
}
BENCHMARK(frameToGreyBench)
    ->ArgNames({"depth", "loops"})
    ->ArgsProduct({{16, 24, 32}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The same bytes as the frame of that depth, copied.
void plainCopyBench(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> frame = noise(frameBytes(depth)), copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(plainCopyBench)->ArgName("depth")->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

// A top-down blue-green-red frame into the tap's layout (what a device or a file gives).
void packFrameBench(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> bgr = noise(frameBytes(24)), packed;
    for (auto _ : state) {
        packFrame(bgr.data(), 3 * kWidth, kWidth, kHeight, depth, packed);
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bgr.size()));
}
BENCHMARK(packFrameBench)->ArgName("depth")->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
