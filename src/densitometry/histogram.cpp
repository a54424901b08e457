/*
 * Counts the grey levels of one image over its selection, for the density tab's histogram.
 */
#include "densitometry/histogram.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "densitometry/contour_fill.h"
#include "densitometry/measurement.h"
#include "document/app_state.h"

namespace tarkel {

Histogram computeHistogram(const ImageEntry& entry)
{
    Histogram bins{};
    if (entry.raster.empty())
        return bins;
    cv::Mat selection;
    // Contours take precedence over the mask.
    if (!entry.contours.empty())
        selection = fillContourUnion(entry.contours, entry.raster.size());
    else if (maskFits(entry.raster, entry.mask))
        selection = entry.mask == 0;
    cv::Mat grey = entry.raster;
    if (grey.channels() == 3)
        cv::cvtColor(entry.raster, grey, cv::COLOR_BGR2GRAY);
    const int channel = 0, size = 256;
    // The upper bound 256 is exclusive, so level 255 falls into the last bin.
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat counts;
    // An empty selection counts the whole raster.
    cv::calcHist(&grey, 1, &channel, selection, counts, 1, &size, ranges);
    std::copy(counts.begin<float>(), counts.end<float>(), bins.begin());
    return bins;
}

}  // namespace tarkel
