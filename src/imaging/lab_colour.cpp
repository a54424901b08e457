#include "imaging/lab_colour.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tarkel {

namespace {

// Linear RGB to XYZ, D65 white; rows X, Y, Z, columns R, G, B. The white point is each row's sum.
constexpr double kRgbToXyz[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};

constexpr double kLinearLimit = 0.008856;  // below it f(t) is a straight line
constexpr double kLinearSlope = 7.787;
constexpr double kLinearOffset = 16.0 / 116.0;

double labF(double t) { return t > kLinearLimit ? std::cbrt(t) : kLinearSlope * t + kLinearOffset; }

float labFInverse(float f)
{
    return f > 6.0f / 29.0f ? f * f * f : (f - static_cast<float>(kLinearOffset)) / static_cast<float>(kLinearSlope);
}

constexpr int kWeightBits = 10;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kMaxIndex = 255 * kWeightOne;

// The forward conversion in fixed point: X/Xn, Y and Z/Zn as integer weights of B, G, R that sum
// to exactly kWeightOne per row, so a grey gives three equal indexes and a = b = 128 exactly;
// f() of every index is tabulated once.
struct ForwardTables {
    std::array<std::array<int, 3>, 3> weights;  // [X, Y, Z][B, G, R]
    std::vector<float> f;                       // f(index / kMaxIndex)
};

const ForwardTables& forwardTables()
{
    static const ForwardTables tables = [] {
        ForwardTables t;
        for (int row = 0; row < 3; ++row) {
            const double* rgb = kRgbToXyz[row];
            double white = rgb[0] + rgb[1] + rgb[2];
            std::array<int, 3> w{};
            int sum = 0, largest = 0;
            for (int c = 0; c < 3; ++c) {
                w[c] = static_cast<int>(std::lround(rgb[2 - c] / white * kWeightOne));  // B, G, R
                sum += w[c];
                if (w[c] > w[largest])
                    largest = c;
            }
            w[largest] += kWeightOne - sum;
            t.weights[row] = w;
        }
        t.f.resize(kMaxIndex + 1);
        for (int i = 0; i <= kMaxIndex; ++i)
            t.f[i] = static_cast<float>(labF(static_cast<double>(i) / kMaxIndex));
        return t;
    }();
    return tables;
}

// The inverse: f(Y) from L, the a and b offsets of f, and XYZ to B, G, R x 255. Each output row
// is written as 255 * y + p * (x - y) + q * (z - y), which a grey (x = y = z) passes exactly.
// x - y depends on L and a only, z - y on L and b only: both are tabulated once, so no pixel
// pays for a cube or a division.
struct InverseTables {
    std::array<float, 256> y255;                 // 255 * y
    std::vector<float> xMinusY, zMinusY;         // [L * 256 + a], [L * 256 + b]
    std::array<std::array<float, 2>, 3> colour;  // [B, G, R][weight of x - y, weight of z - y]
};

const InverseTables& inverseTables()
{
    static const InverseTables tables = [] {
        InverseTables t;
        t.xMinusY.resize(256 * 256);
        t.zMinusY.resize(256 * 256);
        for (int l = 0; l < 256; ++l) {
            float fy = static_cast<float>((l * 100.0 / 255.0 + 16.0) / 116.0);
            float yv = labFInverse(fy);
            t.y255[l] = 255.0f * yv;
            for (int v = 0; v < 256; ++v) {
                t.xMinusY[l * 256 + v] = labFInverse(fy + static_cast<float>((v - 128) / 500.0)) - yv;
                t.zMinusY[l * 256 + v] = labFInverse(fy - static_cast<float>((v - 128) / 200.0)) - yv;
            }
        }
        cv::Matx33d toXyz;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                toXyz(r, c) = kRgbToXyz[r][c];
        cv::Matx33d toRgb = toXyz.inv();
        double whiteX = kRgbToXyz[0][0] + kRgbToXyz[0][1] + kRgbToXyz[0][2];
        double whiteZ = kRgbToXyz[2][0] + kRgbToXyz[2][1] + kRgbToXyz[2][2];
        for (int c = 0; c < 3; ++c) {
            int rgbRow = 2 - c;  // B, G, R
            t.colour[c] = {static_cast<float>(255.0 * toRgb(rgbRow, 0) * whiteX),
                           static_cast<float>(255.0 * toRgb(rgbRow, 2) * whiteZ)};
        }
        return t;
    }();
    return tables;
}

// The rows are done in blocks of 16 pixels: the table lookups one pixel at a time into float
// rows, the arithmetic four floats at a time. The vector steps are the scalar formulas in the
// same order, and rounding with saturation to bytes is what saturate_cast<uchar> does.
constexpr int kBlock = 16;

cv::v_uint8x16 toBytes(const cv::v_float32x4 (&v)[4])
{
    return cv::v_pack_u(cv::v_pack(cv::v_round(v[0]), cv::v_round(v[1])),
                        cv::v_pack(cv::v_round(v[2]), cv::v_round(v[3])));
}

// Scratch rows of one stripe, padded to whole blocks.
struct RowWork {
    explicit RowWork(int cols)
        : width((cols + kBlock - 1) / kBlock * kBlock), p(width), q(width), r(width), l(width), a(width), b(width)
    {
    }
    int width;
    std::vector<float> p, q, r;
    std::vector<uchar> l, a, b;
};

// One row of blue-green-red pixels to the L, a and b rows of `w`.
void rowToLab(const ForwardTables& t, const uchar* in, int cols, RowWork& w)
{
    const float* f = t.f.data();
    const auto& wx = t.weights[0];
    const auto& wy = t.weights[1];
    const auto& wz = t.weights[2];
    for (int x = 0; x < cols; ++x, in += 3) {
        w.p[x] = f[wx[0] * in[0] + wx[1] * in[1] + wx[2] * in[2]];
        w.q[x] = f[wy[0] * in[0] + wy[1] * in[1] + wy[2] * in[2]];
        w.r[x] = f[wz[0] * in[0] + wz[1] * in[1] + wz[2] * in[2]];
    }
    const cv::v_float32x4 lScale = cv::v_setall_f32(295.8f), lShift = cv::v_setall_f32(40.8f);  // (116 f - 16) * 2.55
    const cv::v_float32x4 aScale = cv::v_setall_f32(500.0f), bScale = cv::v_setall_f32(200.0f);
    const cv::v_float32x4 offset = cv::v_setall_f32(128.0f);
    for (int x = 0; x < cols; x += kBlock) {
        cv::v_float32x4 l[4], a[4], b[4];
        for (int k = 0; k < 4; ++k) {
            cv::v_float32x4 fx = cv::v_load(&w.p[x + 4 * k]);
            cv::v_float32x4 fy = cv::v_load(&w.q[x + 4 * k]);
            cv::v_float32x4 fz = cv::v_load(&w.r[x + 4 * k]);
            l[k] = fy * lScale - lShift;
            a[k] = aScale * (fx - fy) + offset;
            b[k] = bScale * (fy - fz) + offset;
        }
        cv::v_store(&w.l[x], toBytes(l));
        cv::v_store(&w.a[x], toBytes(a));
        cv::v_store(&w.b[x], toBytes(b));
    }
}

// The L, a and b rows of `w` to one row of blue-green-red pixels.
void rowToBgr(const InverseTables& t, RowWork& w, int cols, uchar* out)
{
    for (int x = 0; x < cols; ++x) {
        int row = w.l[x] * 256;
        w.p[x] = t.y255[w.l[x]];
        w.q[x] = t.xMinusY[row + w.a[x]];
        w.r[x] = t.zMinusY[row + w.b[x]];
    }
    cv::v_float32x4 xWeight[3], zWeight[3];
    for (int c = 0; c < 3; ++c) {
        xWeight[c] = cv::v_setall_f32(t.colour[c][0]);
        zWeight[c] = cv::v_setall_f32(t.colour[c][1]);
    }
    for (int x = 0; x < cols; x += kBlock) {
        cv::v_uint8x16 channel[3];
        for (int c = 0; c < 3; ++c) {
            cv::v_float32x4 v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = cv::v_load(&w.p[x + 4 * k]) + xWeight[c] * cv::v_load(&w.q[x + 4 * k]) +
                       zWeight[c] * cv::v_load(&w.r[x + 4 * k]);
            channel[c] = toBytes(v);
        }
        if (cols - x >= kBlock) {
            cv::v_store_interleave(out + 3 * x, channel[0], channel[1], channel[2]);
        } else {
            uchar last[3 * kBlock];
            cv::v_store_interleave(last, channel[0], channel[1], channel[2]);
            std::copy(last, last + 3 * (cols - x), out + 3 * x);
        }
    }
}

// Runs `row(y, work)` for every row of `image`, rows in parallel, with scratch rows per stripe.
template <class RowFn>
void forEachRow(const cv::Mat& image, RowFn row)
{
    cv::parallel_for_(cv::Range(0, image.rows), [&](const cv::Range& rows) {
        RowWork work(image.cols);
        for (int y = rows.start; y < rows.end; ++y)
            row(y, work);
    });
}

}  // namespace

void bgrToLab8(const cv::Mat& bgr, cv::Mat& lab)
{
    CV_Assert(bgr.type() == CV_8UC3);
    const ForwardTables& t = forwardTables();
    lab.create(bgr.size(), CV_8UC3);
    forEachRow(bgr, [&](int y, RowWork& w) {
        rowToLab(t, bgr.ptr<uchar>(y), bgr.cols, w);
        uchar* out = lab.ptr<uchar>(y);
        for (int x = 0; x < bgr.cols; ++x, out += 3) {
            out[0] = w.l[x];
            out[1] = w.a[x];
            out[2] = w.b[x];
        }
    });
}

void lab8ToBgr(const cv::Mat& lab, cv::Mat& bgr)
{
    CV_Assert(lab.type() == CV_8UC3);
    const InverseTables& t = inverseTables();
    bgr.create(lab.size(), CV_8UC3);
    forEachRow(lab, [&](int y, RowWork& w) {
        const uchar* in = lab.ptr<uchar>(y);
        for (int x = 0; x < lab.cols; ++x, in += 3) {
            w.l[x] = in[0];
            w.a[x] = in[1];
            w.b[x] = in[2];
        }
        rowToBgr(t, w, lab.cols, bgr.ptr<uchar>(y));
    });
}

void mapLabLightness(cv::Mat& bgr, const uchar* table)
{
    CV_Assert(bgr.type() == CV_8UC3);
    const ForwardTables& forward = forwardTables();
    const InverseTables& inverse = inverseTables();
    forEachRow(bgr, [&](int y, RowWork& w) {
        uchar* row = bgr.ptr<uchar>(y);
        rowToLab(forward, row, bgr.cols, w);
        for (int x = 0; x < bgr.cols; ++x)
            w.l[x] = table[w.l[x]];
        rowToBgr(inverse, w, bgr.cols, row);
    });
}

}  // namespace tarkel
