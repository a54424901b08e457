// The number-table reader on any text; whatever it returns must be a grey raster.
#include <cstdlib>
#include <string_view>

#include "document/number_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const cv::Mat raster = tarkel::decodeNumberTable({reinterpret_cast<const char*>(data), size});
    if (!raster.empty() && raster.type() != CV_8UC1)
        std::abort();
    return 0;
}
