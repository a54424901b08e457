// Arbitrary bytes as a TIFF file, through our codec and, for every page it refuses, libtiff: the
// readers must decode or refuse them, never crash, hang or read outside the buffer, and every
// page they give must be a raster the system can use.
#include "document/tiff_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool allPages : {true, false}) {
        const tarkel::TiffPages result = tarkel::readTiffPagesInMemory({data, size}, allPages);
        for (const cv::Mat& page : result.pages) {
            if (page.empty() || (page.type() != CV_8UC1 && page.type() != CV_8UC3))
                __builtin_trap();
        }
        if (result.ok && result.pages.empty())
            __builtin_trap();
        if (result.mappings.size() > result.pages.size())
            __builtin_trap();
    }
    return 0;
}
