// The intensity histogram of the current image that the density tab draws.
#pragma once

#include <array>

namespace tarkel {

struct ImageEntry;

// Pixel counts of the grey levels 0 to 255.
using Histogram = std::array<float, 256>;

// Counts the raster itself when grey, its grey conversion when colour, over the pixels inside
// the contours (each once, however many contours cover it), else over the zero pixels of the
// mask, else over the whole raster. An entry without a raster gives all zeros.
Histogram computeHistogram(const ImageEntry& entry);

}  // namespace tarkel
