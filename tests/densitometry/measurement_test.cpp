// Measuring one image: the contour fills, the objects and background of contours and masks.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <random>

#include "densitometry/contour_fill.h"
#include "densitometry/measurement.h"
#include "pixel_blocks.h"
#include "whole_image_measure.h"

namespace tarkel {
namespace {

using test::block;

// Polygons of every kind the fills meet: concave and self-crossing ones, ones that cross an
// edge of the image or lie outside it, lines and single points.
std::vector<Contour> randomChain(std::mt19937& random, cv::Size size, int contours)
{
    std::uniform_int_distribution<int> corners(1, 9), x(-size.width / 4, size.width * 5 / 4),
        y(-size.height / 4, size.height * 5 / 4), reach(-40, 40);
    std::vector<Contour> chain;
    for (int i = 0; i < contours; ++i) {
        Contour c;
        cv::Point at(x(random), y(random));
        for (int n = corners(random); n > 0; --n)
            c.points.push_back(at + cv::Point(reach(random), reach(random)));
        chain.push_back(c);
    }
    return chain;
}

cv::Mat randomRaster(uint64_t seed, cv::Size size, int type)
{
    cv::Mat m(size, type);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

TEST(ContourFill, MatchesAFillOfTheWholeImage)
{
    std::mt19937 random(7);
    const cv::Size size(97, 61);
    std::vector<Contour> chain = randomChain(random, size, 300);
    // Long self-crossing ones, whose rows hold many crossings at once.
    for (int n : {40, 200, 1000}) {
        Contour c;
        std::uniform_int_distribution<int> x(-20, size.width + 20), y(-20, size.height + 20);
        for (int k = 0; k < n; ++k)
            c.points.emplace_back(x(random), y(random));
        chain.push_back(c);
    }
    chain.push_back(Contour{{{INT_MIN, 3}, {INT_MAX, 3}}, 0});  // a width beyond the range of int
    chain.push_back(Contour{{{-100000, -100000}, {100000, 5}, {30, 100000}}, 0});
    chain.push_back(
        Contour{{{-5, -5}, {size.width + 5, -5}, {size.width + 5, size.height + 5}, {-5, size.height + 5}}, 0});
    for (size_t i = 0; i < chain.size(); ++i) {
        cv::Mat whole = cv::Mat::zeros(size, CV_8UC1);
        cv::drawContours(whole, std::vector<std::vector<cv::Point>>{chain[i].points}, 0, cv::Scalar(255), cv::FILLED,
                         cv::LINE_8);
        ContourFill fill = fillContour(chain[i], size);
        cv::Mat placed = cv::Mat::zeros(size, CV_8UC1);
        if (!fill.rect.empty())
            fill.pixels.copyTo(placed(fill.rect));
        ASSERT_EQ(cv::norm(whole, placed, cv::NORM_INF), 0) << "contour " << i;
    }
    EXPECT_TRUE(fillContour(Contour{}, size).rect.empty());
}

// Sides that cross one another at every row: a fill that kept its crossings in order by swapping
// neighbours took time quadratic in them, and did not finish on 300,000 points. Walking a closed
// path an even number of times pairs every crossing with its twin, so the long walk must fill as
// the same path walked twice, which the reference fill still handles.
TEST(ContourFill, ALongContourOfCrossingSidesFillsAsTheSamePathWalkedTwice)
{
    const cv::Size size(50, 40);
    std::vector<cv::Point> cycle;
    for (int i = 0; i < 50; ++i)
        cycle.push_back({(7 * i) % 50, i % 2 == 0 ? 0 : 39});
    auto walked = [&](int times) {
        Contour c;
        for (int t = 0; t < times; ++t)
            c.points.insert(c.points.end(), cycle.begin(), cycle.end());
        return c;
    };
    cv::Mat twice = cv::Mat::zeros(size, CV_8UC1);
    cv::drawContours(twice, std::vector<std::vector<cv::Point>>{walked(2).points}, 0, cv::Scalar(255), cv::FILLED,
                     cv::LINE_8);
    const Contour longWalk = walked(6000);
    ASSERT_EQ(longWalk.points.size(), 300000u);
    ContourFill fill = fillContour(longWalk, size);
    ASSERT_EQ(fill.rect, cv::Rect(0, 0, 50, 40));
    EXPECT_EQ(cv::norm(fill.pixels, twice, cv::NORM_INF), 0);
    // Walked once, it fills as the reference fills it.
    cv::Mat once = cv::Mat::zeros(size, CV_8UC1);
    cv::drawContours(once, std::vector<std::vector<cv::Point>>{walked(1).points}, 0, cv::Scalar(255), cv::FILLED,
                     cv::LINE_8);
    EXPECT_EQ(cv::norm(fillContour(walked(1), size).pixels, once, cv::NORM_INF), 0);
}

TEST(ContourFill, UnionCoversTheOverlap)
{
    // Filled together in one polygon fill, the shared middle of two crossing blocks stays empty.
    cv::Mat all = fillContourUnion({block(2, 2, 6, 6), block(5, 5, 6, 6)}, cv::Size(14, 14));
    EXPECT_EQ(cv::countNonZero(all), 36 + 36 - 9);
    EXPECT_EQ(all.at<uint8_t>(6, 6), 255);
    EXPECT_EQ(cv::countNonZero(fillContourUnion({}, cv::Size(4, 3))), 0);
}

void expectSameRecord(const DensityRecord& got, const DensityRecord& want)
{
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.areaRatio, want.areaRatio);
    EXPECT_EQ(got.fgMean, want.fgMean);
    EXPECT_EQ(got.bgMean, want.bgMean);
    EXPECT_EQ(got.meanLength, want.meanLength);
}

TEST(MeasureImage, ContoursGiveTheResultsOfWholeImageFills)
{
    std::mt19937 random(11);
    for (int type : {CV_8UC1, CV_8UC3}) {
        const cv::Size size(160, 120);
        cv::Mat raster = randomRaster(static_cast<uint64_t>(type) + 1, size, type);
        std::vector<Contour> chain = randomChain(random, size, 80);
        SCOPED_TRACE(type);
        expectSameRecord(measureImage(raster, chain, cv::Mat()), test::measureWholeImagePerContour(raster, chain));
    }
}

struct Case {
    const char* what;
    cv::Mat raster;
    std::vector<Contour> contours;
    cv::Mat mask;
    DensityRecord want;
};

// A 100 x 100 grey raster: 200 everywhere, 50 in the block at (10, 10) of 50 x 20 pixels.
cv::Mat twoLevels()
{
    cv::Mat m(100, 100, CV_8UC1, cv::Scalar(200));
    m(cv::Rect(10, 10, 50, 20)) = 50;
    return m;
}

cv::Mat maskOf(const cv::Mat& raster) { return raster >= 100; }  // the dark block is the object

TEST(MeasureImage, ObjectsAndBackground)
{
    cv::Mat colour(100, 100, CV_8UC3, cv::Scalar(200, 9, 9));
    colour(cv::Rect(10, 10, 50, 20)) = cv::Scalar(50, 99, 99);
    cv::Mat halfAndHalf = twoLevels();
    halfAndHalf(cv::Rect(0, 50, 100, 50)) = 100;

    const Case cases[] = {
        {"10 % and 5 % contours",
         twoLevels(),
         {block(10, 10, 50, 20), block(70, 70, 25, 20)},
         cv::Mat(),
         {2, 0.15, (50 + 200) / 2.0, 200, (49 + 19 + 49 + 24 + 19 + 24) / 2.0}},
        {"square of side 10: the closing side is not counted",
         twoLevels(),
         {block(0, 60, 11, 11)},
         cv::Mat(),
         {1, 0.0121, 200, (50.0 * 1000 + 200.0 * 8879) / 9879, 30}},
        {"blue channel of a colour raster", colour, {block(10, 10, 50, 20)}, cv::Mat(), {1, 0.1, 50, 200, 117}},
        {"overlapping contours: the overlap is no background, its area counts twice",
         halfAndHalf,
         {block(10, 10, 50, 20), block(20, 10, 50, 20)},
         cv::Mat(),
         {2, 0.2, (50 + (40 * 20 * 50 + 10 * 20 * 200) / 1000.0) / 2, (200.0 * 3800 + 100.0 * 5000) / 8800, 117}},
        {"contour outside the image: counted with no area",
         twoLevels(),
         {block(10, 10, 50, 20), block(200, 5, 3, 3)},
         cv::Mat(),
         {2, 0.1, 25, 200, (117 + 6) / 2.0}},
        {"single point and empty contour",
         twoLevels(),
         {Contour{{{3, 3}}, 0}, Contour{}},
         cv::Mat(),
         {2, 0.0001, 100, (50.0 * 1000 + 200.0 * 8999) / 9999, 0}},
        {"mask without contours: its zero pixels are one object",
         twoLevels(),
         {},
         maskOf(twoLevels()),
         {1, 0.1, 50, 200, 0}},
        {"contours win over the mask",
         twoLevels(),
         {block(60, 10, 10, 10)},
         maskOf(twoLevels()),
         {1, 0.01, 200, (50.0 * 1000 + 200.0 * 8900) / 9900, 27}},
        {"neither: the whole raster is background", twoLevels(), {}, cv::Mat(), {0, 0, 0, (50.0 + 200 * 9) / 10, 0}},
        {"a mask of another size is not read",
         twoLevels(),
         {},
         cv::Mat(10, 10, CV_8UC1, cv::Scalar(0)),
         {0, 0, 0, (50.0 + 200 * 9) / 10, 0}},
        {"no raster", cv::Mat(), {block(0, 0, 2, 2)}, cv::Mat(), {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DensityRecord got = measureImage(c.raster, c.contours, c.mask);
        EXPECT_EQ(got.count, c.want.count);
        EXPECT_NEAR(got.areaRatio, c.want.areaRatio, 1e-12);
        EXPECT_NEAR(got.fgMean, c.want.fgMean, 1e-9);
        EXPECT_NEAR(got.bgMean, c.want.bgMean, 1e-9);
        EXPECT_NEAR(got.meanLength, c.want.meanLength, 1e-9);
    }
}

TEST(MeasureImage, LeavesTheMaskAsItWas)
{
    cv::Mat raster = twoLevels(), mask = maskOf(raster), before = mask.clone();
    measureImage(raster, {}, mask);
    EXPECT_EQ(cv::norm(mask, before, cv::NORM_INF), 0);
}

}  // namespace
}  // namespace tarkel
