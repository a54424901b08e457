// The affine warp that keeps the pixels mapped from outside the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "imaging/affine_warp.h"

#include <opencv2/imgproc.hpp>

namespace tarkel {
namespace {

TEST(AffineWarp, HalfPixelShiftReachesOneBeyondTheSourceAndNoFurther)
{
    // Shifted right by half a pixel: a destination pixel blends two source pixels, rounding
    // halves up; column 0 (source -0.5) and column 4 (source 3.5) take the clamped edge pixels;
    // column 5 (source 4.5) lies outside and keeps its value.
    cv::Mat src = (cv::Mat_<uint8_t>(1, 4) << 10, 13, 200, 0);
    cv::Mat dst(1, 6, CV_8UC1, cv::Scalar(77));
    warpAffineKeepOutside(src, {0, 0}, src.size(), dst, {0, 0}, cv::Matx23d(1, 0, 0.5, 0, 1, 0));
    cv::Mat want = (cv::Mat_<uint8_t>(1, 6) << 10, 12, 107, 100, 0, 77);
    EXPECT_EQ(cv::norm(dst, want, cv::NORM_INF), 0) << dst;
}

TEST(AffineWarp, ATurnReachesOneRowBeyondTheSource)
{
    // An exact 180-degree turn of a 3 x 2 image: every pixel arrives, the last row and column
    // included. Destination row 2 maps to source row -1 and takes row 0 (clamped); row 3 maps
    // to -2 and stays as it was.
    cv::Mat src = (cv::Mat_<uint8_t>(2, 3) << 1, 2, 3, 4, 5, 6);
    cv::Mat dst(4, 3, CV_8UC1, cv::Scalar(99));
    warpAffineKeepOutside(src, {0, 0}, src.size(), dst, {0, 0}, cv::Matx23d(-1, 0, 2, 0, -1, 1));
    cv::Mat want = (cv::Mat_<uint8_t>(4, 3) << 6, 5, 4, 3, 2, 1, 3, 2, 1, 99, 99, 99);
    EXPECT_EQ(cv::norm(dst, want, cv::NORM_INF), 0) << dst;
}

TEST(AffineWarp, AWindowOfTheDestinationGetsThePixelsOfTheWholeWarp)
{
    cv::Mat src(40, 50, CV_8UC3);
    cv::randu(src, 0, 256);
    const cv::Matx23d turn(0.8, 0.6, 3.25, -0.6, 0.8, 30.5);
    cv::Mat whole(70, 70, CV_8UC3, cv::Scalar::all(5));
    warpAffineKeepOutside(src, {0, 0}, src.size(), whole, {0, 0}, turn);

    const cv::Rect window(7, 11, 40, 30);
    cv::Mat part(window.size(), CV_8UC3, cv::Scalar::all(5));
    warpAffineKeepOutside(src, {0, 0}, src.size(), part, window.tl(), turn);
    EXPECT_EQ(cv::norm(part, whole(window), cv::NORM_INF), 0);
}

// Whole-pixel shifts at 0 and 180 degrees against the rule written out: the pixel at the source
// coordinate, clamped into the source, wherever that coordinate lies in -1 .. size - 1.
TEST(AffineWarp, WholePixelShiftsCopyTheSourcePixelsByTheRule)
{
    for (int channels : {1, 3}) {
        cv::Mat src(7, 9, CV_8UC(channels));
        cv::randu(src, cv::Scalar::all(0), cv::Scalar::all(256));
        for (int turn : {1, -1})
            for (cv::Point shift : {cv::Point(0, 0), cv::Point(3, -2), cv::Point(-5, 4), cv::Point(10, 9)}) {
                cv::Mat dst(11, 13, src.type(), cv::Scalar::all(7)), expected = dst.clone();
                const cv::Matx23d forward(turn, 0, shift.x, 0, turn, shift.y);
                warpAffineKeepOutside(src, {0, 0}, src.size(), dst, {0, 0}, forward);
                for (int y = 0; y < dst.rows; ++y)
                    for (int x = 0; x < dst.cols; ++x) {
                        const int ix = turn * (x - shift.x), iy = turn * (y - shift.y);
                        if (ix < -1 || ix > src.cols - 1 || iy < -1 || iy > src.rows - 1)
                            continue;
                        const uchar* from = src.ptr<uchar>(std::clamp(iy, 0, src.rows - 1)) +
                                            std::clamp(ix, 0, src.cols - 1) * channels;
                        std::copy(from, from + channels, expected.ptr<uchar>(y) + x * channels);
                    }
                EXPECT_EQ(cv::norm(dst, expected, cv::NORM_INF), 0) << channels << " " << turn << " " << shift;
            }
    }
}

// The warp written out as a plain loop, pixel by pixel: source coordinates in 1/1024, the row's
// start and the column's step each rounded on their own; the four neighbours clamped into the
// plane and then into the window when the integer part lies in -1 .. size - 1; the two blends
// rounded once at the end.
cv::Mat referenceWarp(const cv::Mat& src, cv::Point so, cv::Size plane, cv::Mat dst, cv::Point dO,
                      const cv::Matx23d& forward)
{
    const cv::Matx23d inv = invertAffine(forward);
    const int C = src.channels();
    auto fixed = [](double v) { return static_cast<int>(std::lrint(v * 1024)); };
    auto at = [&](int x, int y, int k) {
        x = std::clamp(std::clamp(x, 0, plane.width - 1) - so.x, 0, src.cols - 1);
        y = std::clamp(std::clamp(y, 0, plane.height - 1) - so.y, 0, src.rows - 1);
        return static_cast<int>(src.ptr<uchar>(y)[x * C + k]);
    };
    for (int y = 0; y < dst.rows; ++y)
        for (int x = 0; x < dst.cols; ++x) {
            const int fx = fixed(inv(0, 1) * (y + dO.y) + inv(0, 2)) + fixed(inv(0, 0) * (x + dO.x));
            const int fy = fixed(inv(1, 1) * (y + dO.y) + inv(1, 2)) + fixed(inv(1, 0) * (x + dO.x));
            const int ix = fx >> 10, iy = fy >> 10, a = fx & 1023, b = fy & 1023;
            if (ix < -1 || ix > plane.width - 1 || iy < -1 || iy > plane.height - 1)
                continue;
            for (int k = 0; k < C; ++k) {
                const int top = at(ix, iy, k) * (1024 - a) + at(ix + 1, iy, k) * a;
                const int bottom = at(ix, iy + 1, k) * (1024 - a) + at(ix + 1, iy + 1, k) * a;
                dst.ptr<uchar>(y)[x * C + k] = static_cast<uchar>((top * (1024 - b) + bottom * b + (1 << 19)) >> 20);
            }
        }
    return dst;
}

TEST(AffineWarp, RotationsEqualThePlainLoopAtEveryAngleAndSize)
{
    struct Case {
        cv::Size src, dst;
        cv::Point srcOrigin, dstOrigin;  // windows of larger planes
    } cases[] = {
        {{37, 23}, {60, 60}, {0, 0}, {0, 0}},
        {{64, 48}, {70, 90}, {0, 0}, {-20, 5}},
        {{5, 3}, {9, 9}, {0, 0}, {0, 0}},
        {{41, 29}, {33, 47}, {6, 4}, {3, 11}},
        {{130, 17}, {150, 150}, {0, 0}, {-10, -60}},
    };
    cv::RNG rng(15);
    for (int channels : {1, 3})
        for (const Case& c : cases)
            for (double angle = -179; angle < 180; angle += 7.3) {
                cv::Mat src(c.src, CV_8UC(channels));
                rng.fill(src, cv::RNG::UNIFORM, 0, 256);
                const cv::Size plane(c.src.width + 2 * c.srcOrigin.x, c.src.height + 2 * c.srcOrigin.y);
                const cv::Matx23f turn =
                    cv::getRotationMatrix2D(cv::Point2f(c.dst.width * 0.5f, c.src.height * 0.3f), angle, 1.0);
                cv::Mat dst(c.dst, src.type(), cv::Scalar::all(31));
                const cv::Mat want =
                    referenceWarp(src, c.srcOrigin, plane, dst.clone(), c.dstOrigin, cv::Matx23d(turn));
                warpAffineKeepOutside(src, c.srcOrigin, plane, dst, c.dstOrigin, cv::Matx23d(turn));
                ASSERT_EQ(cv::norm(dst, want, cv::NORM_INF), 0) << channels << " " << c.src << " " << angle;
            }
}

}  // namespace
}  // namespace tarkel
