// The outline of the sample-size oval that the user drops on the image to judge sizes.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace tarkel {

// The 24 points of the ellipse with half-axes width / 2 and height / 2 (integer division),
// centred at the origin, for 0, 15, ..., 345 degrees, running anticlockwise on the screen:
// (a, 0) first, then upwards (negative y).
std::vector<cv::Point> sampleOval(int width, int height);

}  // namespace tarkel
