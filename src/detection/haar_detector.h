// The cascade detector: the window's features are scaled, not the image; every window is
// normalised by its own standard deviation; stages may form a tree.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

#include "detection/haar_cascade.h"

namespace tarkel {

// The integral images of one grey image (the tilted one only when a cascade needs it).
struct HaarIntegrals {
    cv::Mat sum;     // CV_32S, (rows+1) x (cols+1)
    cv::Mat sqsum;   // CV_64F
    cv::Mat tilted;  // CV_32S or empty
};

HaarIntegrals haarIntegrals(const cv::Mat& grey, bool withTilted);

bool usesTiltedFeatures(const HaarCascade& cascade);

// A node with its rectangles turned into offsets in the integral images at one scale, and
// weights that keep the rounded feature at zero on a flat window.
struct ScaledNode {
    int offsets[3][4];
    float weights[3];
    int rectCount;
    bool tilted;
    float threshold;
    int left, right;
    float sideLeaf[2];  // the leaf values of a stump's two sides, left first
};

struct ScaledTree {
    int firstNode;
    int firstLeaf;
};

struct ScaledStage {
    int firstTree, treeCount;
    int firstNode;
    bool stumps;  // every tree a single node: its nodes lie one after another
    float threshold;
    int child = -1;  // the first stage whose parent this is
    int parent, next;
};

// The cascade prepared for one scale of one image.
struct ScaledCascade {
    std::vector<ScaledNode> nodes;
    std::vector<float> leaves;
    std::vector<ScaledTree> trees;
    std::vector<ScaledStage> stages;
    bool tree = false;
    cv::Size windowSize;     // the window at this scale
    int varianceOffsets[4];  // the inner rectangle, for the normalisation
    double inverseArea;
    cv::Rect reach;  // the offsets a window at (0, 0) reads, as a rectangle of grid points
    int sumStep;     // elements per row of the integral images
};

ScaledCascade scaleCascade(const HaarCascade& cascade, const HaarIntegrals& integrals, double factor);

// Runs the cascade on the window whose top-left corner is `at`: above 0 when every stage
// accepts it (for a tree, when a path does), 0 when the first stage rejects it, -k when
// stage k does. A window whose features would leave the image is rejected.
int evaluateWindow(const ScaledCascade& cascade, const HaarIntegrals& integrals, cv::Point at);

struct DetectSettings {
    double scale = 1.1;    // step between window sizes, above 1
    int minNeighbors = 3;  // 0 gives every accepted window
    cv::Size minSize;
};

// Every accepted window, scale by scale, row by row. `stop` is asked between scales; when it
// answers true the scan ends early.
std::vector<cv::Rect> scanWindows(const cv::Mat& image, const HaarCascade& cascade, const DetectSettings& settings,
                                  const std::function<bool()>& stop = {});

// Groups windows of similar place and size, keeps the groups of at least minNeighbors windows
// as their average rectangle, and drops those that lie inside a stronger one.
std::vector<cv::Rect> groupWindows(const std::vector<cv::Rect>& windows, int minNeighbors);

// scanWindows, then groupWindows unless minNeighbors is 0.
std::vector<cv::Rect> detectObjects(const cv::Mat& image, const HaarCascade& cascade, const DetectSettings& settings,
                                    const std::function<bool()>& stop = {});

}  // namespace tarkel
