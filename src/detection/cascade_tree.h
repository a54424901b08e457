// The cascade as a tree while it is trained: which stages training continues from, how a
// leaf's positives split into clusters, and which leaves of a level branch.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "detection/haar_cascade.h"
#include "detection/training_windows.h"

namespace tarkel {

// Links as training writes them: parents before children, siblings numbered one after the
// other under one parent and joined by `next`.
bool validTrainingLinks(const HaarCascade& cascade);

// Stages on the path from the root to `stage` (0 for -1, no stage).
int stageDepth(const HaarCascade& cascade, int stage);

// The stages training continues from: the leaves of greatest depth in their order, or -1
// alone (the root is still to be trained) when there is no stage.
std::vector<int> deepestLeaves(const HaarCascade& cascade);

// Branchings made so far: stages followed by a sibling.
int branchings(const HaarCascade& cascade);

// Internal nodes over all trees of a stage.
int stageSplits(const CascadeStage& stage);

// Splits the positives (the first `positives` samples) into `clusters` groups by k-means on the
// values of the distinct features the stage uses; the cluster of each positive, in their order.
// The same samples always give the same clusters.
std::vector<int> clusterPositives(const CascadeStage& stage, const std::vector<TrainingWindow>& samples, int positives,
                                  int clusters, cv::Size window);

// What one leaf of a level offers: the splits of its single stage and of its best branching
// (clusters > 1 when it has one).
struct BranchOption {
    int singleSplits = 0;
    int clusters = 1;
    int clusterSplits = 0;
};

// Decides which leaves branch: the option that saves the largest share of splits goes first
// while the budget of branchings lasts. Returns the stages each leaf gets (1 or its clusters)
// and adds the branchings made to `totalBranchings`.
std::vector<int> chooseBranchings(const std::vector<BranchOption>& options, int maxTreeSplits, int& totalBranchings);

}  // namespace tarkel
