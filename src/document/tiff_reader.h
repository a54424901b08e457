// Reading TIFF files as a lab has them. Our codec reads the pages it knows (uncompressed 8-bit
// strips) exactly as it always has; from the first page it refuses on, libtiff reads the rest:
// compressed, tiled, separate planes, 1- to 16-bit, float, more than three samples, BigTIFF.
// Pages deeper than 8 bits are mapped to 8 bits by the range of all of them (depth_mapping.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "document/depth_mapping.h"

namespace tarkel {

struct TiffPages {
    std::vector<cv::Mat> pages;          // in file order, up to the first that neither reader decodes
    std::vector<DepthMapping> mappings;  // the one mapping of the deep pages, when there were any
    bool ok = false;                     // every page asked for was decoded
    std::string error;                   // why not, for diagnostics
};

// The first page, or every page when allPages is set. A page that neither reader decodes ends
// the read as a failure; hostile files are refused without reading outside them and without
// decoding more than a bounded multiple of their size. With `keepDepth` the deep pages keep
// their own values and depth (colour in blue-green-red order) and nothing is mapped.
TiffPages readTiffPages(const std::string& path, bool allPages, bool keepDepth = false);
TiffPages readTiffPagesInMemory(std::span<const std::uint8_t> file, bool allPages);

}  // namespace tarkel
