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

// Sixty-four pixels a step with AVX-512 and its byte dot products (VNNI): one instruction sums
// a pixel's three weighted bytes into its double word, so A and C (as above) take one each:
// (A + 64) << 7 is the accumulator of C, giving 128 A + C + 8192 whole.
#define TARKEL_WIDEST __attribute__((target("avx512f,avx512bw,avx512vl,avx512vnni,avx512vbmi")))
// GCC 12's headers leave the unused lanes of unmasked AVX-512 shifts and permutations
// "undefined" through a self-initialised variable, which it then warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Sixteen pixels, four bytes each (blue, green, red, ignored), to their grey levels in the low
// bytes of sixteen double words. `round` is the accumulator's start for A: 64 for bytes, 8 for
// five-bit channels (whose sum is shifted by 11 instead of 14, see greyOfFiveBitWords).
template <int round, int shift>
TARKEL_WIDEST inline __m512i greyOfSixteenDwords(__m512i bgrx)
{
    const __m512i weightsA = _mm512_set1_epi32(14 | 75 << 8 | 38 << 16);
    const __m512i weightsC = _mm512_set1_epi32(76 | 17 << 8 | 35 << 16);
    const __m512i a = _mm512_dpbusd_epi32(_mm512_set1_epi32(round), bgrx, weightsA);
    return _mm512_srli_epi32(_mm512_dpbusd_epi32(_mm512_slli_epi32(a, 7), bgrx, weightsC), shift);
}

// Four vectors of sixteen grey double words to sixty-four bytes in pixel order. The packs leave
// byte 16 k + 4 j + m (128-bit lane k) holding double word 4 k + m of vector j; `order` says, for
// each pixel, which of those bytes is its own.
TARKEL_WIDEST inline void storeSixtyFour(std::uint8_t* out, const std::uint8_t* order, __m512i g0, __m512i g1,
                                         __m512i g2, __m512i g3)
{
    const __m512i bytes = _mm512_packus_epi16(_mm512_packus_epi32(g0, g1), _mm512_packus_epi32(g2, g3));
    _mm512_storeu_si512(out, _mm512_permutexvar_epi8(_mm512_load_si512(order), bytes));
}

// The order of vectors holding pixels 0-15, 16-31, 32-47 and 48-63.
alignas(64) const std::uint8_t inTurn[64] = {0,  1,  2,  3,  16, 17, 18, 19, 32, 33, 34, 35, 48, 49, 50, 51,
                                             4,  5,  6,  7,  20, 21, 22, 23, 36, 37, 38, 39, 52, 53, 54, 55,
                                             8,  9,  10, 11, 24, 25, 26, 27, 40, 41, 42, 43, 56, 57, 58, 59,
                                             12, 13, 14, 15, 28, 29, 30, 31, 44, 45, 46, 47, 60, 61, 62, 63};

TARKEL_WIDEST void greyRow32Widest(const std::uint8_t* in, std::uint8_t* out, int width)
{
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        const std::uint8_t* p = in + 4 * x;
        storeSixtyFour(out + x, inTurn, greyOfSixteenDwords<64, 14>(_mm512_loadu_si512(p)),
                       greyOfSixteenDwords<64, 14>(_mm512_loadu_si512(p + 64)),
                       greyOfSixteenDwords<64, 14>(_mm512_loadu_si512(p + 128)),
                       greyOfSixteenDwords<64, 14>(_mm512_loadu_si512(p + 192)));
    }
    greyRow32Wide(in + 4 * x, out + x, width - x);
}

// Sixty-four 24-bit pixels (192 bytes, three loads) to four vectors of sixteen pixels of four
// bytes each; the fourth byte repeats the blue one (its weight is zero). The groups of sixteen
// start at bytes 0, 48, 96 and 144, so the middle two straddle two loads.
TARKEL_WIDEST void greyRow24Widest(const std::uint8_t* in, std::uint8_t* out, int width)
{
    alignas(64) static const std::uint8_t spread[64] = {0,  1,  2,  0,  3,  4,  5,  3,  6,  7,  8,  6,  9,  10, 11, 9,
                                                        12, 13, 14, 12, 15, 16, 17, 15, 18, 19, 20, 18, 21, 22, 23, 21,
                                                        24, 25, 26, 24, 27, 28, 29, 27, 30, 31, 32, 30, 33, 34, 35, 33,
                                                        36, 37, 38, 36, 39, 40, 41, 39, 42, 43, 44, 42, 45, 46, 47, 45};
    const __m512i first = _mm512_load_si512(spread);
    const __m512i second = _mm512_add_epi8(first, _mm512_set1_epi8(48));  // from load 0 at 48, on into load 1
    const __m512i third = _mm512_add_epi8(first, _mm512_set1_epi8(32));   // from load 1 at 32, on into load 2
    const __m512i fourth = _mm512_add_epi8(first, _mm512_set1_epi8(16));  // from load 2 at 16
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        const std::uint8_t* p = in + 3 * x;
        const __m512i v0 = _mm512_loadu_si512(p), v1 = _mm512_loadu_si512(p + 64), v2 = _mm512_loadu_si512(p + 128);
        storeSixtyFour(out + x, inTurn, greyOfSixteenDwords<64, 14>(_mm512_permutexvar_epi8(first, v0)),
                       greyOfSixteenDwords<64, 14>(_mm512_permutex2var_epi8(v0, second, v1)),
                       greyOfSixteenDwords<64, 14>(_mm512_permutex2var_epi8(v1, third, v2)),
                       greyOfSixteenDwords<64, 14>(_mm512_permutexvar_epi8(fourth, v2)));
    }
    greyRow24Wide(in + 3 * x, out + x, width - x);
}

// 5-5-5 words, thirty-two a load, to bytes of blue, green and red of five bits and a fourth that
// is ignored: quadword q of the first vector gets pixels 4 q and 4 q + 1, of the second 4 q + 2
// and 4 q + 3 (the multishift takes the byte at any bit offset of its quadword).
TARKEL_WIDEST inline void fiveBitChannels(const std::uint8_t* in, __m512i& firstTwo, __m512i& lastTwo)
{
    const __m512i words = _mm512_loadu_si512(in);
    const __m512i fiveBits = _mm512_set1_epi8(0x1F);
    firstTwo = _mm512_and_si512(_mm512_multishift_epi64_epi8(_mm512_set1_epi64(0x101A1510000A0500LL), words), fiveBits);
    lastTwo = _mm512_and_si512(_mm512_multishift_epi64_epi8(_mm512_set1_epi64(0x303A3530202A2520LL), words), fiveBits);
}

TARKEL_WIDEST void greyRow16Widest(const std::uint8_t* in, std::uint8_t* out, int width)
{
    // Vectors j = 0..3 hold, in double word 2 q + i, pixel 32 (j / 2) + 4 q + 2 (j % 2) + i.
    alignas(64) static const std::uint8_t order[64] = {0,  1,  4,  5,  2,  3,  6,  7,  16, 17, 20, 21, 18, 19, 22, 23,
                                                       32, 33, 36, 37, 34, 35, 38, 39, 48, 49, 52, 53, 50, 51, 54, 55,
                                                       8,  9,  12, 13, 10, 11, 14, 15, 24, 25, 28, 29, 26, 27, 30, 31,
                                                       40, 41, 44, 45, 42, 43, 46, 47, 56, 57, 60, 61, 58, 59, 62, 63};
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        __m512i c0, c1, c2, c3;
        fiveBitChannels(in + 2 * x, c0, c1);
        fiveBitChannels(in + 2 * x + 64, c2, c3);
        storeSixtyFour(out + x, order, greyOfSixteenDwords<8, 11>(c0), greyOfSixteenDwords<8, 11>(c1),
                       greyOfSixteenDwords<8, 11>(c2), greyOfSixteenDwords<8, 11>(c3));
    }
    greyRow16Wide(in + 2 * x, out + x, width - x);
}
#pragma GCC diagnostic pop

#endif

RowConversion greyRowFor(int depth, RowLoops loops)
{
    switch (loops) {
#if defined(__x86_64__)
    case RowLoops::Avx512: return depth == 16 ? greyRow16Widest : depth == 24 ? greyRow24Widest : greyRow32Widest;
    case RowLoops::Avx2: return depth == 16 ? greyRow16Wide : depth == 24 ? greyRow24Wide : greyRow32Wide;
#endif
    default: return depth == 16 ? greyRow16 : depth == 24 ? greyRow24 : greyRow32;
    }
}

RowConversion packRowFor(int depth)
{
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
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

std::vector<RowLoops> rowLoopsHere()
{
    std::vector<RowLoops> loops{RowLoops::Plain};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        loops.push_back(RowLoops::Avx2);
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("avx512vbmi"))
        loops.push_back(RowLoops::Avx512);
#endif
    return loops;
}

void frameToGrey(const CapturedFrame& frame, cv::Mat& grey)
{
    static const RowLoops widest = rowLoopsHere().back();
    frameToGrey(frame, grey, widest);
}

void frameToGrey(const CapturedFrame& frame, cv::Mat& grey, RowLoops loops)
{
    grey.create(frame.height, frame.width, CV_8UC1);
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * bytesPerPixel(frame.depth);
    RowConversion convert = greyRowFor(frame.depth, loops);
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
