// The grey formula written out, as the oracle of the capture tests.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

namespace tarkel::test {

// The grey level of a blue-green-red pixel: 0.299 R + 0.587 G + 0.114 B in 14-bit fixed point.
inline int expectedGrey(int b, int g, int r) { return (9617 * g + 4899 * r + 1868 * b + 8192) >> 14; }

inline cv::Mat expectedGreyImage(const cv::Mat& bgr)
{
    cv::Mat grey(bgr.size(), CV_8UC1);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            grey.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(expectedGrey(p[0], p[1], p[2]));
        }
    return grey;
}

inline bool sameImage(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace tarkel::test
