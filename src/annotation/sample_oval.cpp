#include "annotation/sample_oval.h"

#include <cmath>

namespace tarkel {

std::vector<cv::Point> sampleOval(int width, int height)
{
    // Computed directly: this OpenCV's ellipse2Poly runs the other way round.
    const int a = width / 2, b = height / 2;
    std::vector<cv::Point> points;
    points.reserve(24);
    for (int degrees = 0; degrees < 360; degrees += 15) {
        double t = degrees * CV_PI / 180;
        points.emplace_back(static_cast<int>(std::lround(a * std::cos(t))),
                            -static_cast<int>(std::lround(b * std::sin(t))));
    }
    return points;
}

}  // namespace tarkel
