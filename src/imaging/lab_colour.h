// The 8-bit CIE L*a*b* form the lightness words work in: the colour values are taken as
// linear (no sRGB gamma), as the conversion the workstation was designed on did. With it a
// pure grey has a = b = 128 and comes back as the same grey from any lightness.
#pragma once

#include <opencv2/core.hpp>

namespace tarkel {

// Blue-green-red 8-bit to L*a*b* 8-bit: L scaled to 0..255, a and b offset by 128.
void bgrToLab8(const cv::Mat& bgr, cv::Mat& lab);

// The inverse, rounded and saturated to 0..255. `bgr` may be the raster the L*a*b* came from.
void lab8ToBgr(const cv::Mat& lab, cv::Mat& bgr);

}  // namespace tarkel
