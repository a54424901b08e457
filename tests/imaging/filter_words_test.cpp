// The filter and morphology words: apertures, iteration counts, the composite operations, the
// unfiltered margins of the mean shift and the fixed-range flood fill.
#include <opencv2/imgproc.hpp>

#include "word_document.h"

namespace tarkel::test {
namespace {

// n selects the median aperture: up to 3 gives 3, 4 or 5 gives 5, 6 or 7 gives 7, and 8 or more
// gives 11. Negative n falls to 3, and 9 never occurs.
TEST(SmoothWord, ChoosesTheMedianApertureFromN)
{
    const cv::Mat image = noise(40, 50, CV_8UC3, 5);
    struct Case {
        int n, aperture;
    } cases[] = {{-4, 3}, {1, 3}, {3, 3}, {4, 5}, {5, 5}, {6, 7}, {7, 7}, {8, 11}, {9, 11}, {26, 11}};
    for (const Case& c : cases) {
        WordDocument d(image);
        // No output and a depth of 1 mean the word prints nothing and leaves only the image
        // handle.
        EXPECT_EQ(d.line(std::to_string(c.n) + " cvSmooth"), "");
        EXPECT_EQ(d.depth(), 1);
        cv::Mat expected;
        cv::medianBlur(image, expected, c.aperture);
        EXPECT_TRUE(sameRaster(d.raster(), expected)) << c.n;
    }
}

// A black size x size image with a white side x side square whose top-left corner is at (at, at).
cv::Mat square(int side, int at, int size)
{
    cv::Mat m(size, size, CV_8UC1, cv::Scalar(0));
    m(cv::Rect(at, at, side, side)).setTo(255);
    return m;
}

// Each iteration with the 3 x 3 square moves every edge by one pixel: 5 at 5 erodes to 3 at 6,
// then 1 at 7. Zero iterations change nothing, and enormous counts saturate to all black or all
// white.
TEST(MorphologyWords, ErodeAndDilateWithATheeByThreeSquare)
{
    struct Case {
        const char* line;
        cv::Mat expected;
    } cases[] = {
        {"0 cvErode", square(5, 5, 15)},
        {"1 cvErode", square(3, 6, 15)},
        {"2 cvErode", square(1, 7, 15)},
        {"1 cvDilate", square(7, 4, 15)},
        {"2 cvDilate", square(9, 3, 15)},
        {"0 cvDilate", square(5, 5, 15)},
        {"1000000000 cvErode", cv::Mat(15, 15, CV_8UC1, cv::Scalar(0))},
        {"2147483647 cvDilate", cv::Mat(15, 15, CV_8UC1, cv::Scalar(255))},
    };
    for (const Case& c : cases) {
        WordDocument d(square(5, 5, 15));
        EXPECT_EQ(d.line(c.line), "") << c.line;
        EXPECT_EQ(d.depth(), 1);
        EXPECT_TRUE(sameRaster(d.raster(), c.expected)) << c.line << "\n" << d.raster();
    }
}

TEST(MorphologyWords, CloseFillsGapsUpToTwiceTheIterations)
{
    // Two bars with a gap of 4 columns, then two with a gap of 5.
    cv::Mat bars(12, 40, CV_8UC1, cv::Scalar(0));
    bars(cv::Rect(0, 3, 8, 6)).setTo(255);
    bars(cv::Rect(12, 3, 8, 6)).setTo(255);
    bars(cv::Rect(25, 3, 8, 6)).setTo(255);
    WordDocument d(bars);
    // 3 selects closing and 2 sets the iterations. Dilating twice grows each bar 2 columns each
    // way, which bridges the 4-column gap but not the 5-column one.
    EXPECT_EQ(d.line("3 2 cvMorphologyEx"), "");
    EXPECT_EQ(d.depth(), 1);
    for (int x = 8; x < 12; ++x)
        EXPECT_EQ(d.raster().at<uchar>(5, x), 255) << x;
    for (int x = 20; x < 25; ++x)
        EXPECT_EQ(d.raster().at<uchar>(5, x), 0) << x;
    // Closing adds nothing above the bars, which start at row 3.
    EXPECT_EQ(d.raster().at<uchar>(1, 5), 0);
}

// The gradient is 255 on the square's border and just outside it, and 0 inside. The top hat is 0
// inside a square that opening keeps.
TEST(MorphologyWords, GradientTopHatAndBlackHatNeedNoTemporaryImage)
{
    const cv::Mat block = square(5, 5, 15);
    struct Case {
        const char* line;
        cv::Point point;
        int value;
    } cases[] = {
        {"4 1 cvMorphologyEx", {7, 7}, 0},    // gradient: inside a flat region
        {"4 1 cvMorphologyEx", {5, 5}, 255},  // on the edge
        {"4 1 cvMorphologyEx", {4, 7}, 255},  // just outside
        {"5 1 cvMorphologyEx", {7, 7}, 0},    // a square that opening keeps
        {"6 1 cvMorphologyEx", {0, 0}, 0},   {"2 1 cvMorphologyEx", {5, 5}, 255},
    };
    for (const Case& c : cases) {
        WordDocument d(block);
        EXPECT_EQ(d.line(c.line), "") << c.line;
        EXPECT_EQ(d.raster().at<uchar>(c.point), c.value) << c.line << " at " << c.point;
    }
    // A one-pixel spot is what the top hat keeps.
    cv::Mat spot(9, 9, CV_8UC1, cv::Scalar(10));
    spot.at<uchar>(4, 4) = 200;
    WordDocument d(spot);
    d.line("5 1 cvMorphologyEx");
    cv::Mat expected(9, 9, CV_8UC1, cv::Scalar(0));
    // Opening removes the single bright pixel, so the top hat keeps 200 - 10 = 190 there and 0
    // everywhere else.
    expected.at<uchar>(4, 4) = 190;
    EXPECT_TRUE(sameRaster(d.raster(), expected)) << d.raster();
}

// Only the largest region whose sides are multiples of 8 is filtered. For 101 x 75 that is 96 x
// 72, so the last 5 columns and 3 rows keep the original pixels. The type and size stay as they
// were for both 3-channel and 1-channel input.
TEST(MeanShiftWord, LeavesTheMarginsBeyondMultiplesOfEight)
{
    for (int type : {CV_8UC3, CV_8UC1}) {
        const cv::Mat image = noise(75, 101, type, 9);
        WordDocument d(image);
        EXPECT_EQ(d.line("10 cvMShiftFiltering"), "");
        EXPECT_EQ(d.depth(), 1);
        ASSERT_EQ(d.raster().type(), type);
        ASSERT_EQ(d.raster().size(), image.size());
        EXPECT_TRUE(sameRaster(d.raster().colRange(96, 101), image.colRange(96, 101)));
        EXPECT_TRUE(sameRaster(d.raster().rowRange(72, 75), image.rowRange(72, 75)));
        EXPECT_FALSE(sameRaster(d.raster()(cv::Rect(0, 0, 96, 72)), image(cv::Rect(0, 0, 96, 72))));
    }
}

// With 7 rows the multiple-of-8 region is empty, so nothing is filtered, even with the largest
// radius.
TEST(MeanShiftWord, ARasterSmallerThanEightIsLeftAlone)
{
    // Extreme radii as well: the window never reaches past the image.
    for (const char* line : {"5 cvMShiftFiltering", "2147483647 cvMShiftFiltering"}) {
        const cv::Mat small = noise(7, 30, CV_8UC3, 4);
        WordDocument d(small);
        EXPECT_EQ(d.line(line), "");
        EXPECT_TRUE(sameRaster(d.raster(), small));
    }
}

// Every row holds x at column x, so a pixel's value shows how far the fill reached.
cv::Mat horizontalRamp(int rows)
{
    cv::Mat m(rows, 256, CV_8UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 256; ++x)
            m.at<uchar>(y, x) = static_cast<uchar>(x);
    return m;
}

TEST(FloodFillWord, FillsTheRangeAroundTheSeedsOwnValue)
{
    // Fixed range: each pixel is compared with the seed, so the fill stops 10 levels away
    // instead of creeping along the ramp.
    WordDocument ramp(horizontalRamp(4));
    // The seed at x = 100, y = 2 has value 100. A tolerance of 10 fills only columns 90 to 110, on
    // every row.
    EXPECT_EQ(ramp.line("100 2 10 cvFloodFill"), "");
    EXPECT_EQ(ramp.depth(), 1);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(ramp.raster().at<uchar>(3, x), x >= 90 && x <= 110 ? 255 : x) << x;

    WordDocument whole(horizontalRamp(4));
    // A tolerance of 650 exceeds any 8-bit difference, so the whole ramp turns white.
    whole.line("0 0 650 cvFloodFill");
    EXPECT_TRUE(sameRaster(whole.raster(), cv::Mat(4, 256, CV_8UC1, cv::Scalar(255))));
}

// From the seed at (1,0) with value 50, tolerance 0 follows equal values diagonally through (2,1)
// to (3,2). The 50s at (5,0), (5,2) and (0,4) touch that group only through 51s, so they stay.
TEST(FloodFillWord, ToleranceZeroTakesTheEightConnectedEqualPixels)
{
    cv::Mat image = (cv::Mat_<uchar>(5, 6) << 50, 50, 51, 51, 51, 50, 51, 51, 50, 51, 51, 51, 51, 51, 51, 50, 51, 50,
                     51, 49, 51, 51, 51, 51, 50, 51, 51, 51, 51, 51);
    cv::Mat expected = image.clone();
    for (cv::Point p : {cv::Point(0, 0), cv::Point(1, 0), cv::Point(2, 1), cv::Point(3, 2)})
        expected.at<uchar>(p) = 255;
    WordDocument d(image);
    EXPECT_EQ(d.line("1 0 0 cvFloodFill"), "");
    EXPECT_TRUE(sameRaster(d.raster(), expected)) << d.raster();

    // The centre pixel differs by 6 in one channel, so tolerance 5 skips it and 6 takes it. The
    // far corner is reached around it either way.
    cv::Mat colour(3, 3, CV_8UC3, cv::Scalar(10, 20, 30));
    colour.at<cv::Vec3b>(1, 1) = {10, 20, 36};  // one channel 6 away
    WordDocument c5(colour), c6(colour);
    c5.line("0 0 5 cvFloodFill");
    EXPECT_EQ(c5.raster().at<cv::Vec3b>(1, 1), cv::Vec3b(10, 20, 36));
    EXPECT_EQ(c5.raster().at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 255));
    c6.line("0 0 6 cvFloodFill");
    EXPECT_EQ(c6.raster().at<cv::Vec3b>(1, 1), cv::Vec3b(255, 255, 255));
}

}  // namespace
}  // namespace tarkel::test
