// Erasing the objects of an image once their samples have been taken.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "annotation/annotation.h"

namespace tarkel {

// A copy of the 8-bit single-channel raster in which every filled contour, grown by three
// pixels, is painted over with pixels copied from random earlier positions of the result, so the
// objects disappear into texture of their surroundings. `seed` drives the random positions.
cv::Mat eraseObjects(const cv::Mat& raster, const std::vector<Contour>& chain, unsigned seed);

}  // namespace tarkel
