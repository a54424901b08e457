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
// rectangle's corner is the origin.
void collectSamples(AppState& app, const cv::Mat& raster, const std::vector<Contour>& chain, bool fit,
                    cv::Size sampleSize);

}  // namespace tarkel
