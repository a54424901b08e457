// PNG files through libpng.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <opencv2/core.hpp>

#include "document/depth_mapping.h"

namespace tarkel {

// Decodes a PNG held in memory: grey (of any bit depth, alpha dropped) gives a grey raster;
// palette and colour (alpha dropped) give blue-green-red. Transparency is ignored. 16-bit
// samples are mapped to 8 bits by the image's own range, reported in `mapping`. A damaged or
// cut file gives an empty Mat.
cv::Mat decodePng(std::span<const std::uint8_t> file, std::optional<DepthMapping>& mapping);

// decodePng on the named file.
cv::Mat readPngFile(const std::string& path, std::optional<DepthMapping>& mapping);

// Writes a CV_8UC1 raster as 8-bit grey and a CV_8UC3 one as 8-bit colour, so that reading the
// file back gives the same bytes. A failure leaves any earlier file of that name untouched.
bool writePngFile(const std::string& path, const cv::Mat& raster);

}  // namespace tarkel
