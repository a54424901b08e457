// Pixels deeper than 8 bits (16-bit microscope pages, float data, number tables) shown as an
// 8-bit raster: the smallest value becomes 0 and the largest 255, linearly, so that whatever
// range the instrument used fills the grey scale. A stack takes one range for all its deep
// pages, so that grey levels compare across pages. The range is reported to the user.
#pragma once

#include <cstddef>
#include <string>

#include <opencv2/core.hpp>

namespace tarkel {

// What one mapping did: the pages it took (`pages` of them from `page` on), the depth they came
// from ("16-bit", "32-bit float") and the range that became 0..255.
struct DepthMapping {
    std::size_t page = 0;
    std::size_t pages = 1;
    std::string depth;
    double low = 0;
    double high = 0;
};

// Maps every channel of `samples` (any depth) through one linear map from the smallest to the
// largest finite value of all its channels onto 0..255, rounded. A page of one value becomes 0;
// values that are not finite (NaN, infinities) become 0 too. Gives a CV_8U Mat of the same
// channel count and fills `low` and `high` of `mapping`.
cv::Mat mapToEightBits(const cv::Mat& samples, DepthMapping& mapping);

// Widens [low, high] to take in every finite value of `samples`. Start from low = +inf and
// high = -inf; a range that stays so holds nothing finite.
void widenToFiniteRange(const cv::Mat& samples, double& low, double& high);

// Maps `samples` through the linear map from [low, high] onto 0..255, rounded; values that are
// not finite become 0, and so does everything when low == high or the range is empty.
cv::Mat mapRangeToEightBits(const cv::Mat& samples, double low, double high);

// The console line that tells the user what was done, e.g.
// "cells.tif: 16-bit page 0 mapped 112..3870 to 0..255" or, for a stack,
// "cells.tif: 16-bit pages 0 to 99 mapped 112..3870 to 0..255" (the file's name without its
// folder).
std::string depthMappingLine(const std::string& path, const DepthMapping& mapping);

}  // namespace tarkel
