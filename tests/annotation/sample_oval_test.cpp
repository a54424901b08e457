// The sample-size oval.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "annotation/sample_oval.h"

namespace tarkel {
namespace {

TEST(SampleOval, TwentyFourPointsAnticlockwiseFromTheRightEnd)
{
    // 40 x 20 gives half axes 20 and 10; 24 points are 15 degrees apart, so index 6 is (0, -10),
    // 12 is (-20, 0) and 18 is (0, 10), with y going negative first.
    const std::vector<cv::Point> oval = sampleOval(40, 20);
    ASSERT_EQ(oval.size(), 24u);
    const std::vector<cv::Point> first = {{20, 0}, {19, -3}, {17, -5}, {14, -7}, {10, -9}, {5, -10}, {0, -10}};
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(oval[i], first[i]) << i;
    EXPECT_EQ(oval[12], cv::Point(-20, 0));
    EXPECT_EQ(oval[18], cv::Point(0, 10));
    EXPECT_EQ(oval[23], cv::Point(19, 3));
}

TEST(SampleOval, HalfAxesUseIntegerDivision)
{
    // 7 / 2 = 3 and 5 / 2 = 2, so x spans -3..3 and y -2..2, which boundingRect counts inclusively
    // as 7 x 5.
    const std::vector<cv::Point> oval = sampleOval(7, 5);
    EXPECT_EQ(oval[0], cv::Point(3, 0));
    EXPECT_EQ(oval[6], cv::Point(0, -2));
    const cv::Rect box = cv::boundingRect(oval);
    EXPECT_EQ(box, cv::Rect(-3, -2, 7, 5));
}

}  // namespace
}  // namespace tarkel
