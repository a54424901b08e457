// The training engine on generated blobs: what it learns must hold on fresh data, a second run
// continues the first, and every way it can fail ends with its text.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include "../../bench/haar_data.h"
#include "detection/cascade_tree.h"
#include "detection/cascade_xml.h"
#include "detection/haar_detector.h"
#include "detection/haar_training.h"
#include "detection/haar_features.h"
#include "detection/sample_file.h"
#include "detection/stage_files.h"
#include "detection/training_windows.h"
#include "haar_examples.h"

namespace tarkel::test {
namespace {

const cv::Size kWindow(20, 20);

struct Training {
    ScratchFolder dir;
    TrainingSetup setup;
    std::string output;
    TrainingHooks hooks;

    explicit Training(int positives = 120, int backgrounds = 40)
    {
        setup.folder = dir / "blobs";
        setup.sampleFile = dir / "blobs.vec";
        EXPECT_EQ(writeSampleFile(setup.sampleFile, haardata::positives(kWindow, positives, 1), kWindow), "");
        setup.backgrounds = haardata::backgrounds(backgrounds, 50, 110, 2);
        setup.positives = positives;
        setup.features = FeatureSet::Basic;
        setup.splitError = 2;
        setup.maxTreeSplits = 2;
        hooks.print = [this](const std::string& line) { output += line + "\n"; };
    }
    std::string run(int stages)
    {
        setup.stages = stages;
        return trainCascade(setup, hooks);
    }
};

std::vector<cv::Mat> freshBackgroundWindows(int count)
{
    std::vector<cv::Mat> windows;
    std::vector<cv::Mat> images = haardata::backgrounds(count / 16, 80, 80, 99);
    for (const cv::Mat& image : images)
        for (int y = 0; y + 20 <= 80; y += 20)
            for (int x = 0; x + 20 <= 80; x += 20)
                windows.push_back(image(cv::Rect(x, y, 20, 20)).clone());
    return windows;
}

TEST(HaarTraining, EveryBoostingTypeLearnsBlobsThatHoldOnFreshData)
{
    for (Boosting type : {Boosting::Gentle, Boosting::Logit, Boosting::Real, Boosting::Discrete}) {
        Training t;
        t.setup.boosting = type;
        t.setup.splits = type == Boosting::Gentle ? 2 : 1;
        ASSERT_EQ(t.run(3), "") << t.output;
        HaarCascade cascade;
        ASSERT_EQ(readCascadeFile(t.dir / "blobs.xml", cascade), "");
        EXPECT_EQ(cascade.stages.size(), 3u);
        const double hits = haardata::acceptedShare(cascade, haardata::positives(kWindow, 300, 5000));
        const double alarms = haardata::acceptedShare(cascade, freshBackgroundWindows(640));
        // The detector reads the cascade as training built it: the training samples pass.
        EXPECT_GE(haardata::acceptedShare(cascade, haardata::positives(kWindow, 120, 1)), 0.99)
            << static_cast<int>(type);
        // Three stages of 40 negatives each separate fresh blobs from fresh texture by a wide
        // margin (measured: 0.80 to 0.83 for the four types), whatever their balance.
        EXPECT_GE(hits - alarms, 0.7) << static_cast<int>(type) << ": hits " << hits << ", false alarms " << alarms
                                      << "\n"
                                      << t.output;
        EXPECT_NE(t.output.find("Stage 2: "), std::string::npos);
    }
}

TEST(HaarTraining, FeatureSetsAndTheirSymmetricHalves)
{
    // Counts of the feature enumeration (the full sets' counts are what other trainers print).
    struct Case {
        cv::Size window;
        FeatureSet set;
        size_t all, symmetric;
    } cases[] = {
        {{20, 20}, FeatureSet::Basic, 78460, 41910},  {{20, 20}, FeatureSet::Core, 101329, 54189},
        {{20, 20}, FeatureSet::All, 125199, 67074},   {{24, 24}, FeatureSet::Basic, 162336, 85848},
        {{24, 24}, FeatureSet::Core, 210400, 111360}, {{24, 24}, FeatureSet::All, 261600, 138694},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(haarFeatures(c.window, c.set, false).size(), c.all) << c.window << static_cast<int>(c.set);
        EXPECT_EQ(haarFeatures(c.window, c.set, true).size(), c.symmetric) << c.window << static_cast<int>(c.set);
    }
}

// Symmetric training offers left-half features only and mirrors every second tree of a stage,
// refitting its split on the mirrored feature: the mirrored stump is the best least-squares
// split on that feature for the weights the first tree left. The blobs sit left of the middle,
// so the features that find them are not their own mirror images.
TEST(HaarTraining, SymmetricTrainingMirrorsEverySecondTreeAndRefitsIt)
{
    Training t;
    std::vector<cv::Mat> blobs;
    std::mt19937 random(3);
    for (unsigned i = 0; i < static_cast<unsigned>(t.setup.positives); ++i) {
        blobs.push_back(haardata::background(kWindow, 500 + i));
        haardata::drawBlob(blobs.back(), {6, 10}, 9, random);
    }
    ASSERT_EQ(writeSampleFile(t.setup.sampleFile, blobs, kWindow), "");
    t.setup.symmetric = true;
    t.setup.boosting = Boosting::Gentle;
    t.setup.weightFraction = 0;  // every sample takes part in every split
    t.setup.maxFalseAlarm = 0.05f;
    ASSERT_EQ(t.run(1), "") << t.output;
    CascadeStage stage;
    ASSERT_EQ(parseStageText(fileText(stageFilePath(t.setup.folder, 0)), stage, false), "");
    ASSERT_GE(stage.trees.size(), 2u);
    for (size_t k = 0; k < stage.trees.size(); ++k) {
        const cv::Rect whole = stage.trees[k].nodes[0].feature.rects[0].box;  // covers the feature
        const int twiceCentre = 2 * whole.x + whole.width;
        if (k % 2 == 0)
            EXPECT_LE(twiceCentre, kWindow.width) << k;
        else
            EXPECT_GE(twiceCentre, kWindow.width) << k;
    }
    const cv::Rect mirroredWhole = stage.trees[1].nodes[0].feature.rects[0].box;
    ASSERT_GT(2 * mirroredWhole.x + mirroredWhole.width, kWindow.width);

    // The samples of stage 0: every positive, then the first windows of the background scan.
    std::vector<TrainingWindow> samples;
    for (const cv::Mat& p : blobs)
        samples.push_back(trainingWindow(p));
    const int positives = static_cast<int>(samples.size());
    BackgroundReader reader(t.setup.backgrounds, kWindow);
    cv::Mat window;
    for (size_t k = 0; k < t.setup.backgrounds.size() && reader.next(window); ++k)
        samples.push_back(trainingWindow(window));
    auto valuesOf = [&](const TreeNode& node) {
        const FeatureProbe probe = featureProbe(node.feature, kWindow);
        std::vector<double> v;
        for (const TrainingWindow& s : samples)
            v.push_back(featureValue(probe, s));
        return v;
    };
    // Gentle AdaBoost weights after the first tree.
    const TreeNode& first = stage.trees[0].nodes[0];
    const std::vector<double> firstValues = valuesOf(first);
    std::vector<double> w, y;
    double total = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        y.push_back(static_cast<int>(i) < positives ? 1 : -1);
        const double out = stage.trees[0].leaves[firstValues[i] < first.threshold ? 0 : 1];
        w.push_back(std::exp(-out * y[i]));
        total += w.back();
    }
    // The least-squares error of splitting the second tree's feature at a threshold, and the
    // weighted means of the two sides.
    const TreeNode& mirrored = stage.trees[1].nodes[0];
    const std::vector<double> v = valuesOf(mirrored);
    auto split = [&](double threshold, double& left, double& right) {
        double wl = 0, wyl = 0, wr = 0, wyr = 0;
        for (size_t i = 0; i < v.size(); ++i)
            (v[i] < threshold ? wl : wr) += w[i] / total, (v[i] < threshold ? wyl : wyr) += w[i] / total * y[i];
        left = wl > 0 ? wyl / wl : 0;
        right = wr > 0 ? wyr / wr : 0;
        return 1 - (wl > 0 ? wyl * wyl / wl : 0) - (wr > 0 ? wyr * wyr / wr : 0);
    };
    double left = 0, right = 0;
    const double error = split(mirrored.threshold, left, right);
    EXPECT_NEAR(stage.trees[1].leaves[0], left, 1e-4);
    EXPECT_NEAR(stage.trees[1].leaves[1], right, 1e-4);
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    double best = error;
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] != sorted[i - 1]) {
            double l, r;
            best = std::min(best, split((sorted[i] + sorted[i - 1]) / 2, l, r));
        }
    EXPECT_LE(error, best + 1e-6);
}

TEST(HaarTraining, ThreadsAndKeptValuesDoNotChangeWhatIsLearnt)
{
    struct Case {
        int threads;
        size_t memoryBudget;  // 0: values sorted anew for every split instead of kept
    } cases[] = {{1, TrainingSetup().memoryBudget},
                 {2, TrainingSetup().memoryBudget},
                 {3, TrainingSetup().memoryBudget},
                 {2, 0}};
    const int threadsBefore = cv::getNumThreads();
    std::vector<std::string> learnt;
    for (const Case& c : cases) {
        cv::setNumThreads(c.threads);
        Training t;
        t.setup.splits = 2;
        t.setup.memoryBudget = c.memoryBudget;
        EXPECT_EQ(t.run(2), "") << t.output;
        learnt.push_back(fileText(stageFilePath(t.setup.folder, 0)) + fileText(stageFilePath(t.setup.folder, 1)));
    }
    cv::setNumThreads(threadsBefore);
    for (size_t k = 1; k < learnt.size(); ++k)
        EXPECT_EQ(learnt[k], learnt[0]) << cases[k].threads << " threads, budget " << cases[k].memoryBudget;
}

TEST(HaarTraining, SecondRunContinuesAfterTheFinishedStages)
{
    Training t;
    ASSERT_EQ(t.run(2), "");
    const std::string stage0 = fileText(stageFilePath(t.setup.folder, 0));
    const std::string stage1 = fileText(stageFilePath(t.setup.folder, 1));
    t.output.clear();
    ASSERT_EQ(t.run(4), "");
    EXPECT_EQ(fileText(stageFilePath(t.setup.folder, 0)), stage0);
    EXPECT_EQ(fileText(stageFilePath(t.setup.folder, 1)), stage1);
    EXPECT_EQ(countStageFiles(t.setup.folder), 4);
    EXPECT_NE(t.output.find("Stage 0 loaded\nStage 1 loaded\n"), std::string::npos);
    EXPECT_EQ(t.output.find("Stage 1: "), std::string::npos);
    HaarCascade cascade;
    ASSERT_EQ(readCascadeFile(t.dir / "blobs.xml", cascade), "");
    EXPECT_EQ(cascade.stages.size(), 4u);
    EXPECT_EQ(cascade.stages[3].parent, 2);
}

// Two kinds of object: small bright blobs left of the window's middle and right of it. One
// stage must find both places; a stage per kind does with fewer splits.
std::vector<cv::Mat> leftAndRightBlobs(int count, unsigned seed)
{
    std::vector<cv::Mat> blobs;
    std::mt19937 random(seed);
    for (int i = 0; i < count; ++i) {
        blobs.push_back(haardata::background(kWindow, seed * 7919u + static_cast<unsigned>(i)));
        haardata::drawBlob(blobs.back(), {i % 2 == 0 ? 5.5f : 14.5f, 10}, 9, random);
    }
    return blobs;
}

std::vector<cv::Mat> everySecond(const std::vector<cv::Mat>& all, size_t first)
{
    std::vector<cv::Mat> out;
    for (size_t i = first; i < all.size(); i += 2)
        out.push_back(all[i]);
    return out;
}

TEST(HaarTraining, PositivesOfTwoKindsBranchTheCascade)
{
    Training t;
    ASSERT_EQ(writeSampleFile(t.setup.sampleFile, leftAndRightBlobs(t.setup.positives, 1), kWindow), "");
    t.setup.minPositives = 20;
    ASSERT_EQ(t.run(2), "") << t.output;
    HaarCascade trained;
    ASSERT_EQ(loadStageFolder(t.setup.folder, kWindow, false, trained), "");
    ASSERT_TRUE(validTrainingLinks(trained)) << t.output;
    ASSERT_GT(branchings(trained), 0) << t.output;
    EXPECT_LE(branchings(trained), t.setup.maxTreeSplits);
    const std::vector<int> firstLeaves = deepestLeaves(trained);
    for (int leaf : firstLeaves)
        EXPECT_EQ(stageDepth(trained, leaf), 2);
    // Siblings share their parent and are linked one after the other; the last has no next.
    for (size_t k = 0; k < trained.stages.size(); ++k) {
        const CascadeStage& s = trained.stages[k];
        if (s.next != -1) {
            EXPECT_EQ(trained.stages[s.next].parent, s.parent) << k;
        } else if (k + 1 < trained.stages.size()) {
            EXPECT_NE(trained.stages[k + 1].parent, s.parent) << k;
        }
    }

    // A third level continues from every deepest leaf; what was there stays as it was.
    std::vector<std::string> before;
    for (size_t k = 0; k < trained.stages.size(); ++k)
        before.push_back(fileText(stageFilePath(t.setup.folder, static_cast<int>(k))));
    // A stop while the level's first leaf trains drops the level: no stage of it is written.
    ASSERT_GT(firstLeaves.size(), 1u);
    bool started = false;
    t.hooks.print = [&](const std::string& line) { started = started || line.rfind("POS:", 0) == 0; };
    t.hooks.stopRequested = [&] { return started; };
    EXPECT_EQ(t.run(3), kTrainingStopped);
    EXPECT_EQ(countStageFiles(t.setup.folder), static_cast<int>(before.size()));
    t.hooks.stopRequested = nullptr;
    t.hooks.print = [&](const std::string& line) { t.output += line + "\n"; };
    t.output.clear();
    ASSERT_EQ(t.run(3), "") << t.output;
    HaarCascade grown;
    ASSERT_EQ(loadStageFolder(t.setup.folder, kWindow, false, grown), "");
    ASSERT_GT(grown.stages.size(), before.size()) << t.output;
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(fileText(stageFilePath(t.setup.folder, static_cast<int>(k))), before[k]) << k;
    std::vector<int> parents;
    for (size_t k = before.size(); k < grown.stages.size(); ++k)
        if (parents.empty() || parents.back() != grown.stages[k].parent)
            parents.push_back(grown.stages[k].parent);
    EXPECT_EQ(parents, firstLeaves);
    EXPECT_TRUE(validTrainingLinks(grown));

    // The cascade file is the tree, and the detector finds both kinds on fresh samples.
    HaarCascade cascade;
    ASSERT_EQ(readCascadeFile(t.dir / "blobs.xml", cascade), "");
    ASSERT_EQ(cascade.stages.size(), grown.stages.size());
    for (size_t k = 0; k < cascade.stages.size(); ++k) {
        EXPECT_EQ(cascade.stages[k].parent, grown.stages[k].parent) << k;
        EXPECT_EQ(cascade.stages[k].next, grown.stages[k].next) << k;
    }
    const std::vector<cv::Mat> fresh = leftAndRightBlobs(400, 7000);
    const double left = haardata::acceptedShare(cascade, everySecond(fresh, 0));
    const double right = haardata::acceptedShare(cascade, everySecond(fresh, 1));
    const double alarms = haardata::acceptedShare(cascade, freshBackgroundWindows(640));
    EXPECT_GE(left - alarms, 0.6) << left << " " << alarms << "\n" << t.output;
    EXPECT_GE(right - alarms, 0.6) << right << " " << alarms << "\n" << t.output;
}

// Where no branch could keep minpos positives, the cascade is the chain that training without
// branchings gives, stage file for stage file.
TEST(HaarTraining, TooFewPositivesForClustersLeaveTheChainAsItIs)
{
    struct Case {
        int maxTreeSplits, minPositives;
        bool tried;
    } cases[] = {{0, 20, false}, {2, 61, true}, {2, 500, true}};
    std::vector<std::string> learnt;
    for (const Case& c : cases) {
        Training t;
        ASSERT_EQ(writeSampleFile(t.setup.sampleFile, leftAndRightBlobs(t.setup.positives, 1), kWindow), "");
        t.setup.maxTreeSplits = c.maxTreeSplits;
        t.setup.minPositives = c.minPositives;
        ASSERT_EQ(t.run(2), "") << t.output;
        EXPECT_EQ(t.output.find("Clusters are too small. Clustering aborted.") != std::string::npos, c.tried)
            << c.maxTreeSplits << " " << c.minPositives;
        ASSERT_EQ(countStageFiles(t.setup.folder), 2) << t.output;
        learnt.push_back(fileText(stageFilePath(t.setup.folder, 0)) + fileText(stageFilePath(t.setup.folder, 1)));
        EXPECT_EQ(learnt.back(), learnt.front()) << c.maxTreeSplits << " " << c.minPositives;
    }
}

TEST(HaarTraining, FailuresEndWithTheirText)
{
    struct Case {
        const char* what;
        std::function<void(Training&)> spoil;
        std::string error;
    } cases[] = {
        {"no usable background",
         [](Training& t) {
             t.setup.backgrounds = {cv::Mat(100, 100, CV_8UC3), cv::Mat(10, 100, CV_8UC1)};
         },
         "Unable to read negative images"},
        {"empty sample file", [](Training& t) { writeSampleFile(t.setup.sampleFile, {}, kWindow); },
         "Unable to obtain positive samples"},
        {"missing sample file", [](Training& t) { t.setup.sampleFile += ".none"; },
         "Unable to obtain positive samples"},
        {"other sample size",
         [](Training& t) {
             t.setup.window = {24, 24};
         },
         "Vec file sample size mismatch"},
        {"links", [](Training& t) { writeText(stageFilePath(t.setup.folder, 0), std::string(kExampleStage1)); },
         "Invalid tree links"},
        {"sibling of another parent",
         [](Training& t) {
             std::string root = kExampleStage0;
             writeText(stageFilePath(t.setup.folder, 0), root.replace(root.size() - 3, 3, "1\n"));
             writeText(stageFilePath(t.setup.folder, 1), std::string(kExampleStage1));
         },
         "Invalid tree links"},
        {"damaged stage", [](Training& t) { writeText(stageFilePath(t.setup.folder, 0), "2\n1\n2\n"); },
         "/0/AdaBoostCARTHaarClassifier.txt: bad rectangle"},
        // Trees the detector refuses: training must not walk them either.
        {"node link beyond the tree",
         [](Training& t) {
             writeText(stageFilePath(t.setup.folder, 0),
                       withText(kExampleStage0, "1.250000e-03 0 -1", "1.250000e-03 0 7"));
         },
         "/0/AdaBoostCARTHaarClassifier.txt: bad node link"},
        {"node linking to itself",
         [](Training& t) {
             writeText(stageFilePath(t.setup.folder, 0), kExampleStage0);
             writeText(stageFilePath(t.setup.folder, 1),
                       withText(kExampleStage1, "4.700000e-03 -1 -2", "4.700000e-03 1 -2"));
         },
         "/1/AdaBoostCARTHaarClassifier.txt: bad node link"},
        {"leaf beyond the values",
         [](Training& t) {
             writeText(stageFilePath(t.setup.folder, 0),
                       withText(kExampleStage0, "1.250000e-03 0 -1", "1.250000e-03 0 -2"));
         },
         "/0/AdaBoostCARTHaarClassifier.txt: bad node link"},
        {"rectangle outside the window",
         [](Training& t) {
             writeText(stageFilePath(t.setup.folder, 0), withText(kExampleStage0, "2 4 16 8 0 -1", "2 4 19 8 0 -1"));
         },
         "/0/AdaBoostCARTHaarClassifier.txt: feature rectangle outside the window"},
        {"tilted rectangle outside the window",
         [](Training& t) {
             writeText(stageFilePath(t.setup.folder, 0), withText(kExampleStage0, "10 2 8 3 0 -1", "10 2 8 13 0 -1"));
         },
         "/0/AdaBoostCARTHaarClassifier.txt: feature rectangle outside the window"},
        {"stopped", [](Training& t) { t.hooks.stopRequested = [] { return true; }; }, kTrainingStopped},
    };
    for (const Case& c : cases) {
        Training t(20, 5);
        c.spoil(t);
        const int stagesBefore = countStageFiles(t.setup.folder);
        const std::string error = t.run(2);
        // The reading error names the file it could not read.
        EXPECT_TRUE(error.size() >= c.error.size() &&
                    error.compare(error.size() - c.error.size(), c.error.size(), c.error) == 0)
            << c.what << ": " << error;
        EXPECT_EQ(countStageFiles(t.setup.folder), stagesBefore) << c.what;
        EXPECT_FALSE(std::filesystem::exists(t.dir / "blobs.xml")) << c.what;
    }
}

TEST(HaarTraining, StopFinishesTheStageInProgress)
{
    // Asked first as stage 0 starts (no), then while it trains (yes): stage 0 is kept.
    Training t(20, 5);
    int asked = 0;
    t.hooks.stopRequested = [&] { return ++asked > 1; };
    EXPECT_EQ(t.run(3), kTrainingStopped);
    EXPECT_EQ(countStageFiles(t.setup.folder), 1);
    EXPECT_FALSE(std::filesystem::exists(t.dir / "blobs.xml"));
}

TEST(HaarTraining, NegativeSearchEndsWhenTheBackgroundYieldsNothing)
{
    // A first stage that accepts windows with a bright centre only, and flat backgrounds: no
    // window is left to find for the second stage.
    Training t(40, 1);
    writeText(stageFilePath(t.setup.folder, 0),
              "1\n1\n2\n1 1 18 18 0 1\n7 7 6 6 0 -9\nhaar_point\n"
              "-2.000000e-01 0 -1\n1.000000e+00 -1.000000e+00 \n0.000000e+00\n\n-1\n-1\n");
    t.setup.backgrounds = {cv::Mat(60, 60, CV_8UC1, cv::Scalar(90)), cv::Mat(40, 70, CV_8UC1, cv::Scalar(160))};
    ASSERT_EQ(t.run(3), "");
    EXPECT_NE(t.output.find("Required leaf false alarm rate achieved. Branch training terminated."), std::string::npos)
        << t.output;
    EXPECT_EQ(countStageFiles(t.setup.folder), 1);
    EXPECT_TRUE(std::filesystem::exists(t.dir / "blobs.xml"));
}

}  // namespace
}  // namespace tarkel::test
