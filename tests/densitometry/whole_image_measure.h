// The straightforward measurement the bounding-rectangle fills must agree with: a whole zeroed
// image per contour, and the background outside every contour drawn one by one. The tests use
// it as an independent oracle and the benchmark as the yardstick for speed.
#pragma once

#include <opencv2/imgproc.hpp>

#include <vector>

#include "densitometry/measurement.h"

namespace tarkel::test {

inline DensityRecord measureWholeImagePerContour(const cv::Mat& raster, const std::vector<Contour>& contours)
{
    std::vector<std::vector<cv::Point>> chain;
    for (const Contour& c : contours)
        chain.push_back(c.points);
    DensityRecord r;
    double lengthSum = 0;
    cv::Mat t(raster.size(), CV_8UC1);
    for (size_t i = 0; i < chain.size(); ++i) {
        t = cv::Scalar(0);
        cv::drawContours(t, chain, static_cast<int>(i), cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), 0);
        r.areaRatio += cv::countNonZero(t) / static_cast<double>(raster.total());
        r.fgMean += cv::mean(raster, t)[0];
        lengthSum += cv::arcLength(chain[i], false);
        ++r.count;
    }
    r.fgMean /= r.count;
    r.meanLength = lengthSum / r.count;
    t = cv::Scalar(0);
    for (size_t i = 0; i < chain.size(); ++i)
        cv::drawContours(t, chain, static_cast<int>(i), cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), 0);
    cv::bitwise_not(t, t);
    r.bgMean = cv::mean(raster, t)[0];
    return r;
}

}  // namespace tarkel::test
