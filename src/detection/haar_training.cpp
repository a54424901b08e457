#include "detection/haar_training.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "detection/cascade_xml.h"
#include "detection/sample_file.h"
#include "detection/stage_files.h"
#include "detection/stage_training.h"
#include "detection/training_windows.h"

namespace tarkel {

const char* const kTrainingStopped = "Training stopped after the finished stages";

namespace {

// The negative search gives up after this many passes over every background image without
// finding the windows it wants.
constexpr int kMaxBackgroundPasses = 4;

std::string format(const char* f, auto... values)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, f, values...);
    return buf;
}

// The stages loaded for resuming must form a chain or a tree whose children come after their
// parents and whose siblings are numbered one after the other.
bool validTrainingLinks(const HaarCascade& cascade)
{
    for (size_t k = 0; k < cascade.stages.size(); ++k) {
        const CascadeStage& s = cascade.stages[k];
        if (s.parent >= static_cast<int>(k) || s.parent < -1 || (s.next != -1 && s.next != static_cast<int>(k) + 1))
            return false;
    }
    return true;
}

struct NegativeSearch {
    int kept = 0;
    long examined = 0;
    bool targetReached = false;
};

// Collects windows the stages so far accept. Once every image has been scanned at least once,
// an acceptance ratio at or below the target ends the search: the cascade is then good enough.
NegativeSearch collectNegatives(BackgroundReader& reader, const StageFilter& filter, int wanted, double requiredRatio,
                                std::vector<TrainingWindow>& out, const std::function<void()>& poll)
{
    NegativeSearch search;
    const int start = reader.finishedImages();
    const int usable = reader.usableImages();
    cv::Mat window;
    while (search.kept < wanted && reader.next(window)) {
        if (++search.examined % 4096 == 0)
            poll();
        TrainingWindow w = trainingWindow(window);
        if (passesFilter(filter, w)) {
            out.push_back(std::move(w));
            ++search.kept;
        }
        const int passes = (reader.finishedImages() - start) / std::max(1, usable);
        if (passes >= 1 && static_cast<double>(search.kept) / search.examined <= requiredRatio) {
            search.targetReached = true;
            break;
        }
        if (passes >= kMaxBackgroundPasses)
            break;
    }
    return search;
}

std::string xmlPathFor(std::string folder)
{
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder + ".xml";
}

}  // namespace

std::string trainCascade(const TrainingSetup& setup, const TrainingHooks& hooks)
{
    auto print = [&](const std::string& line) {
        if (hooks.print)
            hooks.print(line);
    };
    const cv::Size win = setup.window;
    if (win.width < 3 || win.height < 3 || win.width > 256 || win.height > 256)
        return "Invalid sample size";
    HaarCascade cascade;
    std::string fault = loadStageFolder(setup.folder, win, false, cascade);
    if (!fault.empty())
        return fault;
    if (!validTrainingLinks(cascade))
        return "Invalid tree links";
    for (size_t k = 0; k < cascade.stages.size(); ++k)
        print(format("Stage %d loaded", static_cast<int>(k)));

    BackgroundReader reader(setup.backgrounds, win);
    if (setup.stages > 0 && reader.usableImages() == 0)
        return "Unable to read negative images";
    const double requiredRatio =
        std::pow(static_cast<double>(setup.maxFalseAlarm), setup.stages) / (1 + std::max(0, setup.maxTreeSplits));
    const float negativeRatio =
        setup.positives > 0 ? static_cast<float>(setup.backgrounds.size()) / setup.positives : 0.0f;
    const std::vector<HaarFeature> features = haarFeatures(win, setup.features, setup.symmetric);

    SortedValues sorted;
    bool stopWanted = false;
    const std::function<void()> poll = [&] {
        if (!stopWanted && hooks.stopRequested)
            stopWanted = hooks.stopRequested();
    };
    for (;;) {
        const int stage = static_cast<int>(cascade.stages.size());
        if (stage >= setup.stages) {
            print("Required number of stages achieved. Branch training terminated.");
            break;
        }
        poll();
        if (stopWanted)
            return kTrainingStopped;
        const auto started = std::chrono::steady_clock::now();
        const StageFilter filter = stageFilter(cascade, stage - 1);

        bool mismatch = false;
        std::vector<cv::Mat> records = readSampleFile(setup.sampleFile, win, mismatch);
        if (mismatch)
            return "Vec file sample size mismatch";
        std::vector<TrainingWindow> samples;
        int read = 0;
        for (const cv::Mat& r : records) {
            if (static_cast<int>(samples.size()) >= setup.positives)
                break;
            ++read;
            TrainingWindow w = trainingWindow(r);
            if (passesFilter(filter, w))
                samples.push_back(std::move(w));
        }
        records.clear();
        const int positives = static_cast<int>(samples.size());
        if (positives == 0)
            return "Unable to obtain positive samples";
        print(format("POS: %d %d %f", positives, read, static_cast<double>(positives) / read));

        const int wanted = std::max(1, static_cast<int>(negativeRatio * positives));
        const NegativeSearch search = collectNegatives(reader, filter, wanted, requiredRatio, samples, poll);
        const double acceptance = search.examined > 0 ? static_cast<double>(search.kept) / search.examined : 0.0;
        print(format("NEG: %d %ld %e", search.kept, search.examined, acceptance));
        if (search.targetReached || (search.kept > 0 && acceptance <= requiredRatio)) {
            print("Required leaf false alarm rate achieved. Branch training terminated.");
            break;
        }
        if (search.kept == 0)
            return "Unable to obtain negative samples";

        StageOutcome outcome = trainStage(features, samples, positives, setup, sorted, poll);
        outcome.stage.parent = stage - 1;
        outcome.stage.next = -1;
        if (!writeStageFile(setup.folder, stage, outcome.stage))
            return "Unable to write " + stageFilePath(setup.folder, stage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        print(format("Stage %d: %d trees, hit rate %.4f, false alarm %.4f, acceptance ratio %.6f, %.1f s%s", stage,
                     static_cast<int>(outcome.stage.trees.size()), outcome.hitRate, outcome.falseAlarm, acceptance,
                     seconds, outcome.treeLimitReached ? " (tree limit reached)" : ""));
        cascade.stages.push_back(std::move(outcome.stage));
    }

    // The cascade file holds every stage in the folder, read back as the detector reads them.
    HaarCascade written;
    fault = loadStageFolder(setup.folder, win, true, written);
    if (!fault.empty())
        return fault;
    if (written.stages.empty())
        return {};
    const std::string xml = xmlPathFor(setup.folder);
    if (!writeCascadeFile(xml, written))
        return "Unable to write " + xml;
    return {};
}

}  // namespace tarkel
