// The largest raster a reader will make. A damaged or hostile header can declare any size;
// this keeps one file from taking the machine's memory.
#pragma once

#include <cstdint>

namespace tarkel {

// 16384 x 16384 pixels; a colour raster of that size takes 768 MiB.
constexpr std::int64_t kMaxRasterPixels = std::int64_t{1} << 28;

constexpr bool rasterSizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxRasterPixels && height <= kMaxRasterPixels &&
           width * height <= kMaxRasterPixels;
}

}  // namespace tarkel
