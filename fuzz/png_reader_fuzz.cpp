// The PNG reader on any bytes; whatever it returns must be a grey or colour raster, and a
// mapping is reported only for an image it gave.
#include <cstdlib>
#include <optional>

#include "document/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::optional<tarkel::DepthMapping> mapping;
    const cv::Mat raster = tarkel::decodePng({data, size}, mapping);
    if (!raster.empty() && raster.type() != CV_8UC1 && raster.type() != CV_8UC3)
        std::abort();
    if (mapping && raster.empty())
        std::abort();
    return 0;
}
