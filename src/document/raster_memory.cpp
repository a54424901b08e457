#include "document/raster_memory.h"

#include <sys/mman.h>

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tarkel {

namespace {

void swapPlain(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i, from += 3, to += 3) {
        const std::uint8_t first = from[0];
        to[1] = from[1];
        to[0] = from[2];
        to[2] = first;
    }
}

#if defined(__x86_64__)
// Ten pixels a step from 32-byte loads: each 128-bit lane holds five whole pixels (15 bytes),
// the lanes 15 bytes apart, so the last byte of each lane is left alone by the shuffle.
__attribute__((target("avx2"))) void swapWide(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels)
{
    const __m256i swap = _mm256_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15, 2, 1, 0, 5, 4, 3, 8, 7,
                                          6, 11, 10, 9, 14, 13, 12, 15);
    std::size_t i = 0;
    // Reads and writes 31 bytes past the pixel at i, which the 11th pixel and more cover.
    for (; i + 11 <= pixels; i += 10) {
        const std::uint8_t* p = from + 3 * i;
        const __m256i v =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 15)), 1);
        const __m256i s = _mm256_shuffle_epi8(v, swap);
        // The two stores overlap by one byte: the second lane's first byte wins, as it should.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * i), _mm256_castsi256_si128(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * i + 15), _mm256_extracti128_si256(s, 1));
    }
    swapPlain(from + 3 * i, to + 3 * i, pixels - i);
}
#endif

}  // namespace

void swapRedAndBlue(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels)
{
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        return swapWide(from, to, pixels);
#endif
    swapPlain(from, to, pixels);
}

cv::Mat newLargeRaster(int rows, int cols, int type)
{
    cv::Mat raster(rows, cols, type);
    constexpr std::uintptr_t kLargePage = 2 << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(raster.data);
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (start + raster.total() * raster.elemSize()) & ~(kLargePage - 1);
    // Only whole large pages inside the raster's own memory; advice the kernel cannot take
    // changes nothing.
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    return raster;
}

}  // namespace tarkel
