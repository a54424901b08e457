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

// Converts a blue-green-red 8-bit raster to L*a*b*, maps L through the 256-entry `table` and
// converts back, in place and in one pass: the same pixels as the three steps with a lightness
// plane, without the whole-raster temporaries.
void mapLabLightness(cv::Mat& bgr, const uchar* table);

}  // namespace tarkel
