// Cutting a rotated box out of a raster upright.
#include <gtest/gtest.h>

#include "annotation/box_content.h"

#include <vector>

namespace tarkel {
namespace {

// 100 x 100 ramps: twice the column, or twice the row.
cv::Mat ramp(bool alongX)
{
    cv::Mat m(100, 100, CV_8UC1);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            m.at<uchar>(y, x) = static_cast<uchar>(2 * (alongX ? x : y));
    return m;
}

TEST(BoxContent, AxisBoxIsReadTurnedAQuarter)
{
    // Angle 0: a patch row runs along the raster's y, a patch column backwards along its x.
    const cv::RotatedRect box({30, 20}, {20, 40}, 0);
    struct Case {
        bool alongX;
        cv::Point patchPixel;  // column, row
        int value;
    } cases[] = {
        {true, {0, 0}, 99},  {true, {19, 0}, 99},  {true, {0, 39}, 21},
        {false, {0, 0}, 21}, {false, {19, 0}, 59}, {false, {0, 39}, 21},
    };
    for (const Case& c : cases) {
        const cv::Mat patch = boxContent(ramp(c.alongX), box, {20, 40});
        ASSERT_EQ(patch.size(), cv::Size(20, 40));
        ASSERT_EQ(patch.type(), CV_8UC1);
        EXPECT_EQ(patch.at<uchar>(c.patchPixel), c.value) << c.alongX << " " << c.patchPixel;
    }
}

TEST(BoxContent, ResizesToTheWantedSize)
{
    const cv::RotatedRect box({50, 50}, {20, 40}, 30);
    for (cv::Size wanted : {cv::Size(5, 10), cv::Size(40, 80), cv::Size(30, 10)}) {
        cv::Mat colour;
        cv::merge(std::vector<cv::Mat>{ramp(true), ramp(false), ramp(true)}, colour);
        const cv::Mat sample = boxContent(colour, box, wanted);
        EXPECT_EQ(sample.size(), wanted);
        EXPECT_EQ(sample.type(), CV_8UC3);
    }
}

TEST(BoxContent, BoxOutsideTheRasterTakesTheEdgePixels)
{
    const cv::Mat patch = boxContent(ramp(true), cv::RotatedRect({150, 50}, {4, 4}, 0), {4, 4});
    EXPECT_EQ(cv::countNonZero(patch != 198), 0);
}

TEST(BoxContent, EmptyBoxGivesZeros)
{
    const cv::Mat sample = boxContent(ramp(true), cv::RotatedRect({0, 0}, {0, 0}, 0), {6, 3});
    EXPECT_EQ(sample.size(), cv::Size(6, 3));
    EXPECT_EQ(cv::countNonZero(sample), 0);
}

}  // namespace
}  // namespace tarkel
