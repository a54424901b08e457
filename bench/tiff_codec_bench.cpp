// Opening and saving TIFF stacks: our codec against OpenCV's imreadmulti/imwritemulti, libtiff's
// tiffcp and a plain read of the same file, in the same run.
//
//   tiff_codec_bench [--benchmark_filter=...]
//
// Two stacks are made once in a scratch folder: 100 grey pages of 1024 x 1024 and 20 colour
// pages of 2048 x 2048. "open" decodes every page into rasters; "save" writes every raster into
// a new file; "open+save" is the copy tiffcp does. OpenCV writes uncompressed, like us.
#include "document/tiff_codec.h"
#include "file_bench.h"
#include "shell/memory_settings.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Describes one test stack: its name (which also names its scratch files), its page count, the
// side of each square page in pixels and its OpenCV pixel type.
struct Stack {
    const char* name;
    int pages, side, type;
};

// Raw pixel data: grey is 100 × 1024 × 1024 = 104,857,600 bytes; colour is 20 × 2048 × 2048 × 3 =
// 251,658,240 bytes.
const Stack kStacks[] = {{"grey_100x1024", 100, 1024, CV_8UC1}, {"colour_20x2048", 20, 2048, CV_8UC3}};

// Returns the stack's pages, made on the first call and cached by stack name, so the save cases
// write the same pixels that the source file holds.
const std::vector<cv::Mat>& rasters(const Stack& stack)
{
    // Entries in a std::map do not move when others are inserted, so the returned reference stays
    // valid.
    static std::map<std::string, std::vector<cv::Mat>> made;
    std::vector<cv::Mat>& pages = made[stack.name];
    if (pages.empty()) {
        // A fixed seed gives the same pixels in every run. Each stack starts its own generator
        // from that seed.
        cv::RNG rng(1);
        for (int k = 0; k < stack.pages; ++k) {
            cv::Mat page(stack.side, stack.side, stack.type);
            // The upper bound is exclusive, so 8-bit samples take every value from 0 to 255.
            rng.fill(page, cv::RNG::UNIFORM, 0, 256);
            pages.push_back(page);
        }
    }
    return pages;
}

// Writes the source file with our own writer only when it is missing. A file left from an earlier
// run is reused as it is, and the rasters are only made when a file has to be written.
std::string sourceFile(const Stack& stack)
{
    const std::string path = (tarkel::bench::scratchFolder() / (std::string(stack.name) + ".tif")).string();
    if (!fs::exists(path) && !tarkel::writeTiffFile(path, rasters(stack)))
        throw std::runtime_error("cannot write " + path);
    return path;
}

// Every save case overwrites this one path on each iteration.
std::string outputFile(const Stack& stack)
{
    return (tarkel::bench::scratchFolder() / (std::string(stack.name) + "_out.tif")).string();
}

// Throughput is counted against the source file's size for every case, save included. So 10
// iterations on the grey stack count ten times that file's size.
void setBytes(benchmark::State& state, const Stack& stack)
{
    state.SetBytesProcessed(state.iterations() * int64_t(fs::file_size(sourceFile(stack))));
}

// The baseline: a fresh buffer and a whole-file read per iteration, with no decoding.
void plainRead(benchmark::State& state, const Stack& stack)
{
    const std::string path = sourceFile(stack);
    const size_t size = fs::file_size(path);
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
        const int fd = open(path.c_str(), O_RDONLY);
        size_t got = 0;
        // Ends on end of file (0) or an error (-1). Either case leaves got short, which is caught
        // below.
        for (ssize_t n; got < size && (n = read(fd, bytes.get() + got, size - got)) > 0;)
            got += size_t(n);
        close(fd);
        if (got != size)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(bytes.get());
    }
    setBytes(state, stack);
}

// The page-count check makes sure a read that stops early is reported rather than timed as a
// success.
void tarkelOpen(benchmark::State& state, const Stack& stack)
{
    const std::string path = sourceFile(stack);
    for (auto _ : state) {
        const tarkel::TiffReadResult result = tarkel::readTiffFile(path, true);
        if (!result.ok || result.pages.size() != size_t(stack.pages))
            state.SkipWithError("read failed");
    }
    setBytes(state, stack);
}

void opencvOpen(benchmark::State& state, const Stack& stack)
{
    const std::string path = sourceFile(stack);
    for (auto _ : state) {
        std::vector<cv::Mat> pages;
        // IMREAD_UNCHANGED keeps each page's channels and depth as stored.
        if (!cv::imreadmulti(path, pages, cv::IMREAD_UNCHANGED) || pages.size() != size_t(stack.pages))
            state.SkipWithError("imreadmulti failed");
    }
    setBytes(state, stack);
}

// Times only the writing: the rasters are made before the loop.
void tarkelSave(benchmark::State& state, const Stack& stack)
{
    const std::vector<cv::Mat>& pages = rasters(stack);
    for (auto _ : state) {
        if (!tarkel::writeTiffFile(outputFile(stack), pages))
            state.SkipWithError("write failed");
    }
    setBytes(state, stack);
}

// TIFF compression code 1 means none, so OpenCV writes files of the same kind as ours.
const std::vector<int> kUncompressed = {cv::IMWRITE_TIFF_COMPRESSION, 1};

void opencvSave(benchmark::State& state, const Stack& stack)
{
    const std::vector<cv::Mat>& pages = rasters(stack);
    for (auto _ : state) {
        if (!cv::imwritemulti(outputFile(stack), pages, kUncompressed))
            state.SkipWithError("imwritemulti failed");
    }
    setBytes(state, stack);
}

// The decoded pages go straight to the writer, as tiffcp copies them.
void tarkelOpenSave(benchmark::State& state, const Stack& stack)
{
    const std::string path = sourceFile(stack);
    for (auto _ : state) {
        const tarkel::TiffReadResult result = tarkel::readTiffFile(path, true);
        if (!result.ok || !tarkel::writeTiffFile(outputFile(stack), result.pages))
            state.SkipWithError("copy failed");
    }
    setBytes(state, stack);
}

void opencvOpenSave(benchmark::State& state, const Stack& stack)
{
    const std::string path = sourceFile(stack);
    for (auto _ : state) {
        std::vector<cv::Mat> pages;
        if (!cv::imreadmulti(path, pages, cv::IMREAD_UNCHANGED) ||
            !cv::imwritemulti(outputFile(stack), pages, kUncompressed))
            state.SkipWithError("copy failed");
    }
    setBytes(state, stack);
}

void tiffcpOpenSave(benchmark::State& state, const Stack& stack)
{
    // Paths are single-quoted for the shell. "-c none" keeps tiffcp's output uncompressed.
    tarkel::bench::timeCommand(state, "tiffcp -c none '" + sourceFile(stack) + "' '" + outputFile(stack) + "'");
    setBytes(state, stack);
}

void registerAll()
{
    // Each case is paired with each entry of kStacks by registerStackCases.
    const tarkel::bench::StackCase<Stack> cases[] = {
        {"plain_read", plainRead},
        {"open/tarkel", tarkelOpen},
        {"open/opencv", opencvOpen},
        {"save/tarkel", tarkelSave},
        {"save/opencv", opencvSave},
        {"open+save/tarkel", tarkelOpenSave},
        {"open+save/opencv", opencvOpenSave},
        {"open+save/tiffcp", tiffcpOpenSave},
    };
    tarkel::bench::registerStackCases(cases, kStacks);
}

}  // namespace

int main(int argc, char** argv)
{
    tarkel::keepFreedMemoryForReuse();  // as atl and the workstation do
    return tarkel::bench::runFileBenchmarks(argc, argv, registerAll);
}
