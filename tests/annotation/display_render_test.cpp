// The display image: the raster with contours and labels drawn into it.
#include <gtest/gtest.h>

#include "annotation/display_render.h"

#include <opencv2/imgproc.hpp>

#include "contour_fixtures.h"
#include "document/app_state.h"

namespace tarkel {
namespace {

// Wraps a raster in an otherwise empty entry, with no contours and no labels.
ImageEntry entryOf(cv::Mat raster)
{
    ImageEntry entry;
    entry.raster = raster;
    return entry;
}

// Each case gives a contour colour, whether it is selected, and the grey expected on its top edge.
// Drawing into 8-bit pixels saturates, so 13160664 lands as 255 and -5 as 0. A selected contour is
// expected in 255 where its own colour gives 0, and in 0 otherwise.
TEST(RedrawDisplay, ContourColourAndSelection)
{
    const struct {
        int colour;
        bool selected;
        int grey;
    } cases[] = {
        {0, false, 0},     {0, true, 255}, {13160664, false, 255}, {13160664, true, 0},
        {200, false, 200}, {200, true, 0}, {-5, false, 0},
    };
    for (const auto& c : cases) {
        ImageEntry entry = entryOf(cv::Mat(30, 30, CV_8UC3, cv::Scalar::all(100)));
        entry.contours = {test::rectangleContour({20, 20, 3, 3}, 50), test::rectangleContour({5, 5, 11, 11}, c.colour)};
        // Selection here counts from 1: 2 picks the second contour and 0 picks none.
        entry.selectedContour = c.selected ? 2 : 0;
        cv::Mat display;
        redrawDisplay(entry, display, 0);
        // Row 5, column 10 lies on the top edge of the 11 x 11 rectangle that starts at (5, 5).
        EXPECT_EQ(display.at<cv::Vec3b>(5, 10), cv::Vec3b::all(static_cast<uchar>(c.grey)))
            << c.colour << " " << c.selected;                           // the top edge
        EXPECT_EQ(display.at<cv::Vec3b>(20, 21), cv::Vec3b::all(50));   // the other contour
        EXPECT_EQ(display.at<cv::Vec3b>(10, 10), cv::Vec3b::all(100));  // inside: not filled
    }
}

// The first point of a drawn contour gets a circle of radius 3 around it. Each further point gets
// a 2 x 2 mark that reaches one pixel right and down, so (20, 10) inks (21, 11). The contour with
// only two points is not drawn.
TEST(RedrawDisplay, VertexMarksAndTheTwoPointLimit)
{
    ImageEntry entry = entryOf(cv::Mat(30, 30, CV_8UC1, cv::Scalar(100)));
    entry.contours = {test::rectangleContour({10, 10, 11, 11}, 0), Contour{{{2, 2}, {2, 27}}, 0}};
    entry.selectedContour = 2;  // selecting does not make a 2-point contour drawn
    cv::Mat display;
    redrawDisplay(entry, display, 0);
    EXPECT_EQ(display.at<uchar>(10, 7), 0);  // the circle of radius 3 round the first point
    EXPECT_EQ(display.at<uchar>(13, 10), 0);
    EXPECT_EQ(display.at<uchar>(11, 21), 0);  // the 2 x 2 marks at the further points
    EXPECT_EQ(display.at<uchar>(21, 21), 0);
    EXPECT_EQ(display.at<uchar>(21, 11), 0);
    EXPECT_EQ(display.at<uchar>(11, 11), 100);  // none at the first point
    // Column 2 holds the two-point contour; every pixel in it must still be 100.
    EXPECT_EQ(cv::countNonZero(display.col(2) != 100), 0);
}

// The display buffer is kept when the raster has the same size and type, and is remade to match
// when either changes. An empty raster leaves the display alone.
TEST(RedrawDisplay, RemadeWhenTheRasterChangesShape)
{
    cv::Mat display(10, 10, CV_8UC1, cv::Scalar(7));
    const uchar* before = display.data;
    ImageEntry entry = entryOf(cv::Mat(10, 10, CV_8UC1, cv::Scalar(3)));
    redrawDisplay(entry, display, 0);
    // An unchanged data pointer shows the buffer was refilled, not reallocated.
    EXPECT_EQ(display.data, before);  // same shape: refilled in place
    EXPECT_EQ(cv::countNonZero(display != 3), 0);

    entry.raster = cv::Mat(15, 20, CV_8UC3, cv::Scalar::all(9));
    redrawDisplay(entry, display, 0);
    EXPECT_EQ(display.size(), cv::Size(20, 15));
    EXPECT_EQ(display.type(), CV_8UC3);
    // An infinity-norm distance of 0 means the display equals the raster in every pixel.
    EXPECT_EQ(cv::norm(display, entry.raster, cv::NORM_INF), 0);

    entry.raster.release();
    redrawDisplay(entry, display, 0);  // without a raster nothing happens
    EXPECT_EQ(display.size(), cv::Size(20, 15));
}

// "MMMMMM" drawn from origin (10, 30) must span between 0.6 and 0.7 of its plain-font width at
// scale 1, so it is squeezed across but not in height.
TEST(RedrawDisplay, LabelsInTheCurrentColourCompressedAcross)
{
    ImageEntry entry = entryOf(cv::Mat(40, 120, CV_8UC1, cv::Scalar(255)));
    entry.labels = {Label{10, 30, "MMMMMM"}, Label{10, 10, ""}};
    cv::Mat display;
    redrawDisplay(entry, display, 0);

    int baseline = 0;
    const cv::Size full = cv::getTextSize("MMMMMM", cv::FONT_HERSHEY_PLAIN, 1.0, 1, &baseline);
    cv::Mat ink = display != 255;
    const cv::Rect drawn = cv::boundingRect(ink);
    ASSERT_FALSE(drawn.empty());
    EXPECT_GE(drawn.x, 9);
    // The 2 pixels of slack allow for the stroke's own width at the right edge.
    EXPECT_LE(drawn.br().x, 10 + static_cast<int>(full.width * 0.7) + 2);
    EXPECT_GT(drawn.br().x, 10 + static_cast<int>(full.width * 0.6));
    EXPECT_LE(drawn.br().y, 30 + baseline + 1);
    EXPECT_GE(drawn.y, 30 - full.height - 2);
    double darkest = 0;
    cv::minMaxLoc(display, &darkest);
    EXPECT_LT(darkest, 64);  // drawn in currentColour 0

    entry.labels.pop_back();
    // With one label left and its text emptied, nothing may be drawn.
    entry.labels[0].text.clear();  // empty texts are not drawn
    redrawDisplay(entry, display, 0);
    EXPECT_EQ(cv::countNonZero(display != 255), 0);
}

TEST(ColourScalar, EveryComponentIsTheValue)
{
    // The value goes into every component unclamped, since cv::Scalar holds doubles.
    EXPECT_EQ(colourScalar(200), cv::Scalar::all(200));
    EXPECT_EQ(colourScalar(16777215), cv::Scalar::all(16777215));
}

}  // namespace
}  // namespace tarkel
