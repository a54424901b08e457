// What training knows of one window (a positive sample or a background crop): its integral
// images and its normalisation factor, and how a feature or a stage of the cascade reads it.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "detection/haar_cascade.h"

namespace tarkel {

struct TrainingWindow {
    std::vector<int> sum;     // (W+1) x (H+1)
    std::vector<int> tilted;  // (W+1) x (H+1)
    float norm = 0;           // area x standard deviation of the inner rectangle; 0 when flat
};

TrainingWindow trainingWindow(const cv::Mat& window);

// A feature turned into corner offsets of the window's integral images.
struct FeatureProbe {
    int offsets[3][4];
    int weights[3];
    int rectCount;
    bool tilted;
};

FeatureProbe featureProbe(const HaarFeature& feature, cv::Size window);

inline int rawValue(const FeatureProbe& p, const TrainingWindow& w)
{
    const int* s = p.tilted ? w.tilted.data() : w.sum.data();
    int v = 0;
    for (int k = 0; k < p.rectCount; ++k) {
        const int* o = p.offsets[k];
        v += p.weights[k] * (s[o[0]] - s[o[1]] - s[o[2]] + s[o[3]]);
    }
    return v;
}

// The normalised value the splits are chosen on; 0 on a flat window.
inline float featureValue(const FeatureProbe& p, const TrainingWindow& w)
{
    return w.norm > 0 ? static_cast<float>(rawValue(p, w)) / w.norm : 0.0f;
}

// The stages a new sample must pass, with their features as probes.
struct StageFilter {
    struct Stage {
        const CascadeStage* stage;
        std::vector<std::vector<FeatureProbe>> probes;  // per tree, per node
    };
    std::vector<Stage> path;
};

// The path from the root to `last` (-1: no stage, every window passes).
StageFilter stageFilter(const HaarCascade& cascade, int last);
bool passesFilter(const StageFilter& filter, const TrainingWindow& w);

// Cuts windows from the background images: each image is first shrunk so that it just holds
// the window, scanned on a half-window grid, then scanned again at sizes growing by sqrt(2) up
// to its own size. Later passes over the images shift the grid's origin by one pixel.
class BackgroundReader {
public:
    BackgroundReader(const std::vector<cv::Mat>& images, cv::Size window);
    int usableImages() const { return usable_; }
    // The next window; false only when no image is usable.
    bool next(cv::Mat& window);
    int finishedImages() const { return finished_; }

private:
    bool nextImage();
    const std::vector<cv::Mat>& images_;
    cv::Size win_;
    int usable_ = 0;
    int last_ = 0, round_ = 0, finished_ = 0;
    bool open_ = false;
    cv::Mat src_, img_;
    float scale_ = 1;
    cv::Point off_, pt_;
};

}  // namespace tarkel
