// The affine warp that keeps the pixels mapped from outside the source.
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/affine_warp.h"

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
                        const uchar* from = src.ptr<uchar>(std::clamp(iy, 0, src.rows - 1)) + std::clamp(ix, 0, src.cols - 1) * channels;
                        std::copy(from, from + channels, expected.ptr<uchar>(y) + x * channels);
                    }
                EXPECT_EQ(cv::norm(dst, expected, cv::NORM_INF), 0) << channels << " " << turn << " " << shift;
            }
    }
}

}  // namespace
}  // namespace tarkel
