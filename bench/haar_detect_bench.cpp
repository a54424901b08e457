// Detection over a 1920 x 1080 photograph-like image with an installed face cascade: our
// detector (features scaled, old grouping) against OpenCV's CascadeClassifier::detectMultiScale
// on the same image, scale 1.1, 3 neighbours, objects of 30 pixels and more. Before timing,
// both object lists are printed so that every difference can be looked at.
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <cstdio>

#include "detection/cascade_xml.h"
#include "detection/haar_detector.h"

namespace {

const char* const kCascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml";
const char* const kPictures = "/usr/lib/python3/dist-packages/skimage/data/";

// A collage of photographs (two with faces) filling 1920 x 1080, in grey.
cv::Mat scene()
{
    cv::Mat canvas(1080, 1920, CV_8UC1, cv::Scalar(120));
    struct Piece {
        const char* file;
        cv::Rect at;
    } pieces[] = {{"astronaut.png", {0, 0, 768, 768}},      {"coffee.png", {768, 0, 600, 400}},
                  {"chelsea.png", {1368, 0, 552, 400}},     {"camera.png", {768, 400, 680, 680}},
                  {"astronaut.png", {1448, 400, 320, 320}}, {"motorcycle_left.png", {0, 768, 768, 312}},
                  {"grass.png", {1448, 720, 472, 360}}};
    for (const Piece& p : pieces) {
        cv::Mat image = cv::imread(std::string(kPictures) + p.file, cv::IMREAD_GRAYSCALE);
        if (image.empty())
            continue;
        cv::resize(image, canvas(p.at), p.at.size(), 0, 0, cv::INTER_AREA);
    }
    return canvas;
}

struct Setup {
    cv::Mat image = scene();
    tarkel::HaarCascade ours;
    cv::CascadeClassifier opencv;
    tarkel::DetectSettings settings;
    Setup()
    {
        if (!tarkel::readCascadeFile(kCascade, ours).empty() || !opencv.load(kCascade))
            std::fprintf(stderr, "cannot read %s\n", kCascade);
        settings.scale = 1.1;
        settings.minNeighbors = 3;
        settings.minSize = {30, 30};
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

std::vector<cv::Rect> opencvObjects(Setup& s)
{
    std::vector<cv::Rect> found;
    s.opencv.detectMultiScale(s.image, found, 1.1, 3, 0, {30, 30});
    return found;
}

void printObjects(const char* who, const std::vector<cv::Rect>& objects)
{
    std::printf("%s: %zu objects\n", who, objects.size());
    for (const cv::Rect& r : objects)
        std::printf("  %d %d %d %d\n", r.x, r.y, r.width, r.height);
}

void BM_OurDetector(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarkel::detectObjects(s.image, s.ours, s.settings));
}
BENCHMARK(BM_OurDetector)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvDetectMultiScale(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(opencvObjects(s));
}
BENCHMARK(BM_OpenCvDetectMultiScale)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    Setup& s = setup();
    printObjects("ours", tarkel::detectObjects(s.image, s.ours, s.settings));
    printObjects("OpenCV", opencvObjects(s));
    std::vector<cv::Rect> raw = tarkel::scanWindows(s.image, s.ours, s.settings);
    std::printf("ours before grouping: %zu windows\n", raw.size());
    // OpenCV keeps a group of more than minNeighbors windows, ours of at least as many.
    printObjects("ours, groups of more than 3", tarkel::groupWindows(raw, 4));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
