// The pixels a contour covers, found only within its bounding rectangle so that images with
// thousands of small contours are filled without a whole-image buffer per contour.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "annotation/annotation.h"

namespace tarkel {

// One contour filled with 255 (outline included, 8-connected) into a zeroed buffer the size of
// `rect`, the part of its bounding rectangle that lies inside the image. The pixels are those
// a fill into a whole zeroed image would give. A contour without points, or wholly outside the
// image, gives an empty rect and an empty buffer.
struct ContourFill {
    cv::Rect rect;
    cv::Mat pixels;
};

ContourFill fillContour(const Contour& contour, cv::Size imageSize);

// 255 on every pixel inside at least one contour of the chain, 0 elsewhere. Each contour is
// filled on its own, so the overlap of two contours is covered like the rest of them.
cv::Mat fillContourUnion(const std::vector<Contour>& chain, cv::Size imageSize);

}  // namespace tarkel
