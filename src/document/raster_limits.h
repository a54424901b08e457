// The largest raster a reader will make. A damaged or hostile header can declare any size;
// this keeps one file from taking the machine's memory.
#pragma once

#include <cstdint>

namespace tarkel {

// 16384 x 16384 pixels; a colour raster of that size takes 768 MiB.
constexpr std::int64_t kMaxRasterPixels = std::int64_t{1} << 28;

// No compression the readers meet packs more than a few thousand bytes of samples into one byte
// of file (a blank fax row takes one bit); a file whose header claims more is taken as hostile
// rather than decoded.
constexpr std::int64_t kMaxSampleBytesPerFileByte = std::int64_t{1} << 14;

// The widest and tallest TIFF page read, whichever reader decodes it.
constexpr std::uint32_t kMaxTiffSide = 25000;

constexpr bool rasterSizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxRasterPixels && height <= kMaxRasterPixels &&
           width * height <= kMaxRasterPixels;
}

}  // namespace tarkel
