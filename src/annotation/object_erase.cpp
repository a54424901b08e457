#include "annotation/object_erase.h"

#include <opencv2/imgproc.hpp>

#include <random>

namespace tarkel {

cv::Mat eraseObjects(const cv::Mat& raster, const std::vector<Contour>& chain, unsigned seed)
{
    CV_Assert(raster.type() == CV_8UC1);
    cv::Mat mask(raster.size(), CV_8UC1, cv::Scalar(255));
    for (const Contour& contour : chain)
        if (!contour.points.empty())
            cv::drawContours(mask, std::vector<std::vector<cv::Point>>{contour.points}, 0, cv::Scalar(0), cv::FILLED,
                             cv::LINE_8);
    cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), 3);

    // Zero-filled so that a painted first pixel, which can only copy itself, has a defined value.
    // The result is continuous, so every drawn position lies within a row.
    cv::Mat result = cv::Mat::zeros(raster.size(), CV_8UC1);
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> draw(0, 32767);
    long long p = 0;  // the pixel's position in the result
    uchar* out = result.data;
    for (int row = 0; row < raster.rows; ++row) {
        const uchar* in = raster.ptr(row);
        const uchar* keep = mask.ptr(row);
        for (int col = 0; col < raster.cols; ++col, ++p) {
            if (keep[col]) {
                out[p] = in[col];
                continue;
            }
            const long long q = draw(random) * p / 32768;  // at most p - 1: already written
            out[p] = out[q];
        }
    }
    return result;
}

}  // namespace tarkel
