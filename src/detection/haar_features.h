// The Haar features a training window offers: every kind at every position and size, in a
// fixed order (the order decides between splits of equal quality).
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "detection/haar_cascade.h"

namespace tarkel {

enum class FeatureSet { Basic = 0, Core = 1, All = 2 };  // All adds the 45-degree kinds

// With `symmetric`, only the features whose centre lies in the left half of the window (or on
// its middle) are offered.
std::vector<HaarFeature> haarFeatures(cv::Size window, FeatureSet set, bool symmetric);

// The feature reflected about the window's vertical middle.
HaarFeature mirroredFeature(const HaarFeature& feature, int windowWidth);

}  // namespace tarkel
