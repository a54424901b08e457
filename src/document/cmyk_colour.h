// Ink pixels (cyan, magenta, yellow, black) shown as screen colour, for JPEG and TIFF files
// that store CMYK.
#pragma once

#include <cstdint>

namespace tarkel {

// Converts `width` CMYK pixels to blue-green-red. `inverted` inks are stored as 255 - ink, as
// Photoshop writes JPEG files with an Adobe marker.
void cmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int width, bool inverted);

}  // namespace tarkel
