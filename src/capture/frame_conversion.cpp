#include "capture/frame_conversion.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "document/raster_limits.h"

namespace tarkel {

namespace {

// Each row converts on its own: the compiler keeps the loops free of the depth test.
void greyRow16(const std::uint8_t* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        unsigned v = in[2 * x] | (in[2 * x + 1] << 8);
        out[x] = greyOf((v & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, ((v >> 10) & 0x1F) << 3);
    }
}

void greyRow24(const std::uint8_t* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x)
        out[x] = greyOf(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
}

void greyRow32(const std::uint8_t* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x)
        out[x] = greyOf(in[4 * x], in[4 * x + 1], in[4 * x + 2]);
}

void packRow16(const std::uint8_t* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        unsigned v = (in[3 * x] >> 3) | ((in[3 * x + 1] >> 3) << 5) | ((in[3 * x + 2] >> 3) << 10);
        out[2 * x] = static_cast<std::uint8_t>(v);
        out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

void packRow24(const std::uint8_t* in, std::uint8_t* out, int width)
{
    std::copy(in, in + 3 * static_cast<std::size_t>(width), out);
}

void packRow32(const std::uint8_t* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        out[4 * x] = in[3 * x];
        out[4 * x + 1] = in[3 * x + 1];
        out[4 * x + 2] = in[3 * x + 2];
        out[4 * x + 3] = 0xFF;
    }
}

using RowConversion = void (*)(const std::uint8_t*, std::uint8_t*, int);

#if defined(__x86_64__)
// Thirty-two pixels a step with AVX2, exact to greyOf. With A = 75 G + 38 R + 14 B and
// C = 17 G + 35 R + 76 B the sum is 128 A + C + 8192, so the grey level is
// (A + ((C + 8192) >> 7)) >> 7: the low seven bits of C + 8192 cannot carry into bit 14.
// A and C fit sixteen bits, and their byte weights fit the signed bytes maddubs takes.

// Sixteen pixels, four bytes each in the order blue, green, red, ignored, to sixteen grey words
// (per 128-bit lane: four pixels of `u`, then four of `v`).
__attribute__((target("avx2"))) inline __m256i greyOfSixteen(__m256i u, __m256i v)
{
    const __m256i weightsA = _mm256_set1_epi32(14 | 75 << 8 | 38 << 16);
    const __m256i weightsC = _mm256_set1_epi32(76 | 17 << 8 | 35 << 16);
    const __m256i a = _mm256_hadd_epi16(_mm256_maddubs_epi16(u, weightsA), _mm256_maddubs_epi16(v, weightsA));
    const __m256i c = _mm256_hadd_epi16(_mm256_maddubs_epi16(u, weightsC), _mm256_maddubs_epi16(v, weightsC));
    // C + 8192 stays below 2^16 (at most 128 x 255 + 8192), so unsigned shifts are exact.
    const __m256i q = _mm256_srli_epi16(_mm256_add_epi16(c, _mm256_set1_epi16(8192)), 7);
    return _mm256_srli_epi16(_mm256_add_epi16(a, q), 7);
}

// Two vectors of sixteen grey words from greyOfSixteen to thirty-two bytes in pixel order.
__attribute__((target("avx2"))) inline void storeThirtyTwo(std::uint8_t* out, __m256i first, __m256i second)
{
    // Each lane now holds four pixels of each of the four source vectors in turn.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second), order));
}

// Eight 24-bit pixels spread to four bytes each (the fourth byte zero). Reads 28 bytes.
__attribute__((target("avx2"))) inline __m256i spreadEight(const std::uint8_t* in)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                            -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i twelveAndTwelve =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), 1);
    return _mm256_shuffle_epi8(twelveAndTwelve, spread);
}

__attribute__((target("avx2"))) void greyRow32Wide(const std::uint8_t* in, std::uint8_t* out, int width)
{
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i* p = reinterpret_cast<const __m256i*>(in + 4 * x);
        storeThirtyTwo(out + x, greyOfSixteen(_mm256_loadu_si256(p), _mm256_loadu_si256(p + 1)),
                       greyOfSixteen(_mm256_loadu_si256(p + 2), _mm256_loadu_si256(p + 3)));
    }
    greyRow32(in + 4 * x, out + x, width - x);
}

__attribute__((target("avx2"))) void greyRow24Wide(const std::uint8_t* in, std::uint8_t* out, int width)
{
    int x = 0;
    // The last spread of a step reads four bytes past its pixels: stay a pixel and more inside the row.
    for (; x + 34 <= width; x += 32) {
        const std::uint8_t* p = in + 3 * x;
        storeThirtyTwo(out + x, greyOfSixteen(spreadEight(p), spreadEight(p + 24)),
                       greyOfSixteen(spreadEight(p + 48), spreadEight(p + 72)));
    }
    greyRow24(in + 3 * x, out + x, width - x);
}

// Sixteen 5-5-5 words to sixteen grey words. With the channels widened by three bits, as
// greyRow16 does, the sum is 8 (128 A + C) + 8192 with A and C of the five-bit channels, so the
// grey level is (A + ((C + 1024) >> 7)) >> 4.
__attribute__((target("avx2"))) inline __m256i greyOfFiveBitWords(__m256i v)
{
    // Green in the low byte and red in the high byte of each word, blue alone.
    const __m256i greenRed = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi16(0x001F)),
                                             _mm256_and_si256(_mm256_srli_epi16(v, 2), _mm256_set1_epi16(0x1F00)));
    const __m256i blue = _mm256_and_si256(v, _mm256_set1_epi16(0x001F));
    const __m256i a = _mm256_add_epi16(_mm256_maddubs_epi16(greenRed, _mm256_set1_epi16(75 | 38 << 8)),
                                       _mm256_mullo_epi16(blue, _mm256_set1_epi16(14)));
    const __m256i c = _mm256_add_epi16(_mm256_maddubs_epi16(greenRed, _mm256_set1_epi16(17 | 35 << 8)),
                                       _mm256_mullo_epi16(blue, _mm256_set1_epi16(76)));
    const __m256i q = _mm256_srli_epi16(_mm256_add_epi16(c, _mm256_set1_epi16(1024)), 7);
    return _mm256_srli_epi16(_mm256_add_epi16(a, q), 4);
}

__attribute__((target("avx2"))) void greyRow16Wide(const std::uint8_t* in, std::uint8_t* out, int width)
{
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i* p = reinterpret_cast<const __m256i*>(in + 2 * x);
        const __m256i bytes = _mm256_packus_epi16(greyOfFiveBitWords(_mm256_loadu_si256(p)),
                                                  greyOfFiveBitWords(_mm256_loadu_si256(p + 1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(bytes, 0xD8));
    }
    greyRow16(in + 2 * x, out + x, width - x);
}

__attribute__((target("avx2"))) void packRow32Wide(const std::uint8_t* in, std::uint8_t* out, int width)
{
    int x = 0;
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 10 <= width; x += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_or_si256(spreadEight(in + 3 * x), opaque));
    packRow32(in + 3 * x, out + 4 * x, width - x);
}

// Eight pixels spread to four bytes each, to eight 5-5-5 words in dwords.
__attribute__((target("avx2"))) inline __m256i fiveBits(__m256i bgrx)
{
    const __m256i b = _mm256_and_si256(_mm256_srli_epi32(bgrx, 3), _mm256_set1_epi32(0x001F));
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(bgrx, 6), _mm256_set1_epi32(0x03E0));
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(bgrx, 9), _mm256_set1_epi32(0x7C00));
    return _mm256_or_si256(_mm256_or_si256(b, g), r);
}

__attribute__((target("avx2"))) void packRow16Wide(const std::uint8_t* in, std::uint8_t* out, int width)
{
    int x = 0;
    for (; x + 18 <= width; x += 16) {
        const __m256i words =
            _mm256_packus_epi32(fiveBits(spreadEight(in + 3 * x)), fiveBits(spreadEight(in + 3 * x + 24)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x), _mm256_permute4x64_epi64(words, 0xD8));
    }
    packRow16(in + 3 * x, out + 2 * x, width - x);
}

bool hasWideRows()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

RowConversion greyRowFor(int depth)
{
#if defined(__x86_64__)
    if (hasWideRows())
        return depth == 16 ? greyRow16Wide : depth == 24 ? greyRow24Wide : greyRow32Wide;
#endif
    return depth == 16 ? greyRow16 : depth == 24 ? greyRow24 : greyRow32;
}

RowConversion packRowFor(int depth)
{
#if defined(__x86_64__)
    if (hasWideRows())
        return depth == 16 ? packRow16Wide : depth == 24 ? packRow24 : packRow32Wide;
#endif
    return depth == 16 ? packRow16 : depth == 24 ? packRow24 : packRow32;
}

}  // namespace

int bytesPerPixel(int depth)
{
    switch (depth) {
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

std::string frameSizeProblem(int width, int height)
{
    if (width <= 0 || height <= 0)
        return "The video source gives frames of no size (" + std::to_string(width) + " x " + std::to_string(height) +
               ").";
    if (!rasterSizeAllowed(width, height))
        return "The video frames are too large (" + std::to_string(width) + " x " + std::to_string(height) + ").";
    return {};
}

void frameToGrey(const CapturedFrame& frame, cv::Mat& grey)
{
    grey.create(frame.height, frame.width, CV_8UC1);
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * bytesPerPixel(frame.depth);
    RowConversion convert = greyRowFor(frame.depth);
    for (int y = 0; y < frame.height; ++y)
        convert(frame.data + (frame.height - 1 - y) * rowBytes, grey.ptr<std::uint8_t>(y), frame.width);
}

void packFrame(const std::uint8_t* bgr, std::size_t stride, int width, int height, int depth,
               std::vector<std::uint8_t>& out)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel(depth);
    out.resize(rowBytes * height);
    RowConversion pack = packRowFor(depth);
    for (int y = 0; y < height; ++y)
        pack(bgr + (height - 1 - y) * stride, out.data() + y * rowBytes, width);
}

}  // namespace tarkel
