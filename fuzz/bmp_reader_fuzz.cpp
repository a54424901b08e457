// The BMP reader on any bytes; whatever it returns must be a grey or colour raster.
#include <cstdlib>

#include "document/bmp_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const cv::Mat raster = tarkel::decodeBmp({data, size});
    if (!raster.empty() && raster.type() != CV_8UC1 && raster.type() != CV_8UC3)
        std::abort();
    return 0;
}
