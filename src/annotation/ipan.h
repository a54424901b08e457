// Dominant points of a closed curve by the IPAN corner detector (two passes: inscribed
// triangles pick the candidates, then a candidate with a sharper candidate nearby drops out).
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace tarkel {

// The detector's fixed limits, in pixels and degrees.
constexpr int kIpanMinDistance = 7;
constexpr int kIpanMaxDistance = 9;
constexpr double kIpanMaxAngle = 150.0;

// The indices of the dominant points of the closed curve, ascending. `neighbourhood` is the
// distance within which a sharper candidate suppresses another: 0 means 7, and values above
// the maximum triangle side are taken as that maximum. Must not be negative.
std::vector<int> findDominantPoints(const std::vector<cv::Point>& curve, int neighbourhood);

}  // namespace tarkel
