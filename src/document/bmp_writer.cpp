/*
 * Turns a grey (CV_8UC1) or blue-green-red (CV_8UC3) raster into the bytes of an uncompressed BMP
 * file and saves them. encodeBmp lays out the 14-byte file header, the 40-byte info header, a grey
 * palette for one channel, then the pixel rows. writeBmpFile hands that buffer to
 * writeFileReplacing and returns false when encoding gave nothing.
 */
#include "document/bmp_codec.h"

#include <cstring>
#include <limits>

#include "document/file_replace.h"

namespace tarkel {

namespace {

// Stores the low 16 bits little-endian, the byte order of BMP headers; put32 builds on it.
void put16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value)
{
    put16(at, value);
    put16(at + 2, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> encodeBmp(const cv::Mat& raster)
{
    if (raster.empty() || raster.dims != 2 || (raster.type() != CV_8UC1 && raster.type() != CV_8UC3))
        return {};
    const std::uint64_t channels = static_cast<std::uint64_t>(raster.channels());
    const std::uint64_t width = static_cast<std::uint64_t>(raster.cols);
    const std::uint64_t height = static_cast<std::uint64_t>(raster.rows);
    const std::uint64_t rowBytes = channels * width;
    // Each stored row is padded up to a multiple of four bytes: a grey raster 5 wide gives
    // rowBytes 5 and rowSize 8.
    const std::uint64_t rowSize = (rowBytes + 3) / 4 * 4;
    // Grey rasters carry the 256-entry grey palette; colour rasters two padding bytes.
    const std::uint64_t headerSize = channels == 1 ? 1080 : 56;
    const std::uint64_t fileSize = headerSize + height * rowSize;
    // The header's size field is 32 bits, so a larger file gives an empty result.
    if (fileSize > std::numeric_limits<std::uint32_t>::max())
        return {};

    // Zero fill leaves the row padding, each palette entry's fourth byte and the unset header
    // fields (compression, resolution, colour counts) at 0.
    std::vector<std::uint8_t> file(fileSize, 0);
    std::uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, static_cast<std::uint32_t>(fileSize));
    put32(h + 10, static_cast<std::uint32_t>(headerSize));
    put32(h + 14, 40);
    put32(h + 18, static_cast<std::uint32_t>(width));
    put32(h + 22, static_cast<std::uint32_t>(height));
    put16(h + 26, 1);
    put16(h + 28, static_cast<std::uint32_t>(8 * channels));
    put32(h + 34, static_cast<std::uint32_t>(height * rowSize));
    if (channels == 1) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint8_t* entry = h + 54 + 4 * i;
            entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
        }
    }
    for (std::uint64_t r = 0; r < height; ++r)
        std::memcpy(h + headerSize + r * rowSize, raster.ptr(static_cast<int>(height - 1 - r)), rowBytes);
    return file;
}

bool writeBmpFile(const std::string& path, const cv::Mat& raster)
{
    std::vector<std::uint8_t> file = encodeBmp(raster);
    if (file.empty())
        return false;
    return writeFileReplacing(
        path, [&file](std::FILE* out) { return std::fwrite(file.data(), 1, file.size(), out) == file.size(); });
}

}  // namespace tarkel
