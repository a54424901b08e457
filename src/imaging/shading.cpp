#include "imaging/shading.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "imaging/affine_warp.h"

namespace tarkel {

namespace {

// The rotation matrix of OpenCV, kept in 32-bit floats as the correction has always used it.
cv::Matx23d rotation(cv::Point2f centre, double angle)
{
    cv::Matx23f m = cv::getRotationMatrix2D(centre, angle, 1.0);
    return m;
}

// The part of the work plane that the warp back reads: the raster's corners carried into the
// plane, widened for the bilinear neighbours and the fixed-point rounding.
cv::Rect workWindow(cv::Size raster, int side, const cv::Matx23d& back)
{
    const cv::Matx23d toPlane = invertAffine(back);
    const double w = raster.width - 1, h = raster.height - 1;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (auto [x, y] : std::array<std::pair<double, double>, 4>{{{0, 0}, {w, 0}, {0, h}, {w, h}}}) {
        double px = toPlane(0, 0) * x + toPlane(0, 1) * y + toPlane(0, 2);
        double py = toPlane(1, 0) * x + toPlane(1, 1) * y + toPlane(1, 2);
        x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
    }
    const double margin = 2;
    auto low = [&](double v) { return static_cast<int>(std::clamp(std::floor(v) - margin, 0.0, side - 1.0)); };
    auto high = [&](double v) { return static_cast<int>(std::clamp(std::ceil(v) + margin, 0.0, side - 1.0)); };
    return cv::Rect(cv::Point(low(x0), low(y0)), cv::Point(high(x1) + 1, high(y1) + 1));
}

}  // namespace

void linearShading(cv::Mat& raster, int angle, int strength)
{
    const int W = raster.cols, H = raster.rows, D = W + H, C = raster.channels();
    // Angles typed beyond +-180 mean the same direction as their remainder.
    int a = static_cast<int>((static_cast<int64_t>(angle) % 360 + 540) % 360) - 180;
    const bool reversed = std::abs(a) > 90;
    if (reversed)
        a += a < 0 ? 180 : -180;
    const cv::Point2f centre = a > 0 ? cv::Point2f(static_cast<float>(W), 0) : cv::Point2f(0, static_cast<float>(H));
    const cv::Matx23d there = rotation(centre, a), back = rotation(centre, -a);

    // Only the window of the work plane that the warp back reads is computed.
    const cv::Rect window = workWindow(raster.size(), D, back);
    cv::Mat work(window.size(), raster.type(), cv::Scalar::all(0));
    warpAffineKeepOutside(raster, {0, 0}, raster.size(), work, window.tl(), there);

    cv::Mat gain(1, window.width, CV_8UC(C));
    for (int x = 0; x < window.width; ++x) {
        int64_t k = window.x + x;
        if (reversed)
            k = D - 1 - k;
        // Taken modulo 256, as the byte it is added as.
        std::fill_n(gain.ptr<uint8_t>() + x * C, C, static_cast<uint8_t>(k * strength / D));
    }
    cv::parallel_for_(cv::Range(0, work.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            cv::Mat row = work.row(y);
            cv::add(row, gain, row);  // saturates at 255
        }
    });
    warpAffineKeepOutside(work, window.tl(), cv::Size(D, D), raster, {0, 0}, back);
}

void radialShading(cv::Mat& raster, int strength)
{
    const int W = raster.cols, C = raster.channels();
    const float cx = W * 0.5f, cy = raster.rows * 0.5f;
    auto distance = [](float x, float y) {
        // x and y are multiples of 0.5, so the sum of squares is exact in double.
        return std::sqrt(static_cast<float>(static_cast<double>(x) * x + static_cast<double>(y) * y));
    };
    const double scale = static_cast<double>(strength) / distance(-cx, -cy);
    cv::parallel_for_(cv::Range(0, raster.rows), [&](const cv::Range& rows) {
        std::vector<int> gain(W);
        for (int i = rows.start; i < rows.end; ++i) {
            const float y = i - cy;
            for (int j = 0; j < W; ++j) {
                float g = static_cast<float>(distance(j - cx, y) * scale);
                gain[j] = static_cast<int>(std::clamp(g, -256.0f, 256.0f));
            }
            uint8_t* p = raster.ptr<uint8_t>(i);
            for (int j = 0; j < W; ++j)
                for (int k = 0; k < C; ++k, ++p)
                    *p = cv::saturate_cast<uint8_t>(*p + gain[j]);
        }
    });
}

}  // namespace tarkel
