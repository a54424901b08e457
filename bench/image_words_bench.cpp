// The cost of running an image word as a line of ATL: each word on a 4096 x 4096 raster
// against the same work called directly, in the same run. For the words whose pixel loop is
// our own (_poster, _hat) the direct arm is the formulation with OpenCV primitives that the
// algorithm describes (thresholds added to the minimum; a comparison mask ORed in).
//
//   image_words_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
//
// Every pair is named WORD/atl and WORD/direct; compare their real times (OpenCV runs its
// loops on every core, so CPU time of the calling thread says little).
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <memory>
#include <string>

#include "document/app_state.h"
#include "shell/startup.h"
#include "imaging/lab_colour.h"
#include "script/console.h"

namespace {

using namespace tarkel;

constexpr int kSide = 4096;

const cv::Mat& sourceImage(int type)
{
    static const cv::Mat colour = [] {
        cv::Mat m(kSide, kSide, CV_8UC3);
        cv::RNG(1).fill(m, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(m, m, cv::Size(0, 0), 3);  // neighbourhoods like a photograph's, not noise
        return m;
    }();
    static const cv::Mat grey = [] {
        cv::Mat m;
        cv::cvtColor(colour, m, cv::COLOR_BGR2GRAY);
        return m;
    }();
    return type == CV_8UC3 ? colour : grey;
}

// One interpreter with one open image, as the workstation has after Open.
struct Document {
    StringConsole console;
    InterpState st;
    AppState app;

    explicit Document(const cv::Mat& raster)
    {
        st.console = &console;
        installApplicationWords(st);
        evaluateLine(st, "0");
        attachInterpreter(app, st);
        setCurrentEntry(app, &appendEntry(app, raster.clone(), "bench"));
    }
    cv::Mat& raster() { return app.current->raster; }
};

struct Pair {
    const char* name;
    int type;
    const char* line;
    std::function<void(cv::Mat&)> direct;
    enum Restore { Keep, Copy, Share } restore = Keep;  // how each run starts from the source
};

void runAtl(benchmark::State& state, const Pair& pair)
{
    const cv::Mat& source = sourceImage(pair.type);
    Document d(source);
    for (auto _ : state) {
        if (pair.restore == Pair::Copy)
            source.copyTo(d.raster());
        else if (pair.restore == Pair::Share)
            d.raster() = source;  // for words that replace the raster and leave the source alone
        if (evaluateLine(d.st, pair.line) != 0) {
            state.SkipWithError(d.console.text().c_str());
            break;
        }
        restoreImageCell(d.app);
    }
}

void runDirect(benchmark::State& state, const Pair& pair)
{
    const cv::Mat& source = sourceImage(pair.type);
    cv::Mat raster = source.clone();
    for (auto _ : state) {
        if (pair.restore == Pair::Copy)
            source.copyTo(raster);
        pair.direct(raster);
    }
}

// The lightness of a colour raster through the L*a*b* form, as the words do it.
void mapColourLightness(cv::Mat& raster, const cv::Mat& table)
{
    cv::Mat lab, lightness;
    bgrToLab8(raster, lab);
    cv::extractChannel(lab, lightness, 0);
    cv::LUT(lightness, table, lightness);
    cv::insertChannel(lightness, lab, 0);
    lab8ToBgr(lab, raster);
}

cv::Mat brightTable(int shift)
{
    cv::Mat table(1, 256, CV_8U);
    for (int k = 0; k < 256; ++k)
        table.at<uchar>(k) = cv::saturate_cast<uchar>(k + shift);
    return table;
}

// _poster as its algorithm reads: n binary thresholds added to the minimum. The scratch
// images are kept between runs, so the direct arm pays no allocation.
void posterByThresholds(cv::Mat& plane, int n)
{
    static cv::Mat copy, step;
    plane.copyTo(copy);
    double low, high;
    cv::minMaxLoc(copy, &low, &high);
    plane.setTo(low);
    double size = (high - low) / n;
    for (int i = 1; i <= n; ++i) {
        cv::threshold(copy, step, low + i * size, size, cv::THRESH_BINARY);
        cv::add(plane, step, plane);
    }
}

// _hat: the pixels below v, as a mask ORed into the plane.
void hatByMask(cv::Mat& plane, int v)
{
    static cv::Mat below;
    cv::threshold(plane, below, v - 1, 255, cv::THRESH_BINARY_INV);
    cv::bitwise_or(plane, below, plane);
}

const cv::Point kSeed(kSide / 2, kSide / 2);
const cv::TermCriteria kMeanShiftStop(cv::TermCriteria::MAX_ITER + cv::TermCriteria::EPS, 5, 1.0);

std::vector<Pair> pairs()
{
    return {
        {"_togray", CV_8UC3, "_togray",
         [](cv::Mat& r) {
             cv::Mat grey;
             cv::cvtColor(r, grey, cv::COLOR_BGR2GRAY);
         },
         Pair::Share},
        {"_mask", CV_8UC3, "128 _mask",
         [](cv::Mat& r) {
             cv::Mat grey;
             cv::cvtColor(r, grey, cv::COLOR_BGR2GRAY);
             cv::threshold(grey, grey, 128, 255, cv::THRESH_BINARY);
         }},
        {"cvConvertScaleAbs", CV_8UC3, "-1 float 255 float cvConvertScaleAbs",
         [](cv::Mat& r) { cv::convertScaleAbs(r, r, -1, 255); }},
        {"cvSmooth3", CV_8UC3, "3 cvSmooth",
         [](cv::Mat& r) {
             cv::Mat out;
             cv::medianBlur(r, out, 3);
             r = out;
         }},
        {"cvSmooth8", CV_8UC3, "8 cvSmooth",
         [](cv::Mat& r) {
             cv::Mat out;
             cv::medianBlur(r, out, 11);
             r = out;
         }},
        {"cvErode", CV_8UC3, "3 cvErode",
         [](cv::Mat& r) {
             cv::erode(r, r, cv::Mat(), {-1, -1}, 3);
         }},
        {"cvDilate", CV_8UC3, "3 cvDilate",
         [](cv::Mat& r) {
             cv::dilate(r, r, cv::Mat(), {-1, -1}, 3);
         }},
        {"cvMorphologyEx", CV_8UC3, "3 2 cvMorphologyEx",
         [](cv::Mat& r) {
             cv::morphologyEx(r, r, cv::MORPH_CLOSE, cv::Mat(), {-1, -1}, 2);
         }},
        {"cvFloodFill", CV_8UC3, "2048 2048 650 cvFloodFill",
         [](cv::Mat& r) {
             cv::floodFill(r, kSeed, cv::Scalar::all(255), nullptr, cv::Scalar::all(650), cv::Scalar::all(650),
                           8 | cv::FLOODFILL_FIXED_RANGE);
         },
         Pair::Copy},
        {"cvMShiftFiltering", CV_8UC3, "3 cvMShiftFiltering",
         [](cv::Mat& r) {
             cv::Mat part = r.clone();
             cv::pyrMeanShiftFiltering(part, part, 3, 3, 3, kMeanShiftStop);
             r = part;
         },
         Pair::Copy},
        {"_bright", CV_8UC3, "150 _bright", [](cv::Mat& r) { mapColourLightness(r, brightTable(23)); }},
        {"_poster", CV_8UC1, "8 _poster", [](cv::Mat& r) { posterByThresholds(r, 8); }},
        {"_hat", CV_8UC1, "100 _hat", [](cv::Mat& r) { hatByMask(r, 100); }},
    };
}

}  // namespace

int main(int argc, char** argv)
{
    static const std::vector<Pair> all = pairs();
    for (const Pair& p : all) {
        bool slow = std::string(p.name) == "cvMShiftFiltering";
        for (auto [arm, run] : {std::pair{"/atl", &runAtl}, std::pair{"/direct", &runDirect}}) {
            auto* b = benchmark::RegisterBenchmark((std::string(p.name) + arm).c_str(), run, p);
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            if (slow)
                b->Iterations(2);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
