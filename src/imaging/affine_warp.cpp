#include "imaging/affine_warp.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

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

// One destination row. `Whole` says every source coordinate of the row has no fraction: blend()
// then gives its first pixel exactly, so the row is a copy of source pixels (0 and 180 degrees
// by whole-pixel shifts).
template <int Channels, bool Whole>
void warpRow(const cv::Mat& src, cv::Point so, cv::Size plane, uint8_t* out, int cols, int xs, int ys,
             const std::vector<int>& ofsX, const std::vector<int>& ofsY, int cn)
{
    const int C = Channels ? Channels : cn;
    const size_t step = src.step;
    for (int x = 0; x < cols; ++x, out += C) {
        int ix = xs + ofsX[x], iy = ys + ofsY[x];
        const int a = ix & kFraction, b = iy & kFraction;
        ix >>= kShift;
        iy >>= kShift;
        const int wx = ix - so.x, wy = iy - so.y;  // in the window
        if (static_cast<unsigned>(wx) < static_cast<unsigned>(src.cols - 1) &&
            static_cast<unsigned>(wy) < static_cast<unsigned>(src.rows - 1)) {
            const uint8_t* p = src.data + wy * step + wx * C;
            for (int k = 0; k < C; ++k)
                out[k] = Whole ? p[k] : blend(p[k], p[k + C], p[k + step], p[k + step + C], a, b);
        } else if (static_cast<unsigned>(ix + 1) < static_cast<unsigned>(plane.width + 1) &&
                   static_cast<unsigned>(iy + 1) < static_cast<unsigned>(plane.height + 1)) {
            // Neighbours clamped into the plane, then into the window, which holds every
            // pixel the caller lets us read.
            const int x0 = clampIndex(clampIndex(ix, plane.width) - so.x, src.cols);
            const int x1 = clampIndex(clampIndex(ix + 1, plane.width) - so.x, src.cols);
            const int y0 = clampIndex(clampIndex(iy, plane.height) - so.y, src.rows);
            const int y1 = clampIndex(clampIndex(iy + 1, plane.height) - so.y, src.rows);
            const uint8_t* r0 = src.ptr<uint8_t>(y0);
            const uint8_t* r1 = src.ptr<uint8_t>(y1);
            for (int k = 0; k < C; ++k)
                out[k] = Whole ? r0[x0 * C + k]
                               : blend(r0[x0 * C + k], r0[x1 * C + k], r1[x0 * C + k], r1[x1 * C + k], a, b);
        }
    }
}

template <int Channels>
void warpRows(const cv::Mat& src, cv::Point so, cv::Size plane, cv::Mat& dst, cv::Point dO,
              const cv::Matx23d& inv, const std::vector<int>& ofsX, const std::vector<int>& ofsY,
              bool wholeOffsets, int cn, const cv::Range& rows)
{
    for (int y = rows.start; y < rows.end; ++y) {
        const double fy = y + dO.y;
        const int xs = toFixed(inv(0, 1) * fy + inv(0, 2));
        const int ys = toFixed(inv(1, 1) * fy + inv(1, 2));
        uint8_t* out = dst.ptr<uint8_t>(y);
        if (wholeOffsets && !(xs & kFraction) && !(ys & kFraction))
            warpRow<Channels, true>(src, so, plane, out, dst.cols, xs, ys, ofsX, ofsY, cn);
        else
            warpRow<Channels, false>(src, so, plane, out, dst.cols, xs, ys, ofsX, ofsY, cn);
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
    cv::parallel_for_(cv::Range(0, dst.rows), [&](const cv::Range& rows) {
        switch (cn) {
        case 1: warpRows<1>(src, srcOrigin, srcPlane, dst, dstOrigin, inv, ofsX, ofsY, wholeOffsets, cn, rows); break;
        case 3: warpRows<3>(src, srcOrigin, srcPlane, dst, dstOrigin, inv, ofsX, ofsY, wholeOffsets, cn, rows); break;
        default: warpRows<0>(src, srcOrigin, srcPlane, dst, dstOrigin, inv, ofsX, ofsY, wholeOffsets, cn, rows); break;
        }
    });
}

}  // namespace tarkel
