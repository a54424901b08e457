// A boosted Haar cascade as the detector and the training engine share it: stages of trees
// whose nodes test one Haar feature, linked as a chain or as a tree of stages.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <string>
#include <vector>

namespace tarkel {

struct HaarRect {
    cv::Rect box;  // upright: top-left corner; tilted: top vertex, w steps down-right, h down-left
    float weight = 0;
};

struct HaarFeature {
    std::array<HaarRect, 3> rects;
    int rectCount = 0;  // 2 or 3
    bool tilted = false;
    std::string kind;  // "haar_x2" and so on; empty when the file did not name it
};

// A side link above 0 is the index of another node of the same tree; 0 or below is a leaf,
// whose value is leaves[-link].
struct TreeNode {
    HaarFeature feature;
    float threshold = 0;
    int left = 0;
    int right = 0;
};

struct WeakTree {
    std::vector<TreeNode> nodes;
    std::vector<float> leaves;  // nodes.size() + 1 values
};

struct CascadeStage {
    std::vector<WeakTree> trees;
    float threshold = 0;
    int parent = -1;  // -1 for the root
    int next = -1;    // the next sibling, -1 for none
};

struct HaarCascade {
    cv::Size window;
    std::vector<CascadeStage> stages;
};

// A cascade a detector can run: positive window, stages with trees of valid links, rectangles
// inside the window, parents before their children and siblings in sequence. Returns the
// reason when it is not, empty when it is.
std::string cascadeFault(const HaarCascade& cascade);

// Why the trees of one stage cannot be evaluated in the window (a link outside its tree or back
// to a node before it, a rectangle outside the window), empty when they can.
std::string stageTreeFault(const CascadeStage& stage, cv::Size window);

// Whether a stage's links make the cascade a tree rather than a plain chain.
bool isTreeCascade(const HaarCascade& cascade);

// The leaf a sample reaches in one tree, given the feature values of its nodes on demand.
template <class FeatureValue>
float treeOutput(const WeakTree& tree, FeatureValue&& valueOfNode)
{
    int link = 0;
    do {
        const TreeNode& node = tree.nodes[link];
        link = valueOfNode(link) < node.threshold ? node.left : node.right;
    } while (link > 0);
    return tree.leaves[-link];
}

}  // namespace tarkel
