// The TIFF codec: reads uncompressed 8-bit TIFF in either byte order, one page or all of them,
// and writes a fixed little-endian layout of one or many pages.
//
// Rasters are CV_8UC1 (grey) or CV_8UC3 (blue-green-red). The codec holds no state of its own.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarkel {

struct TiffReadResult {
    std::vector<cv::Mat> pages;  // pages decoded, in file order, up to the first that failed
    bool ok = false;             // every page asked for was decoded
    std::string error;           // why not, for diagnostics; empty when ok
};

// Reads the first page, or every page when allPages is set. A damaged or hostile file is refused
// as unreadable: nothing outside the file is read and no raster larger than the file is made.
TiffReadResult readTiffFile(const std::string& path, bool allPages);
TiffReadResult readTiffBytes(std::span<const uint8_t> file, bool allPages);

// Writes each raster as one uncompressed page. The file at path is replaced only when the whole
// write succeeded; a failed write leaves the old file as it was and no partial file behind.
bool writeTiffFile(const std::string& path, const std::vector<cv::Mat>& pages);

// Name of page k of a multi-page file: the path itself for page 0; for later pages the path with
// its extension replaced by "_%05d.Tif" (page 3 of /d/cells.tif is /d/cells_00003.Tif).
std::string tiffPageName(const std::string& path, size_t page);

}  // namespace tarkel
