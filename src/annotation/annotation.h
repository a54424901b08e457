// The annotation an image carries: its contours, in chain order, and its text labels.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace tarkel {

struct Contour {
    std::vector<cv::Point> points;
    int colour = 0;
};

struct Label {
    int x = 0;
    int y = 0;
    std::string text;  // at most 71 characters
};

}  // namespace tarkel
