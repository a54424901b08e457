// The content of a rotated box, cut out of a raster upright: the pixels of Fit samples and of the
// mouse's box transforms.
#pragma once

#include <opencv2/core.hpp>

namespace tarkel {

// Samples the box (in the convention of normalizedBox) from the raster into a patch of
// (int) width x (int) height pixels with the raster's type, then resizes the patch to `size`
// when that differs (area interpolation when shrinking both ways, linear otherwise). Points
// outside the raster take the nearest edge pixel. A box whose patch would have no pixels gives
// a zero-filled image of `size`.
cv::Mat boxContent(const cv::Mat& raster, const cv::RotatedRect& box, cv::Size size);

}  // namespace tarkel
