// Measurement of the objects of one image: their number, area share, mean grey levels inside
// and outside them, and mean outline length.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

#include "annotation/annotation.h"

namespace tarkel {

struct DensityRecord {
    int32_t count = 0;      // objects measured
    double areaRatio = 0;   // summed object area / image area (overlaps count twice)
    double fgMean = 0;      // mean grey level inside the objects
    double bgMean = 0;      // mean grey level of the background
    double meanLength = 0;  // mean outline length in pixels

    bool operator==(const DensityRecord&) const = default;
};

// Whether the mask can say which pixels of the raster are objects: present, one 8-bit channel,
// the raster's size. Any other mask is treated as absent.
bool maskFits(const cv::Mat& raster, const cv::Mat& mask);

// Grey levels are those of channel 0. The objects are the contours (every one of the chain
// counts) or, for an image without contours, the zero pixels of the mask as one object. The
// background is everything outside every contour, or the non-zero mask pixels, or without
// contours and mask the whole raster. An empty raster gives all zeros.
DensityRecord measureImage(const cv::Mat& raster, const std::vector<Contour>& contours, const cv::Mat& mask);

}  // namespace tarkel
