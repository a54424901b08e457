// Opening TIFF stacks our codec refuses, read through libtiff: against OpenCV's imreadmulti and
// ImageMagick's convert on the same file, in the same run.
//
//   tiff_fallback_bench [--benchmark_filter=...]
//
// Three stacks of 100 grey pages of 1024 x 1024 are made once in a scratch folder with libtiff:
// 8-bit LZW, 16-bit uncompressed and 16-bit LZW (with the horizontal predictor, as microscope
// software writes it). The pictures are smooth blobs with noise, so that LZW has something to
// pack. "open" decodes every page: ours maps 16-bit pages to 8 bits by their range, OpenCV keeps
// 16 bits, convert decodes every page and writes nothing (its process start-up, some 30 ms, is
// part of its time).
#include "document/tiff_reader.h"
#include "file_bench.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Stack {
    const char* name;
    int bits;
    int compression;
    int predictor;
};

constexpr int kPages = 100;
constexpr int kSide = 1024;

const Stack kStacks[] = {
    {"lzw8_100x1024", 8, COMPRESSION_LZW, PREDICTOR_NONE},
    {"raw16_100x1024", 16, COMPRESSION_NONE, PREDICTOR_NONE},
    {"lzw16_100x1024", 16, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
};

// Blurred noise for the blobs, a little fresh noise per page; 16-bit pages span a 12-bit camera.
cv::Mat picture(int page, int bits)
{
    cv::RNG rng(page + 1);
    cv::Mat blobs(kSide, kSide, CV_32F);
    rng.fill(blobs, cv::RNG::UNIFORM, 0, 1);
    cv::GaussianBlur(blobs, blobs, cv::Size(0, 0), 12);
    cv::normalize(blobs, blobs, 0, 1, cv::NORM_MINMAX);
    cv::Mat noise(kSide, kSide, CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0, 0.02);
    blobs += noise;
    cv::Mat samples;
    if (bits == 8)
        blobs.convertTo(samples, CV_8U, 255);
    else
        blobs.convertTo(samples, CV_16U, 3700, 150);
    return samples;
}

std::string stackFile(const Stack& stack)
{
    const std::string path = (tarkel::bench::scratchFolder() / (std::string(stack.name) + ".tif")).string();
    if (fs::exists(path))
        return path;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        throw std::runtime_error("cannot write " + path);
    for (int k = 0; k < kPages; ++k) {
        const cv::Mat samples = picture(k, stack.bits);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, stack.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, stack.compression);
        if (stack.predictor != PREDICTOR_NONE)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, stack.predictor);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        for (int y = 0; y < kSide; ++y)
            if (TIFFWriteScanline(tif, const_cast<uchar*>(samples.ptr(y)), uint32_t(y), 0) < 0)
                throw std::runtime_error("cannot write " + path);
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return path;
}

void setBytes(benchmark::State& state, const Stack& stack)
{
    state.SetBytesProcessed(state.iterations() * int64_t(fs::file_size(stackFile(stack))));
}

void tarkelOpen(benchmark::State& state, const Stack& stack)
{
    const std::string path = stackFile(stack);
    for (auto _ : state) {
        const tarkel::TiffPages result = tarkel::readTiffPages(path, true);
        if (!result.ok || result.pages.size() != size_t(kPages))
            state.SkipWithError("read failed");
    }
    setBytes(state, stack);
}

void opencvOpen(benchmark::State& state, const Stack& stack)
{
    const std::string path = stackFile(stack);
    for (auto _ : state) {
        std::vector<cv::Mat> pages;
        if (!cv::imreadmulti(path, pages, cv::IMREAD_UNCHANGED) || pages.size() != size_t(kPages))
            state.SkipWithError("imreadmulti failed");
    }
    setBytes(state, stack);
}

void imagemagickOpen(benchmark::State& state, const Stack& stack)
{
    tarkel::bench::timeCommand(state, "convert '" + stackFile(stack) + "' null: 2>/dev/null");
    setBytes(state, stack);
}

void registerAll()
{
    const tarkel::bench::StackCase<Stack> cases[] = {
        {"open/tarkel", tarkelOpen}, {"open/opencv", opencvOpen}, {"open/imagemagick", imagemagickOpen}};
    tarkel::bench::registerStackCases(cases, kStacks);
}

}  // namespace

int main(int argc, char** argv) { return tarkel::bench::runFileBenchmarks(argc, argv, registerAll); }
