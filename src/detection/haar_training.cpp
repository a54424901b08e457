#include "detection/haar_training.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "detection/cascade_tree.h"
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

// What one leaf of a level has learnt: its single stage and, when the leaf's positives split
// into clusters that need fewer splits, a stage per cluster.
struct LeafWork {
    int leaf = -1;
    double acceptance = 0;
    double seconds = 0;
    StageOutcome single;
    std::vector<StageOutcome> clusters;
    BranchOption option;
};

// Tries 2 up to `maxClusters` clusters of the leaf's positives, each cluster's stage trained on
// its positives and all the negatives within the splits the best option so far needs; keeps
// the option that needs fewest, when it needs fewer than the single stage.
void tryClusters(LeafWork& work, const std::vector<TrainingWindow>& samples, int positives, int maxClusters,
                 const TrainingSetup& setup, const std::vector<HaarFeature>& features, SortedValues& sorted,
                 const std::function<void()>& poll, const std::function<void(const std::string&)>& print)
{
    const int minPositives = std::max(1, setup.minPositives);
    for (int k = 2; k <= maxClusters; ++k) {
        if (k * minPositives > positives) {
            print("Clusters are too small. Clustering aborted.");
            return;
        }
        const std::vector<int> cluster = clusterPositives(work.single.stage, samples, positives, k, setup.window);
        std::vector<int> sizes(k, 0);
        for (int c : cluster)
            ++sizes[c];
        if (*std::min_element(sizes.begin(), sizes.end()) < minPositives)
            return;
        const int best = work.option.clusters > 1 ? work.option.clusterSplits : work.option.singleSplits;
        std::vector<StageOutcome> stages;
        int used = 0;
        for (int c = 0; c < k && used < best; ++c) {
            std::vector<TrainingWindow> own;
            for (int i = 0; i < positives; ++i)
                if (cluster[i] == c)
                    own.push_back(samples[i]);
            own.insert(own.end(), samples.begin() + positives, samples.end());
            StageOutcome outcome = trainStage(features, own, sizes[c], setup, sorted, poll, best - used);
            if (outcome.falseAlarm > setup.maxFalseAlarm)
                break;
            used += stageSplits(outcome.stage);
            stages.push_back(std::move(outcome));
        }
        if (static_cast<int>(stages.size()) == k && used < best) {
            work.option.clusters = k;
            work.option.clusterSplits = used;
            work.clusters = std::move(stages);
        }
    }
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
    const int negatives = setup.negatives > 0 ? setup.negatives : static_cast<int>(setup.backgrounds.size());
    const float negativeRatio = setup.positives > 0 ? static_cast<float>(negatives) / setup.positives : 0.0f;
    const std::vector<HaarFeature> features = haarFeatures(win, setup.features, setup.symmetric);

    SortedValues sorted;
    bool stopWanted = false;
    const std::function<void()> poll = [&] {
        if (!stopWanted && hooks.stopRequested)
            stopWanted = hooks.stopRequested();
    };
    // One level of the cascade tree per pass: every leaf of the level gets its stage (or, when
    // it branches, its stages), and the level is written once all its leaves are decided. A
    // stop between leaves drops the unfinished level, so that a later run trains it whole.
    int totalBranchings = branchings(cascade);
    for (std::vector<int> leaves = deepestLeaves(cascade); !leaves.empty();) {
        std::vector<LeafWork> level;
        for (int leaf : leaves) {
            // The stage count bounds the stages on every path from the root.
            if (stageDepth(cascade, leaf) >= setup.stages) {
                print("Required number of stages achieved. Branch training terminated.");
                continue;
            }
            poll();
            if (stopWanted)
                return kTrainingStopped;
            const auto started = std::chrono::steady_clock::now();
            const StageFilter filter = stageFilter(cascade, leaf);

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
                continue;
            }
            if (search.kept == 0)
                return "Unable to obtain negative samples";

            LeafWork work;
            work.leaf = leaf;
            work.acceptance = acceptance;
            work.single = trainStage(features, samples, positives, setup, sorted, poll);
            work.option.singleSplits = stageSplits(work.single.stage);
            const int maxClusters =
                setup.maxTreeSplits >= 0 ? std::min(3, setup.maxTreeSplits - totalBranchings + 1) : 1;
            if (!stopWanted)
                tryClusters(work, samples, positives, maxClusters, setup, features, sorted, poll, print);
            work.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            level.push_back(std::move(work));
        }

        std::vector<BranchOption> options;
        for (const LeafWork& work : level)
            options.push_back(work.option);
        const std::vector<int> chosen = chooseBranchings(options, setup.maxTreeSplits, totalBranchings);
        // Numbered breadth first, siblings one after the other, each linked to the next.
        leaves.clear();
        for (size_t i = 0; i < level.size(); ++i) {
            std::vector<StageOutcome> made;
            if (chosen[i] > 1)
                made = std::move(level[i].clusters);
            else
                made.push_back(std::move(level[i].single));
            for (size_t j = 0; j < made.size(); ++j) {
                const int stage = static_cast<int>(cascade.stages.size());
                StageOutcome& outcome = made[j];
                outcome.stage.parent = level[i].leaf;
                outcome.stage.next = j + 1 < made.size() ? stage + 1 : -1;
                if (!writeStageFile(setup.folder, stage, outcome.stage))
                    return "Unable to write " + stageFilePath(setup.folder, stage);
                print(format("Stage %d: %d trees, hit rate %.4f, false alarm %.4f, acceptance ratio %.6f, %.1f s%s",
                             stage, static_cast<int>(outcome.stage.trees.size()), outcome.hitRate, outcome.falseAlarm,
                             level[i].acceptance, level[i].seconds,
                             outcome.treeLimitReached ? " (tree limit reached)" : ""));
                cascade.stages.push_back(std::move(outcome.stage));
                leaves.push_back(stage);
            }
        }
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
