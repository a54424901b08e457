// The snake smoothing and blob division words, run as command lines.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "../imaging/word_document.h"

namespace tarkel::test {
namespace {

// Builds n points evenly spaced round a circle of the given radius centred on (50, 50), each
// rounded to the nearest pixel; with n = 6 and radius 24 the first point is (74, 50).
Contour ringContour(int n, double radius, int colour = 0)
{
    Contour c;
    c.colour = colour;
    for (int k = 0; k < n; ++k) {
        const double t = 2 * CV_PI * k / n;
        c.points.emplace_back(cvRound(50 + radius * std::cos(t)), cvRound(50 + radius * std::sin(t)));
    }
    return c;
}

// A white 100 x 100 raster of the given type with a black ring of radius 20 and thickness 3 round
// (50, 50), so the test contours of radius 24 lie a few pixels outside the ring.
cv::Mat ringImage(int type)
{
    cv::Mat m(100, 100, type, cv::Scalar::all(255));
    cv::circle(m, {50, 50}, 20, cv::Scalar::all(0), 3);
    return m;
}

// A six-point contour must come back point for point, while a seven-point one must move yet keep
// its seven points and its colour; the three-channel raster must end up single-channel.
TEST(SmoothContoursWord, MovesOnlyContoursOfMoreThanSixPointsAndTurnsTheRasterGrey)
{
    WordDocument d(ringImage(CV_8UC3));
    // The distinct colours 7 and 9 let the test see that a moved contour keeps its own colour.
    const Contour six = ringContour(6, 24, 7), seven = ringContour(7, 24, 9);
    d.app.current->contours = {six, seven};
    EXPECT_EQ(d.line("30 _smooth"), "");
    EXPECT_EQ(d.depth(), 1);
    EXPECT_EQ(d.raster().type(), CV_8UC1);
    const auto& chain = d.app.current->contours;
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].points, six.points);
    EXPECT_NE(chain[1].points, seven.points);
    EXPECT_EQ(chain[1].points.size(), 7u);
    EXPECT_EQ(chain[1].colour, 9);
}

// The expected grey is OpenCV's own BGR-to-grey conversion of the same image, so the word's result
// must match it exactly, not just roughly.
TEST(SmoothContoursWord, TurnsAColourRasterGreyWithoutContours)
{
    const cv::Mat colour = ringImage(CV_8UC3);
    WordDocument d(colour);
    EXPECT_EQ(d.line("5 _smooth"), "");
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    EXPECT_TRUE(sameRaster(d.raster(), grey));
}

// Each case must fail with its message and leave the contour's points as they were, and the raster
// too wherever one exists.
TEST(SmoothContoursWord, StopsAndChangesNothingWhenItCannotWork)
{
    struct Case {
        const char* line;
        const char* message;
        bool dropRaster;
    } cases[] = {
        {"_smooth", "Stack underflow", false},
        {"CLEAR 5 _smooth", "Stack underflow", false},
        {"5 _smooth", "No image", true},
    };
    for (const Case& c : cases) {
        WordDocument d(ringImage(CV_8UC3));
        d.app.current->contours = {ringContour(12, 24)};
        if (c.dropRaster)
            d.raster().release();
        // cv::Mat assignment shares pixel data, so only a clone keeps the old pixels if the word
        // changes the raster in place.
        const cv::Mat before = d.raster().clone();
        EXPECT_NE(d.line(c.line).find(c.message), std::string::npos) << c.line;
        EXPECT_EQ(d.app.current->contours[0].points, ringContour(12, 24).points) << c.line;
        if (!c.dropRaster) {
            EXPECT_TRUE(sameRaster(d.raster(), before)) << c.line;
        }
    }
}

// A 16-bit raster: the printed text must begin with the failure message (rfind at position 0 is a
// starts-with test), and the contour must stay unmoved.
TEST(SmoothContoursWord, AnUnreadableRasterStopsTheLineInsteadOfEscaping)
{
    WordDocument d(cv::Mat(20, 20, CV_16UC1, cv::Scalar(1000)));
    d.app.current->contours = {ringContour(8, 5)};
    const std::string printed = d.line("5 _smooth");
    EXPECT_EQ(printed.rfind("\nImage operation failed: ", 0), 0u) << printed;
    EXPECT_EQ(d.app.current->contours[0].points, ringContour(8, 5).points);
}

// Two touching discs, as contour finding traces them.
Contour figureEight()
{
    // Two filled discs of radius 20 whose centres are 32 apart overlap, so RETR_EXTERNAL traces
    // one outline with a waist; CHAIN_APPROX_NONE keeps every boundary pixel. found.at(0) throws
    // if nothing is traced.
    cv::Mat mask(100, 120, CV_8UC1, cv::Scalar(0));
    cv::circle(mask, {40, 50}, 20, cv::Scalar(255), cv::FILLED);
    cv::circle(mask, {72, 50}, 20, cv::Scalar(255), cv::FILLED);
    std::vector<std::vector<cv::Point>> found;
    cv::findContours(mask, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    return Contour{found.at(0), 5};
}

// The first line splits the figure eight into two. Each later case changes just one of the five
// arguments from that line, and the outline then stays whole, which shows which position each
// argument takes.
TEST(DivideBlobsWord, TakesItsFiveArgumentsInPushingOrder)
{
    struct Case {
        const char* line;
        size_t contours;
    } cases[] = {
        {"10 2 50 0 100000 _divblob", 2},    {"300 2 50 0 100000 _divblob", 1},  // t
        {"10 20 50 0 100000 _divblob", 1},                                       // dmin
        {"10 2 3 0 100000 _divblob", 1},                                         // dmax
        {"10 2 50 1000 100000 _divblob", 1},                                     // smin
        {"10 2 50 0 100 _divblob", 1},                                           // smax
    };
    for (const Case& c : cases) {
        WordDocument d;  // no raster needed: the word works on outlines alone
        setCurrentEntry(d.app, &appendEntry(d.app, cv::Mat(), "outlines"));
        d.app.current->contours = {figureEight()};
        EXPECT_EQ(d.line(c.line), "") << c.line;
        EXPECT_EQ(d.depth(), 1) << c.line;
        EXPECT_EQ(d.app.current->contours.size(), c.contours) << c.line;
    }
}

// Reversing ten points from index 100 makes the first outline cross itself; it must come back
// unchanged while the intact second one is still split, giving three contours.
TEST(DivideBlobsWord, AnOutlineThatCrossesItselfDoesNotStopTheOthers)
{
    WordDocument d;
    setCurrentEntry(d.app, &appendEntry(d.app, cv::Mat(), "outlines"));
    Contour crossing = figureEight();
    std::reverse(crossing.points.begin() + 100, crossing.points.begin() + 110);
    d.app.current->contours = {crossing, figureEight()};
    EXPECT_EQ(d.line("10 2 50 0 100000 _divblob"), "");
    EXPECT_EQ(d.app.current->contours.size(), 3u);
    EXPECT_EQ(d.app.current->contours[0].points, crossing.points);
}

TEST(DivideBlobsWord, StackUnderflowChangesNothing)
{
    // The first line pushes only four of the five arguments; the second clears the stack before
    // pushing. Both must report an underflow and keep the one outline as it was.
    for (const char* line : {"2 50 0 100000 _divblob", "CLEAR 10 2 50 0 100000 _divblob"}) {
        WordDocument d(cv::Mat(100, 120, CV_8UC1, cv::Scalar(0)));
        d.app.current->contours = {figureEight()};
        EXPECT_NE(d.line(line).find("Stack underflow"), std::string::npos) << line;
        ASSERT_EQ(d.app.current->contours.size(), 1u) << line;
        EXPECT_EQ(d.app.current->contours[0].points, figureEight().points) << line;
    }
}

TEST(ContourShapeWords, WithoutAnOpenImageStopWithNoImage)
{
    for (const char* line : {"5 _smooth", "10 2 50 0 100000 _divblob"}) {
        // A default WordDocument has no open image, and the failure code must be exactly kNoImage.
        WordDocument none;
        EXPECT_NE(none.line(line).find("No image"), std::string::npos) << line;
        EXPECT_EQ(none.lastCode, kNoImage) << line;
    }
}

}  // namespace
}  // namespace tarkel::test
