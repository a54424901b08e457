// The training engine: grows a cascade of boosted tree classifiers over Haar features, stage
// by stage, from positive samples (a ".vec" file) and windows cut from background images that
// the stages so far wrongly accept. Where the positives fall into clusters that separate stages
// learn with fewer splits, the cascade branches into a tree. The stages of each level are
// written to the training folder as soon as the level is finished; a folder that already holds
// stages is continued from its deepest ones.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

#include "detection/haar_features.h"

namespace tarkel {

enum class Boosting { Discrete = 0, Real = 1, Logit = 2, Gentle = 3 };

struct TrainingSetup {
    std::string folder;
    std::string sampleFile;
    std::vector<cv::Mat> backgrounds;  // only 8-bit grey images at least the window's size are used
    int positives = 0;                 // samples to draw per stage
    int stages = 0;
    int splits = 1;               // internal nodes of each tree
    float minHitRate = 0.995f;    // per stage
    float maxFalseAlarm = 0.5f;   // per stage
    float weightFraction = 0.9f;  // share of the weight the trees are grown on
    FeatureSet features = FeatureSet::All;
    bool symmetric = false;
    bool equalWeights = true;
    cv::Size window{20, 20};
    Boosting boosting = Boosting::Gentle;
    int splitError = 3;              // 0 misclassification, 1 Gini, 2 entropy, 3 least squares
    int maxTreeSplits = 0;           // branchings of the cascade tree; 0 or less: a plain chain of stages
    int minPositives = 500;          // positives each branch must keep for the cascade to branch
    int negatives = 0;               // negatives per stage for `positives` positives; 0: one per background image
    size_t memoryBudget = 1u << 30;  // feature values are kept sorted in memory when they fit
};

struct TrainingHooks {
    std::function<void(const std::string&)> print;  // one line, without its line break
    // Asked often while training runs (the window repaints meanwhile); once it answers true,
    // training ends after the stage in progress.
    std::function<bool()> stopRequested;
};

// The text training stops with when asked to stop.
extern const char* const kTrainingStopped;

// Empty when training ended as it should (the XML cascade then is written beside the folder);
// otherwise the error text. Finished stages stay in the folder either way.
std::string trainCascade(const TrainingSetup& setup, const TrainingHooks& hooks);

}  // namespace tarkel
