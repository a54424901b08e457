// Training on generated blobs: about 500 positives of 20 x 20 and 100 backgrounds of 80 to 200
// pixels, Gentle AdaBoost, every feature, stumps, hit rate 0.995 and false alarm 0.5 per stage,
// 5 stages. Prints the wall and CPU time of training and, after each stage count, the held-out
// window hit rate and false alarm and the hits on scenes with blobs. Training takes as many
// negatives per stage as the background has pages: PAGES other than 100 shows what more give;
// NEGATIVES above 0 takes that many per stage from the same pages instead.
//   haar_train_bench [FOLDER [PAGES [NEGATIVES]]]   (a fresh folder under /tmp when none is given)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "../bench/haar_data.h"
#include "detection/cascade_xml.h"
#include "detection/haar_detector.h"
#include "detection/haar_training.h"
#include "detection/sample_file.h"

namespace {

using namespace tarkel;

const cv::Size kWindow(20, 20);

std::vector<cv::Mat> heldOutNegatives(int count)
{
    std::mt19937 random(4242);
    std::vector<cv::Mat> images = haardata::backgrounds(50, 80, 200, 777);
    std::vector<cv::Mat> windows;
    for (int i = 0; i < count; ++i) {
        const cv::Mat& image = images[i % images.size()];
        // Windows of 20 to 40 pixels scaled to the window, as a detector meets them.
        const int side = std::uniform_int_distribution<int>(20, 40)(random);
        cv::Rect r(std::uniform_int_distribution<int>(0, image.cols - side)(random),
                   std::uniform_int_distribution<int>(0, image.rows - side)(random), side, side);
        cv::Mat w;
        cv::resize(image(r), w, kWindow, 0, 0, cv::INTER_AREA);
        windows.push_back(w);
    }
    return windows;
}

struct SceneScore {
    int blobs = 0, found = 0, falseObjects = 0;
};

SceneScore sceneScore(const HaarCascade& cascade)
{
    SceneScore score;
    DetectSettings settings;
    settings.scale = 1.1;
    settings.minNeighbors = 3;
    for (unsigned seed = 0; seed < 10; ++seed) {
        std::vector<cv::Rect> places;
        const cv::Mat image = haardata::scene({320, 240}, kWindow, 6, 900 + seed, places);
        const std::vector<cv::Rect> objects = detectObjects(image, cascade, settings);
        score.blobs += static_cast<int>(places.size());
        std::vector<bool> used(objects.size(), false);
        for (const cv::Rect& p : places)
            for (size_t k = 0; k < objects.size(); ++k) {
                const cv::Point c = (objects[k].tl() + objects[k].br()) / 2;
                if (!used[k] && p.contains(c) && objects[k].width < 2 * p.width && 2 * objects[k].width > p.width) {
                    used[k] = true;
                    ++score.found;
                    break;
                }
            }
        for (bool u : used)
            score.falseObjects += !u;
    }
    return score;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder =
        argc > 1 ? argv[1]
                 : (std::filesystem::temp_directory_path() / ("haar-train-bench-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TrainingSetup setup;
    setup.folder = folder + "/cascade";
    setup.sampleFile = folder + "/blobs.vec";
    const std::vector<cv::Mat> positives = haardata::positives(kWindow, 500, 1);
    if (!writeSampleFile(setup.sampleFile, positives, kWindow).empty())
        return 1;
    const int pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    setup.backgrounds = haardata::backgrounds(pages, 80, 200, 2);
    setup.positives = 500;
    setup.negatives = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
    // Room to keep the feature values of 500 positives and 1000 negatives (the same results
    // either way, only faster).
    setup.memoryBudget = size_t(2) << 30;
    setup.stages = 5;
    setup.splits = 1;
    setup.minHitRate = 0.995f;
    setup.maxFalseAlarm = 0.5f;
    setup.weightFraction = 0.9f;
    setup.features = FeatureSet::All;
    setup.boosting = Boosting::Gentle;
    setup.splitError = 2;
    setup.maxTreeSplits = 2;
    TrainingHooks hooks;
    hooks.print = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    const std::string error = trainCascade(setup, hooks);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (!error.empty()) {
        std::printf("error: %s\n", error.c_str());
        return 1;
    }
    std::printf("training: %.1f s wall, %.1f s CPU\n", seconds, cpu);

    HaarCascade cascade;
    if (!readCascadeFile(setup.folder + ".xml", cascade).empty())
        return 1;
    const std::vector<cv::Mat> heldPositives = haardata::positives(kWindow, 1000, 100000);
    const std::vector<cv::Mat> heldNegatives = heldOutNegatives(5000);
    std::printf("stages\twindow hit rate\twindow false alarm\tscene blobs found\tfalse objects\n");
    const size_t all = cascade.stages.size();
    for (size_t k = 1; k <= all; ++k) {
        HaarCascade first = cascade;
        first.stages.resize(k);
        const SceneScore s = sceneScore(first);
        std::printf("%zu\t%.4f\t%.4f\t%d/%d\t%d\n", k, haardata::acceptedShare(first, heldPositives),
                    haardata::acceptedShare(first, heldNegatives), s.found, s.blobs, s.falseObjects);
    }
    return 0;
}
