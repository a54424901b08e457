#include "imaging/lab_colour.h"

#include <opencv2/core/utility.hpp>

#include <array>
#include <cmath>
#include <vector>

namespace tarkel {

namespace {

// Linear RGB to XYZ, D65 white; rows X, Y, Z, columns R, G, B. The white point is each row's sum.
constexpr double kRgbToXyz[3][3] = {{0.412453, 0.357580, 0.180423},
                                    {0.212671, 0.715160, 0.072169},
                                    {0.019334, 0.119193, 0.950227}};

constexpr double kLinearLimit = 0.008856;     // below it f(t) is a straight line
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
struct InverseTables {
    std::array<float, 256> fy, da, db;
    std::array<std::array<float, 2>, 3> colour;  // [B, G, R][weight of x - y, weight of z - y]
};

const InverseTables& inverseTables()
{
    static const InverseTables tables = [] {
        InverseTables t;
        for (int v = 0; v < 256; ++v) {
            double lightness = v * 100.0 / 255.0;
            t.fy[v] = static_cast<float>((lightness + 16.0) / 116.0);
            t.da[v] = static_cast<float>((v - 128) / 500.0);
            t.db[v] = static_cast<float>((v - 128) / 200.0);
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

}  // namespace

void bgrToLab8(const cv::Mat& bgr, cv::Mat& lab)
{
    CV_Assert(bgr.type() == CV_8UC3);
    const ForwardTables& t = forwardTables();
    lab.create(bgr.size(), CV_8UC3);
    cv::parallel_for_(cv::Range(0, bgr.rows), [&](const cv::Range& rows) {
        const auto& wx = t.weights[0];
        const auto& wy = t.weights[1];
        const auto& wz = t.weights[2];
        const float* f = t.f.data();
        for (int y = rows.start; y < rows.end; ++y) {
            const uchar* in = bgr.ptr<uchar>(y);
            uchar* out = lab.ptr<uchar>(y);
            for (int x = 0; x < bgr.cols; ++x, in += 3, out += 3) {
                float fx = f[wx[0] * in[0] + wx[1] * in[1] + wx[2] * in[2]];
                float fy = f[wy[0] * in[0] + wy[1] * in[1] + wy[2] * in[2]];
                float fz = f[wz[0] * in[0] + wz[1] * in[1] + wz[2] * in[2]];
                out[0] = cv::saturate_cast<uchar>(fy * 295.8f - 40.8f);  // (116 f - 16) * 2.55
                out[1] = cv::saturate_cast<uchar>(500.0f * (fx - fy) + 128.0f);
                out[2] = cv::saturate_cast<uchar>(200.0f * (fy - fz) + 128.0f);
            }
        }
    });
}

void lab8ToBgr(const cv::Mat& lab, cv::Mat& bgr)
{
    CV_Assert(lab.type() == CV_8UC3);
    const InverseTables& t = inverseTables();
    bgr.create(lab.size(), CV_8UC3);
    cv::parallel_for_(cv::Range(0, lab.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const uchar* in = lab.ptr<uchar>(y);
            uchar* out = bgr.ptr<uchar>(y);
            for (int x = 0; x < lab.cols; ++x, in += 3, out += 3) {
                float fy = t.fy[in[0]];
                float yv = labFInverse(fy);
                float xMinusY = labFInverse(fy + t.da[in[1]]) - yv;
                float zMinusY = labFInverse(fy - t.db[in[2]]) - yv;
                for (int c = 0; c < 3; ++c)
                    out[c] = cv::saturate_cast<uchar>(255.0f * yv + t.colour[c][0] * xMinusY +
                                                      t.colour[c][1] * zMinusY);
            }
        }
    });
}

}  // namespace tarkel
