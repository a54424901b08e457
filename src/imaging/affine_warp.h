// The affine warp of the first OpenCV releases, which the shading correction and the write-back
// of box contents rely on: this OpenCV's transparent border drops the source's last row and
// column, so its results differ at the edges.
#pragma once

#include <opencv2/core.hpp>

namespace tarkel {

// The inverse of a 2 x 3 affine map; a singular map gives all zero coefficients.
cv::Matx23d invertAffine(const cv::Matx23d& map);

// Warps `src` into `dst` by `forward`, which maps source to destination coordinates; bilinear,
// weights in 10-bit fixed point, rounded. A destination pixel is written when the integer part
// of its source coordinate lies in -1 .. size - 1 (neighbours clamped into the source); the
// others keep their values. Both images may be windows of larger planes: `src` holds the
// pixels of the rectangle at `srcOrigin` in a source plane of `srcPlane` size, and `dst` those
// of the rectangle at `dstOrigin` in the destination plane. The two must have the same type
// (8-bit, any channel count).
void warpAffineKeepOutside(const cv::Mat& src, cv::Point srcOrigin, cv::Size srcPlane, cv::Mat& dst,
                           cv::Point dstOrigin, const cv::Matx23d& forward);

}  // namespace tarkel
