#include "imaging/affine_warp.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tarkel {

namespace {

constexpr int kShift = 10;  // fixed-point bits of a source coordinate
constexpr int kFraction = (1 << kShift) - 1;

inline int toFixed(double v) { return static_cast<int>(std::lrint(v * (1 << kShift))); }

inline int clampIndex(int i, int size) { return std::clamp(i, 0, size - 1); }

// a and b are the fractional parts of the source coordinate, in 1/1024.
inline uint8_t blend(int p00, int p01, int p10, int p11, int a, int b)
{
    int p0 = (p00 << kShift) + a * (p01 - p00);
    int p1 = (p10 << kShift) + a * (p11 - p10);
    return static_cast<uint8_t>(((p0 << kShift) + b * (p1 - p0) + (1 << (2 * kShift - 1))) >> (2 * kShift));
}

// What a row needs of the source, in locals: the pixels written go through a uint8_t pointer,
// which could alias any field of a cv::Mat.
struct WarpSource {
    const uint8_t* data;
    size_t step;
    int cols, rows;
    cv::Point origin;  // of the window in the source plane
    cv::Size plane;
};

// Destination pixels x0 .. x1 - 1 of one row. `Whole` says every source coordinate of the row
// has no fraction: blend() then gives its first pixel exactly, so the row is a copy of source
// pixels (0 and 180 degrees by whole-pixel shifts).
template <int Channels, bool Whole>
void warpPixels(const WarpSource& s, uint8_t* out, int x0, int x1, int xs, int ys, const int* ofsX, const int* ofsY,
                int cn)
{
    const int C = Channels ? Channels : cn;
    const size_t step = s.step;
    out += static_cast<size_t>(x0) * C;
    for (int x = x0; x < x1; ++x, out += C) {
        int ix = xs + ofsX[x], iy = ys + ofsY[x];
        const int a = ix & kFraction, b = iy & kFraction;
        ix >>= kShift;
        iy >>= kShift;
        const int wx = ix - s.origin.x, wy = iy - s.origin.y;  // in the window
        if (static_cast<unsigned>(wx) < static_cast<unsigned>(s.cols - 1) &&
            static_cast<unsigned>(wy) < static_cast<unsigned>(s.rows - 1)) {
            const uint8_t* p = s.data + wy * step + wx * C;
            for (int k = 0; k < C; ++k)
                out[k] = Whole ? p[k] : blend(p[k], p[k + C], p[k + step], p[k + step + C], a, b);
        } else if (static_cast<unsigned>(ix + 1) < static_cast<unsigned>(s.plane.width + 1) &&
                   static_cast<unsigned>(iy + 1) < static_cast<unsigned>(s.plane.height + 1)) {
            // Neighbours clamped into the plane, then into the window, which holds every
            // pixel the caller lets us read.
            const int x0c = clampIndex(clampIndex(ix, s.plane.width) - s.origin.x, s.cols);
            const int x1c = clampIndex(clampIndex(ix + 1, s.plane.width) - s.origin.x, s.cols);
            const int y0c = clampIndex(clampIndex(iy, s.plane.height) - s.origin.y, s.rows);
            const int y1c = clampIndex(clampIndex(iy + 1, s.plane.height) - s.origin.y, s.rows);
            const uint8_t* r0 = s.data + y0c * step;
            const uint8_t* r1 = s.data + y1c * step;
            for (int k = 0; k < C; ++k)
                out[k] = Whole ? r0[x0c * C + k]
                               : blend(r0[x0c * C + k], r0[x1c * C + k], r1[x0c * C + k], r1[x1c * C + k], a, b);
        }
    }
}

#if defined(__x86_64__)
// A gathered grey lane holds a pixel in its low byte and its right neighbour in the next; the
// pair as two 16-bit halves, for the multiply-add.
__attribute__((target("avx2"))) inline __m256i neighbourPair(__m256i g)
{
    return _mm256_or_si256(_mm256_and_si256(g, _mm256_set1_epi32(0xFF)),
                           _mm256_and_si256(_mm256_slli_epi32(g, 8), _mm256_set1_epi32(0xFF0000)));
}

// The same blend for eight grey pixels at once, where all four neighbours lie inside the
// window: p0 = p00 (1024 - a) + p01 a is the scalar (p00 << 10) + a (p01 - p00) rewritten, so
// the results are identical. `base` is the row of the first pixel; off the byte offset of each
// pixel from it (negative rows allowed), a and b its fractions.
__attribute__((target("avx2"))) inline __m256i blendEight(const uint8_t* base, size_t step, __m256i off, __m256i a,
                                                          __m256i b)
{
    const __m256i g0 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), off, 1);
    const __m256i g1 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base + step), off, 1);
    const __m256i weights =
        _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(1 << kShift), a), _mm256_slli_epi32(a, 16));
    const __m256i p0 = _mm256_madd_epi16(neighbourPair(g0), weights);
    const __m256i p1 = _mm256_madd_epi16(neighbourPair(g1), weights);
    const __m256i sum = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_slli_epi32(p0, kShift), _mm256_mullo_epi32(b, _mm256_sub_epi32(p1, p0))),
        _mm256_set1_epi32(1 << (2 * kShift - 1)));
    return _mm256_srli_epi32(sum, 2 * kShift);
}

__attribute__((target("avx2"))) inline void storeEight(uint8_t* out, __m256i v)
{
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

// A row eight pixels at a time; groups with a pixel whose neighbours are not all inside the
// window, and the last few pixels, go through warpPixels.
template <int Channels>
__attribute__((target("avx2"))) void warpRowEight(const WarpSource& s, uint8_t* out, int cols, int xs, int ys,
                                                  const int* ofsX, const int* ofsY)
{
    const __m256i zero = _mm256_setzero_si256(), fraction = _mm256_set1_epi32(kFraction);
    // A grey value's gather reads four bytes from its pixel on, a colour pixel's load eight:
    // both stay inside the row.
    const __m256i lastX = _mm256_set1_epi32(s.cols - (Channels == 1 ? 4 : 3));
    const __m256i lastY = _mm256_set1_epi32(s.rows - 2);
    const __m256i origin = _mm256_setr_epi32(s.origin.x, s.origin.y, 0, 0, 0, 0, 0, 0);
    const __m256i originX = _mm256_permutevar8x32_epi32(origin, zero);
    const __m256i originY = _mm256_permutevar8x32_epi32(origin, _mm256_set1_epi32(1));
    const __m256i stepV = _mm256_set1_epi32(static_cast<int>(s.step));
    int x = 0;
    for (; x + 8 <= cols; x += 8) {
        const __m256i ix =
            _mm256_add_epi32(_mm256_set1_epi32(xs), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ofsX + x)));
        const __m256i iy =
            _mm256_add_epi32(_mm256_set1_epi32(ys), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ofsY + x)));
        const __m256i wx = _mm256_sub_epi32(_mm256_srai_epi32(ix, kShift), originX);
        const __m256i wy = _mm256_sub_epi32(_mm256_srai_epi32(iy, kShift), originY);
        const __m256i outside =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(zero, wx), _mm256_cmpgt_epi32(wx, lastX)),
                            _mm256_or_si256(_mm256_cmpgt_epi32(zero, wy), _mm256_cmpgt_epi32(wy, lastY)));
        if (!_mm256_testz_si256(outside, outside)) {
            warpPixels<Channels, false>(s, out, x, x + 8, xs, ys, ofsX, ofsY, Channels);
            continue;
        }
        const int firstRow = _mm256_cvtsi256_si32(wy);
        const uint8_t* base = s.data + static_cast<size_t>(firstRow) * s.step;
        const __m256i off =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(wy, _mm256_set1_epi32(firstRow)), stepV),
                             _mm256_mullo_epi32(wx, _mm256_set1_epi32(Channels)));
        const __m256i a = _mm256_and_si256(ix, fraction), b = _mm256_and_si256(iy, fraction);
        uint8_t* to = out + static_cast<size_t>(x) * Channels;
        if constexpr (Channels == 1) {
            storeEight(to, blendEight(base, s.step, off, a, b));
        } else {
            // Colour pixel by pixel: the two neighbours of a row in one 8-byte load each, the
            // rows in the two halves, each channel's pair as two 16-bit halves.
            const __m256i pairs = _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1, 0, -1, 3,
                                                   -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
            alignas(32) int offs[8], as[8], bs[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(offs), off);
            _mm256_store_si256(reinterpret_cast<__m256i*>(as), a);
            _mm256_store_si256(reinterpret_cast<__m256i*>(bs), b);
            for (int i = 0; i < 8; ++i) {
                const uint8_t* p = base + offs[i];
                const __m256i rows = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + s.step)), 1);
                const __m256i both = _mm256_madd_epi16(_mm256_shuffle_epi8(rows, pairs),
                                                       _mm256_set1_epi32(((1 << kShift) - as[i]) | (as[i] << 16)));
                const __m128i p0 = _mm256_castsi256_si128(both), p1 = _mm256_extracti128_si256(both, 1);
                const __m128i sum =
                    _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(p0, kShift),
                                                _mm_mullo_epi32(_mm_set1_epi32(bs[i]), _mm_sub_epi32(p1, p0))),
                                  _mm_set1_epi32(1 << (2 * kShift - 1)));
                const __m128i words = _mm_packus_epi32(_mm_srli_epi32(sum, 2 * kShift), sum);
                const uint32_t bgr = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
                std::memcpy(to + 3 * i, &bgr, 3);
            }
        }
    }
    warpPixels<Channels, false>(s, out, x, cols, xs, ys, ofsX, ofsY, Channels);
}

bool hasEightWide()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

template <int Channels>
void warpRows(const WarpSource& s, cv::Mat& dst, cv::Point dO, const cv::Matx23d& inv, const std::vector<int>& ofsX,
              const std::vector<int>& ofsY, bool wholeOffsets, int cn, const cv::Range& rows)
{
    for (int y = rows.start; y < rows.end; ++y) {
        const double fy = y + dO.y;
        const int xs = toFixed(inv(0, 1) * fy + inv(0, 2));
        const int ys = toFixed(inv(1, 1) * fy + inv(1, 2));
        uint8_t* out = dst.ptr<uint8_t>(y);
        if (wholeOffsets && !(xs & kFraction) && !(ys & kFraction))
            warpPixels<Channels, true>(s, out, 0, dst.cols, xs, ys, ofsX.data(), ofsY.data(), cn);
#if defined(__x86_64__)
        else if (Channels != 0 && hasEightWide())
            warpRowEight<Channels ? Channels : 1>(s, out, dst.cols, xs, ys, ofsX.data(), ofsY.data());
#endif
        else
            warpPixels<Channels, false>(s, out, 0, dst.cols, xs, ys, ofsX.data(), ofsY.data(), cn);
    }
}

}  // namespace

cv::Matx23d invertAffine(const cv::Matx23d& m)
{
    double d = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    d = d != 0 ? 1 / d : 0;
    double a11 = m(1, 1) * d, a22 = m(0, 0) * d, a12 = -m(0, 1) * d, a21 = -m(1, 0) * d;
    return {a11, a12, -a11 * m(0, 2) - a12 * m(1, 2), a21, a22, -a21 * m(0, 2) - a22 * m(1, 2)};
}

void warpAffineKeepOutside(const cv::Mat& src, cv::Point srcOrigin, cv::Size srcPlane, cv::Mat& dst,
                           cv::Point dstOrigin, const cv::Matx23d& forward)
{
    CV_Assert(src.type() == dst.type() && src.depth() == CV_8U && !src.empty());
    const cv::Matx23d inv = invertAffine(forward);
    std::vector<int> ofsX(dst.cols), ofsY(dst.cols);
    for (int x = 0; x < dst.cols; ++x) {
        ofsX[x] = toFixed(inv(0, 0) * (x + dstOrigin.x));
        ofsY[x] = toFixed(inv(1, 0) * (x + dstOrigin.x));
    }
    const bool wholeOffsets = std::all_of(ofsX.begin(), ofsX.end(), [](int v) { return !(v & kFraction); }) &&
                              std::all_of(ofsY.begin(), ofsY.end(), [](int v) { return !(v & kFraction); });
    const int cn = src.channels();
    const WarpSource s{src.data, src.step, src.cols, src.rows, srcOrigin, srcPlane};
    cv::parallel_for_(cv::Range(0, dst.rows), [&](const cv::Range& rows) {
        switch (cn) {
        case 1: warpRows<1>(s, dst, dstOrigin, inv, ofsX, ofsY, wholeOffsets, cn, rows); break;
        case 3: warpRows<3>(s, dst, dstOrigin, inv, ofsX, ofsY, wholeOffsets, cn, rows); break;
        default: warpRows<0>(s, dst, dstOrigin, inv, ofsX, ofsY, wholeOffsets, cn, rows); break;
        }
    });
}

}  // namespace tarkel
