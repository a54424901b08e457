// The two shading corrections: a brightness ramp added along a direction, or growing outward
// from the centre of the raster.
#pragma once

#include <opencv2/core.hpp>

namespace tarkel {

// Adds a ramp that rises from 0 to just under `strength` across a square work plane whose side
// is width + height, turned by `angle` degrees (the angle of a line drawn on the canvas; beyond
// +-90 the ramp runs the other way). The raster is warped into the plane and back, bilinear.
void linearShading(cv::Mat& raster, int angle, int strength);

// Adds to every channel of each pixel its distance from (width / 2, height / 2), scaled so that
// the farthest pixel, the top-left one, gains `strength`; truncated, saturated at 0 and 255.
void radialShading(cv::Mat& raster, int strength);

}  // namespace tarkel
