// The training engine on generated blobs: what it learns must hold on fresh data, a second run
// continues the first, and every way it can fail ends with its text.
#include <gtest/gtest.h>

#include "../../bench/haar_data.h"
#include "detection/cascade_xml.h"
#include "detection/haar_detector.h"
#include "detection/haar_training.h"
#include "detection/sample_file.h"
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
        // margin (measured: 0.31 to 0.34 for the four types), whatever their balance.
        EXPECT_GE(hits - alarms, 0.25) << static_cast<int>(type) << ": hits " << hits << ", false alarms " << alarms
                                       << "\n"
                                       << t.output;
        EXPECT_NE(t.output.find("Stage 2: "), std::string::npos);
    }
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
        {"damaged stage", [](Training& t) { writeText(stageFilePath(t.setup.folder, 0), "2\n1\n2\n"); },
         "/0/AdaBoostCARTHaarClassifier.txt: bad rectangle"},
        {"stopped", [](Training& t) { t.hooks.stopRequested = [] { return true; }; }, kTrainingStopped},
    };
    for (const Case& c : cases) {
        Training t(20, 5);
        c.spoil(t);
        const std::string error = t.run(2);
        // The reading error names the file it could not read.
        EXPECT_TRUE(error.size() >= c.error.size() &&
                    error.compare(error.size() - c.error.size(), c.error.size(), c.error) == 0)
            << c.what << ": " << error;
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
