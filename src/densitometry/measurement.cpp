/*
 * Measures one image in one of three ways, chosen by what it has: contours, else a mask that fits,
 * else nothing. With contours, each contour is filled within its bounding box, its pixels are
 * counted and averaged, and it is cut out of a full-size background mask. A fitting mask gives one
 * object of its zero pixels. Without either, only the background mean is set.
 */
#include "densitometry/measurement.h"

#include <opencv2/imgproc.hpp>

#include "densitometry/contour_fill.h"

namespace tarkel {

namespace {

// Only channel 0 is used, so a colour raster is measured on its first channel.
double channel0Mean(const cv::Mat& raster, const cv::Mat& where) { return cv::mean(raster, where)[0]; }

DensityRecord measureContours(const cv::Mat& raster, const std::vector<Contour>& contours)
{
    DensityRecord r;
    const double imageArea = static_cast<double>(raster.total());
    double lengthSum = 0;
    // The background starts fully selected, and each filled contour is cleared from it.
    cv::Mat background(raster.size(), CV_8UC1, cv::Scalar(255));
    for (const Contour& contour : contours) {
        ContourFill fill = fillContour(contour, raster.size());
        if (!fill.rect.empty()) {
            // Overlapping contours add their shared pixels twice.
            r.areaRatio += cv::countNonZero(fill.pixels) / imageArea;
            // fgMean becomes a mean of per-contour means, so every contour weighs the same
            // whatever its size.
            r.fgMean += channel0Mean(raster(fill.rect), fill.pixels);
            background(fill.rect).setTo(0, fill.pixels);
        }
        // Open: the closing segment from the last point to the first is not part of the length.
        if (!contour.points.empty())
            lengthSum += cv::arcLength(contour.points, false);
        ++r.count;
    }
    // The count is at least 1 here, because measureImage sends only a non-empty contour list.
    r.fgMean /= r.count;
    r.meanLength = lengthSum / r.count;
    r.bgMean = channel0Mean(raster, background);
    return r;
}

DensityRecord measureMask(const cv::Mat& raster, const cv::Mat& mask)
{
    DensityRecord r;
    // Objects are the zero pixels of the mask.
    cv::Mat objects = mask == 0;
    r.count = 1;
    r.areaRatio = cv::countNonZero(objects) / static_cast<double>(raster.total());
    r.fgMean = channel0Mean(raster, objects);
    // The mask itself selects the background, namely its non-zero pixels.
    r.bgMean = channel0Mean(raster, mask);
    return r;
}

}  // namespace

bool maskFits(const cv::Mat& raster, const cv::Mat& mask)
{
    return !mask.empty() && mask.size() == raster.size() && mask.type() == CV_8UC1;
}

DensityRecord measureImage(const cv::Mat& raster, const std::vector<Contour>& contours, const cv::Mat& mask)
{
    if (raster.empty())
        return {};
    if (!contours.empty())
        return measureContours(raster, contours);
    if (maskFits(raster, mask))
        return measureMask(raster, mask);
    DensityRecord r;
    // With no objects the count stays 0 and the whole raster is background.
    r.bgMean = cv::mean(raster)[0];
    return r;
}

}  // namespace tarkel
