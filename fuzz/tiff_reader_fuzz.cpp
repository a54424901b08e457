// Arbitrary bytes as a TIFF file: the reader must decode or refuse them, never crash, hang or
// read outside the buffer, and every page it gives must be a raster the system can use.
#include "document/tiff_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tarkel::TiffReadResult result = tarkel::readTiffBytes({data, size}, true);
    for (const cv::Mat& page : result.pages) {
        if (page.empty() || (page.type() != CV_8UC1 && page.type() != CV_8UC3)) __builtin_trap();
    }
    if (result.ok && result.pages.empty()) __builtin_trap();
    return 0;
}
