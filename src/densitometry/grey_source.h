// Which raster the objects of each open image are measured on: the image's own, or the page of
// another stack of the same size (objects traced on an inverted or filtered copy, grey levels
// read from the original).
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace tarkel {

struct AppState;

struct GreySource {
    std::vector<cv::Mat> pages;  // page i for open image i; empty: the images' own rasters
};

// One page per open image, each the size of that image's raster; an empty source always fits.
bool greySourceFits(const AppState& app, const GreySource& source);

// The raster image `index` is measured on. The source must fit.
const cv::Mat& measuredRaster(const AppState& app, const GreySource& source, size_t index);

}  // namespace tarkel
