// GIF files through giflib: the first image only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <opencv2/core.hpp>

namespace tarkel {

// Decodes the first image of a GIF held in memory, at that image's own width and height (not
// the logical screen's), into a blue-green-red raster through the image's local colour map, else
// the global one. Pixels whose index lies beyond the map are black. A file that cannot be
// decoded, or whose first image has no colour map at all, gives an empty Mat.
cv::Mat decodeGif(std::span<const std::uint8_t> file);

// decodeGif on the named file; an empty Mat when it cannot be read.
cv::Mat readGifFile(const std::string& path);

}  // namespace tarkel
