// The intensity histogram of the current image that the density tab draws.
#pragma once

#include <array>

namespace tarkel {

struct ImageEntry;

// 256 bins of grey levels 0 to 255 (the raster itself when grey, its grey conversion when
// colour), counted over the pixels inside the contours, else over the zero pixels of the mask,
// else over the whole raster. An entry without a raster gives all zeros.
using Histogram = std::array<float, 256>;

Histogram computeHistogram(const ImageEntry& entry);

}  // namespace tarkel
