// BMP files: a reader for the forms the platform's own bitmap loader takes, and a writer whose
// output is fixed to the byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace tarkel {

// Decodes a BMP held in memory. Reads Windows (40, 52, 56, 108 and 124-byte) and OS/2 (12-byte,
// and 16 to 64-byte) headers; 1, 4, 8, 16, 24 and 32 bits per pixel; RLE4, RLE8 and bit
// fields; rows stored bottom-up or top-down. An 8-bit file gives a grey raster, each palette
// colour replaced by its nearest grey; every other depth gives a blue-green-red raster. A
// damaged or unsupported file gives an empty Mat.
cv::Mat decodeBmp(std::span<const std::uint8_t> file);

// decodeBmp on the named file; an empty Mat when it cannot be read.
cv::Mat readBmpFile(const std::string& path);

// The file for a CV_8UC1 raster (8 bits with a 256-entry grey palette, pixel data at 1080) or a
// CV_8UC3 one (24 bits, pixel data at 56): an uncompressed bottom-up bitmap of exactly
// header + height x row size bytes. Empty for any other raster or one too large for the format.
std::vector<std::uint8_t> encodeBmp(const cv::Mat& raster);

// Writes encodeBmp's bytes to `path` through a temporary file, so a failure leaves any earlier
// file of that name untouched and no partial file behind.
bool writeBmpFile(const std::string& path, const cv::Mat& raster);

}  // namespace tarkel
