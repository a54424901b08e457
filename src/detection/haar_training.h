// The training engine: grows a cascade of boosted tree classifiers over Haar features, stage
// by stage, from positive samples (a ".vec" file) and windows cut from background images that
// the stages so far wrongly accept. Each finished stage is written to the training folder at
// once; a folder that already holds stages is continued after its last one.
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
    int maxTreeSplits = 0;           // enters only the target false-alarm rate: stages always form a chain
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
