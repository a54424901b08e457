#include "densitometry/contour_fill.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>

namespace tarkel {

namespace {

// The bounding rectangle clipped to the image, in 64 bits: the corners of a contour read from a
// file may lie so far apart that the width overflows an int.
cv::Rect clippedBounds(const std::vector<cv::Point>& points, cv::Size imageSize)
{
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const cv::Point& p : points) {
        left = std::min<int64_t>(left, p.x);
        right = std::max<int64_t>(right, p.x);
        top = std::min<int64_t>(top, p.y);
        bottom = std::max<int64_t>(bottom, p.y);
    }
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, imageSize.width - 1);
    bottom = std::min<int64_t>(bottom, imageSize.height - 1);
    if (left > right || top > bottom)
        return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
            static_cast<int>(bottom - top + 1)};
}

}  // namespace

ContourFill fillContour(const Contour& contour, cv::Size imageSize)
{
    ContourFill fill;
    fill.rect = clippedBounds(contour.points, imageSize);
    if (fill.rect.empty())
        return fill;
    fill.pixels = cv::Mat::zeros(fill.rect.size(), CV_8UC1);
    const std::vector<cv::Mat> one{cv::Mat(contour.points)};  // a header on the points, no copy
    cv::drawContours(fill.pixels, one, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), 0, -fill.rect.tl());
    return fill;
}

cv::Mat fillContourUnion(const std::vector<Contour>& chain, cv::Size imageSize)
{
    cv::Mat all = cv::Mat::zeros(imageSize, CV_8UC1);
    for (const Contour& contour : chain) {
        ContourFill fill = fillContour(contour, imageSize);
        if (!fill.rect.empty())
            all(fill.rect) |= fill.pixels;
    }
    return all;
}

}  // namespace tarkel
