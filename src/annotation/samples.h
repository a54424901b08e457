// Training samples cut from the contours of an image ("Put").
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "annotation/annotation.h"

namespace tarkel {

struct AppState;

// Appends one new image per contour of the chain, in chain order; the current image stays
// current. With `fit` each new raster is the content of the contour's normalizedBox resized to
// `sampleSize`, without contours. Without it each new raster is a copy of the contour's bounding
// rectangle, clipped to the raster, and carries a copy of the contour moved so that the
// rectangle's corner is the origin; a contour wholly outside the raster gives no sample.
void collectSamples(AppState& app, const cv::Mat& raster, const std::vector<Contour>& chain, bool fit,
                    cv::Size sampleSize);

// "Put": turns the current raster grey, collects the samples of its contours and replaces the
// raster by the erased one. With `fit` and a sample size with a side of 0, or without a current
// raster, nothing happens. Returns whether it ran.
bool putSamples(AppState& app, bool fit, cv::Size sampleSize, unsigned seed);

}  // namespace tarkel
