// The GIF reader on any bytes; whatever it returns must be a colour raster.
#include <cstdlib>

#include "document/gif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const cv::Mat raster = tarkel::decodeGif({data, size});
    if (!raster.empty() && raster.type() != CV_8UC3)
        std::abort();
    return 0;
}
