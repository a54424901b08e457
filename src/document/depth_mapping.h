// Pixels deeper than 8 bits (16-bit microscope pages, float data, number tables) shown as an
// 8-bit raster: the page's own smallest value becomes 0 and its largest 255, linearly, so that
// whatever range the instrument used fills the grey scale. The range is reported to the user.
#pragma once

#include <cstddef>
#include <string>

#include <opencv2/core.hpp>

namespace tarkel {

// What one mapping did: the depth it came from ("16-bit", "32-bit float") and the range that
// became 0..255.
struct DepthMapping {
    std::size_t page = 0;
    std::string depth;
    double low = 0;
    double high = 0;
};

// Maps every channel of `samples` (any depth) through one linear map from the smallest to the
// largest finite value of all its channels onto 0..255, rounded. A page of one value becomes 0;
// values that are not finite (NaN, infinities) become 0 too. Gives a CV_8U Mat of the same
// channel count and fills `low` and `high` of `mapping`.
cv::Mat mapToEightBits(const cv::Mat& samples, DepthMapping& mapping);

// The console line that tells the user what was done, e.g.
// "cells.tif: 16-bit page 0 mapped 112..3870 to 0..255" (the file's name without its folder).
std::string depthMappingLine(const std::string& path, const DepthMapping& mapping);

}  // namespace tarkel
