// The intensity histogram and the pixels it counts.
#include <gtest/gtest.h>

#include <numeric>

#include "densitometry/histogram.h"
#include "document/app_state.h"
#include "pixel_blocks.h"

namespace tarkel {
namespace {

using test::block;

// 20 x 10 pixels: the left half 30, the right half 90, and 250 in the 4 x 4 block at (2, 2).
cv::Mat threeLevels()
{
    cv::Mat m(10, 20, CV_8UC1, cv::Scalar(30));
    m(cv::Rect(10, 0, 10, 10)) = 90;
    m(cv::Rect(2, 2, 4, 4)) = 250;
    return m;
}

TEST(Histogram, CountsTheSelectedPixels)
{
    cv::Mat mask(10, 20, CV_8UC1, cv::Scalar(255));
    mask(cv::Rect(8, 0, 4, 10)) = 0;  // 2 columns of 30 and 2 of 90
    struct Case {
        const char* what;
        std::vector<Contour> contours;
        cv::Mat mask;
        float at30, at90, at250;
    } cases[] = {
        {"whole raster", {}, cv::Mat(), 84, 100, 16},
        {"zero mask pixels", {}, mask, 20, 20, 0},
        // Overlapping contours: each pixel once; the mask is not read when there are contours.
        {"inside the contours", {block(0, 0, 8, 8), block(4, 4, 8, 8)}, mask, 64 + 48 - 16 - 12 - 16, 12, 16},
        {"a contour outside the image selects nothing", {block(40, 40, 3, 3)}, cv::Mat(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageEntry e;
        e.raster = threeLevels();
        e.contours = c.contours;
        e.mask = c.mask.clone();
        Histogram bins = computeHistogram(e);
        EXPECT_EQ(bins[30], c.at30);
        EXPECT_EQ(bins[90], c.at90);
        EXPECT_EQ(bins[250], c.at250);
        EXPECT_EQ(std::accumulate(bins.begin(), bins.end(), 0.f), c.at30 + c.at90 + c.at250);
        if (!c.mask.empty()) {
            EXPECT_EQ(cv::norm(e.mask, c.mask, cv::NORM_INF), 0);  // inverted and back, or never touched
        }
    }
}

TEST(Histogram, ColourIsCountedAsGrey)
{
    ImageEntry e;
    e.raster = cv::Mat(3, 4, CV_8UC3, cv::Scalar(0, 0, 255));  // pure red: grey 76
    e.raster.at<cv::Vec3b>(0, 0) = cv::Vec3b(255, 0, 0);       // pure blue: grey 29
    Histogram bins = computeHistogram(e);
    EXPECT_EQ(bins[76], 11);
    EXPECT_EQ(bins[29], 1);
    EXPECT_EQ(bins[255], 0);  // channel 0 alone would have put the blue pixel here
}

TEST(Histogram, NoRasterGivesEmptyBins)
{
    ImageEntry e;
    e.contours = {block(0, 0, 3, 3)};
    Histogram bins = computeHistogram(e);
    EXPECT_EQ(std::accumulate(bins.begin(), bins.end(), 0.f), 0);
}

}  // namespace
}  // namespace tarkel
