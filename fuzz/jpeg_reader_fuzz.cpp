// The JPEG reader on any bytes; whatever it returns must be a grey or colour raster.
#include <cstdlib>
#include <string>

#include "document/jpeg_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    const cv::Mat raster = tarkel::decodeJpeg({data, size}, error);
    if (!raster.empty() && raster.type() != CV_8UC1 && raster.type() != CV_8UC3)
        std::abort();
    return 0;
}
