/*
 * Reads the shape of a cascade from each stage's parent and next links and supports growing it
 * level by level. The checks, depth and leaf searches walk parent indices that point to earlier
 * stages. clusterPositives splits a stage's positives by k-means over the features that stage
 * uses. chooseBranchings spends a budget of extra branches across the leaves of a level.
 */
#include "detection/cascade_tree.h"

#include <algorithm>

namespace tarkel {

namespace {

// Only rectangles below rectCount are compared, so unused entries never make two features differ.
bool sameFeature(const HaarFeature& a, const HaarFeature& b)
{
    if (a.rectCount != b.rectCount || a.tilted != b.tilted)
        return false;
    for (int k = 0; k < a.rectCount; ++k)
        if (a.rects[k].box != b.rects[k].box || a.rects[k].weight != b.rects[k].weight)
            return false;
    return true;
}

}  // namespace

bool validTrainingLinks(const HaarCascade& cascade)
{
    const int count = static_cast<int>(cascade.stages.size());
    // Indexed by parent plus one, so the root's parent -1 lands at 0; the parent check just below
    // runs first, which keeps the index in range. Example: stage 0 with parent -1, then stages 1
    // and 2 under 0 with 1.next = 2, passes; with 1.next = -1, stage 2 fails.
    std::vector<bool> hasChild(count + 1, false);  // [parent + 1]
    for (int k = 0; k < count; ++k) {
        const CascadeStage& s = cascade.stages[k];
        if (s.parent < -1 || s.parent >= k)
            return false;
        // next may only name the very next stage, and that stage must share this parent.
        if (s.next != -1 && (s.next != k + 1 || s.next >= count || cascade.stages[s.next].parent != s.parent))
            return false;
        // A later child of the same parent must follow its elder sibling directly.
        if (hasChild[s.parent + 1] && cascade.stages[k - 1].next != k)
            return false;
        hasChild[s.parent + 1] = true;
    }
    return true;
}

// Ends because each parent index is lower than its child's. Example: stage 2 under root 0 gives
// depth 2.
int stageDepth(const HaarCascade& cascade, int stage)
{
    int depth = 0;
    for (; stage >= 0; stage = cascade.stages[stage].parent)
        ++depth;
    return depth;
}

std::vector<int> deepestLeaves(const HaarCascade& cascade)
{
    const int count = static_cast<int>(cascade.stages.size());
    if (count == 0)
        return {-1};
    // A leaf is a stage that no stage names as parent. Example: root 0, stages 1 and 2 under 0,
    // stage 3 under 1: leaves 2 (depth 2) and 3 (depth 3) give {3}.
    std::vector<bool> hasChild(count, false);
    for (const CascadeStage& s : cascade.stages)
        if (s.parent >= 0)
            hasChild[s.parent] = true;
    int deepest = 0;
    for (int k = 0; k < count; ++k)
        if (!hasChild[k])
            deepest = std::max(deepest, stageDepth(cascade, k));
    std::vector<int> leaves;
    for (int k = 0; k < count; ++k)
        if (!hasChild[k] && stageDepth(cascade, k) == deepest)
            leaves.push_back(k);
    return leaves;
}

int branchings(const HaarCascade& cascade)
{
    return static_cast<int>(std::count_if(cascade.stages.begin(), cascade.stages.end(),
                                          [](const CascadeStage& s) { return s.next != -1; }));
}

int stageSplits(const CascadeStage& stage)
{
    int splits = 0;
    for (const WeakTree& tree : stage.trees)
        splits += static_cast<int>(tree.nodes.size());
    return splits;
}

std::vector<int> clusterPositives(const CascadeStage& stage, const std::vector<TrainingWindow>& samples, int positives,
                                  int clusters, cv::Size window)
{
    // A feature used by several nodes is probed once, so the columns are the distinct features.
    std::vector<FeatureProbe> probes;
    std::vector<HaarFeature> seen;
    for (const WeakTree& tree : stage.trees)
        for (const TreeNode& node : tree.nodes)
            if (std::none_of(seen.begin(), seen.end(),
                             [&](const HaarFeature& f) { return sameFeature(f, node.feature); })) {
                seen.push_back(node.feature);
                probes.push_back(featureProbe(node.feature, window));
            }
    // Row i holds samples[i], so samples must hold at least positives windows.
    cv::Mat values(positives, static_cast<int>(probes.size()), CV_32F);
    for (int i = 0; i < values.rows; ++i)
        for (int j = 0; j < values.cols; ++j)
            values.at<float>(i, j) = featureValue(probes[j], samples[i]);
    // k-means starts from random centres: a fixed seed gives every run the same clusters.
    cv::RNG& random = cv::theRNG();
    // The global generator's state is put back afterwards, so other users of cv::theRNG are not
    // shifted by this call.
    const uint64 saved = random.state;
    random.state = 0x5eed;
    cv::Mat labels;
    cv::kmeans(values, clusters, labels, cv::TermCriteria(cv::TermCriteria::EPS | cv::TermCriteria::COUNT, 100, 1e-5),
               3, cv::KMEANS_PP_CENTERS);
    random.state = saved;
    return std::vector<int>(labels.begin<int>(), labels.end<int>());
}

// Greedy: each round takes the open option with the highest singleSplits to clusterSplits ratio
// (the first wins ties) and closes it. It grants the option's clusters only if its clusters - 1
// new branchings fit in what maxTreeSplits leaves. A refusal does not end the loop. Example:
// budget 4, total 1, A at ratio 2 and B at 1.5, each with 3 clusters: A fits (3 ≤ 4) and the total
// becomes 3; B needs 3 ≤ 2 and keeps 1.
std::vector<int> chooseBranchings(const std::vector<BranchOption>& options, int maxTreeSplits, int& totalBranchings)
{
    std::vector<int> stages(options.size(), 1);
    std::vector<bool> open(options.size());
    for (size_t i = 0; i < options.size(); ++i)
        open[i] = options[i].clusters > 1;
    for (;;) {
        int pick = -1;
        double best = 0;
        for (size_t i = 0; i < options.size(); ++i) {
            if (!open[i])
                continue;
            const double ratio = static_cast<double>(options[i].singleSplits) / options[i].clusterSplits;
            if (pick < 0 || ratio > best) {
                pick = static_cast<int>(i);
                best = ratio;
            }
        }
        if (pick < 0)
            return stages;
        open[pick] = false;
        const BranchOption& o = options[pick];
        if (o.clusters <= maxTreeSplits - totalBranchings + 1) {
            stages[pick] = o.clusters;
            totalBranchings += o.clusters - 1;
        }
    }
}

}  // namespace tarkel
