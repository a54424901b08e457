// Moving and placing the pixels of large rasters: the red-blue swap that colour files need on
// the way in and out, and large pages for rasters the size of a stack's pages.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>

namespace tarkel {

// Copies `pixels` three-byte pixels from `from` to `to`, exchanging the first and third byte of
// each (red-green-blue to blue-green-red and back). `from` and `to` are the same or do not
// overlap.
void swapRedAndBlue(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels);

// A raster of `rows` x `cols` of `type`, its memory asked to be backed by large pages when it
// spans several of them: filling it then takes a handful of page faults instead of thousands.
cv::Mat newLargeRaster(int rows, int cols, int type);

}  // namespace tarkel
