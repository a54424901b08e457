/*
 * Converts CMYK pixel rows to BGR by taking each ink's complement as a brightness and multiplying
 * it by black's complement, scaled back to 0..255.
 */
#include "document/cmyk_colour.h"

namespace tarkel {

namespace {

// Rounds to nearest: 255 and 255 give 255, and 128 and 255 give 128.
std::uint8_t product255(int a, int b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

}  // namespace

void cmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        bgr[0] = product255(y, k);
        bgr[1] = product255(m, k);
        bgr[2] = product255(c, k);
    }
}

}  // namespace tarkel
