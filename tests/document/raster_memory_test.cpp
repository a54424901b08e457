// The red-blue swap of colour files.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "document/raster_memory.h"

namespace tarkel::test {
namespace {

// Every length up to a few wide steps and their ends, copied and in place, with a guard byte
// after the pixels that must stay as it was.
TEST(RasterMemory, SwappingRedAndBlueExchangesTheOuterBytesOfEveryPixel)
{
    for (size_t pixels = 0; pixels <= 45; ++pixels) {
        std::vector<uint8_t> from(3 * pixels + 1);
        std::iota(from.begin(), from.end(), 1);
        std::vector<uint8_t> expected = from;
        for (size_t i = 0; i < pixels; ++i)
            std::swap(expected[3 * i], expected[3 * i + 2]);

        std::vector<uint8_t> to(from.size(), 0xEE);
        swapRedAndBlue(from.data(), to.data(), pixels);
        EXPECT_EQ(to.back(), 0xEE) << pixels << " pixels copied: a byte past them was written";
        to.back() = from.back();
        EXPECT_EQ(to, expected) << pixels << " pixels copied";

        std::vector<uint8_t> inPlace = from;
        swapRedAndBlue(inPlace.data(), inPlace.data(), pixels);
        EXPECT_EQ(inPlace, expected) << pixels << " pixels in place";
    }
}

}  // namespace
}  // namespace tarkel::test
