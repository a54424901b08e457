// The canvas geometry: origin, coordinate conversions, scroll positions, the zoom strip, label
// finding, contour-number labels and the status texts.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <memory>

#include "annotation/canvas_view.h"
#include "document/app_state.h"

namespace tarkel {
namespace {

// A 100 x 80 image in a 400 x 300 client area; at zoom 4 the zoomed width equals the client width
// exactly, which the origin and scroll cases rely on.
const cv::Size kImage(100, 80);
const cv::Size kClient(400, 300);

// Each axis is handled alone: a zoomed side shorter than the client side is centred, as in (400 -
// 100) / 2 = 150 and (300 - 80) / 2 = 110; otherwise the origin is minus that axis's scroll
// position.
TEST(CanvasOrigin, CentresASmallImageAndScrollsALargeOne)
{
    EXPECT_EQ(zoomedSize(kImage, 1.0), cv::Size(100, 80));
    EXPECT_EQ(zoomedSize(kImage, 4.0), cv::Size(400, 320));
    // 3 x 0.5 = 1.5 on each side.
    EXPECT_EQ(zoomedSize(cv::Size(3, 3), 0.5), cv::Size(1, 1));  // truncated
    EXPECT_EQ(canvasOrigin(kImage, 1.0, kClient, {0, 0}), cv::Point(150, 110));
    EXPECT_EQ(canvasOrigin(kImage, 1.0, kClient, {30, 40}), cv::Point(150, 110));  // the scroll plays no part
    // 400 wide is not less than the 400 client: centred at 0; 320 high scrolls.
    EXPECT_EQ(canvasOrigin(kImage, 4.0, kClient, {7, 9}), cv::Point(0, -9));
    // 500 is wider than 400, so x now takes -7 from the scroll, as y does.
    EXPECT_EQ(canvasOrigin(kImage, 5.0, kClient, {7, 9}), cv::Point(-7, -9));
    EXPECT_EQ(canvasOrigin(cv::Size(101, 80), 1.0, kClient, {0, 0}), cv::Point(149, 110));  // (400 - 101) / 2
}

// canvasToImage divides (canvas - origin) by the zoom, truncates and clamps into the image;
// imageToCanvas multiplies and adds the origin without clamping.
TEST(CanvasCoordinates, ConvertBothWaysAndClampIntoTheImage)
{
    cv::Point origin = canvasOrigin(kImage, 1.0, kClient, {0, 0});
    EXPECT_EQ(canvasToImage({151, 111}, 1.0, origin, kImage), cv::Point(1, 1));
    EXPECT_EQ(canvasToImage({100, 111}, 1.0, origin, kImage), cv::Point(0, 1));  // left of the image
    EXPECT_EQ(canvasToImage({149, 109}, 1.0, origin, kImage), cv::Point(0, 0));
    // (399 - 150, 299 - 110) = (249, 189) is clamped to the last column and row, (99, 79).
    EXPECT_EQ(canvasToImage({399, 299}, 1.0, origin, kImage), cv::Point(99, 79));
    EXPECT_EQ(imageToCanvas({1, 1}, 1.0, origin), cv::Point(151, 111));

    origin = canvasOrigin(kImage, 4.0, kClient, {0, 9});
    // (1 x 4 + 0, 3 x 4 - 9) = (4, 3).
    EXPECT_EQ(imageToCanvas({1, 3}, 4.0, origin), cv::Point(4, 3));
    // (7 / 4, (6 + 9) / 4) = (1.75, 3.75), truncated to (1, 3).
    EXPECT_EQ(canvasToImage({7, 6}, 4.0, origin, kImage), cv::Point(1, 3));
    EXPECT_EQ(canvasToImage({-1, -12}, 4.0, origin, kImage), cv::Point(0, 0));  // -0.25 truncates to 0
    EXPECT_EQ(canvasToImage({-40, -100}, 4.0, origin, kImage), cv::Point(0, 0));

    // 100 x 0.3 = 30 and 80 x 0.3 = 24 give the origin ((400 - 30) / 2, (300 - 24) / 2).
    origin = canvasOrigin(kImage, 0.3, kClient, {0, 0});  // 30 x 24
    EXPECT_EQ(origin, cv::Point(185, 138));
    EXPECT_EQ(imageToCanvas({10, 10}, 0.3, origin), cv::Point(188, 141));
    EXPECT_EQ(canvasToImage({188, 141}, 0.3, origin, kImage), cv::Point(10, 10));
}

// The range is 0 to zoomed - client, here 0 to 20; a zoomed side no longer than the client side
// always gives 0.
TEST(ScrollBars, PositionsAreClampedToTheRange)
{
    EXPECT_EQ(clampScrollPosition(-3, 320, 300), 0);
    EXPECT_EQ(clampScrollPosition(10, 320, 300), 10);
    EXPECT_EQ(clampScrollPosition(50, 320, 300), 20);
    EXPECT_EQ(clampScrollPosition(10, 200, 300), 0);  // below the page
    EXPECT_EQ(clampScrollPosition(10, 300, 300), 0);
}

// In these cases a line is 5 and a page is 50; downward moves stop at zoomed - client - 1 and
// upward moves at 0, and a thumb request moves by thumb - position within the same limits, so
// thumb 40 from 4 gives 19 - 4 = 15.
TEST(ScrollBars, RequestsMoveWithinTheRange)
{
    struct Case {
        ScrollRequest request;
        int thumb, position, zoomed, client, delta;
    } cases[] = {
        {ScrollRequest::LineDown, 0, 0, 320, 300, 5},
        {ScrollRequest::PageDown, 0, 0, 1000, 300, 50},
        {ScrollRequest::PageDown, 0, 0, 320, 300, 19},  // the last position is 320 - 300 - 1
        {ScrollRequest::LineDown, 0, 17, 320, 300, 2},
        {ScrollRequest::LineDown, 0, 19, 320, 300, 0},  // at the bottom: nothing
        {ScrollRequest::LineDown, 0, 20, 320, 300, 0},  // at the bar's maximum: nothing, not up
        {ScrollRequest::PageDown, 0, 20, 320, 300, 0},
        {ScrollRequest::LineUp, 0, 12, 320, 300, -5},
        {ScrollRequest::LineUp, 0, 3, 320, 300, -3},
        {ScrollRequest::LineUp, 0, 0, 320, 300, 0},
        {ScrollRequest::PageUp, 0, 70, 1000, 300, -50},
        {ScrollRequest::PageUp, 0, 20, 320, 300, -20},
        {ScrollRequest::Thumb, 12, 4, 320, 300, 8},
        {ScrollRequest::Thumb, 40, 4, 320, 300, 15},
        {ScrollRequest::Thumb, 1, 9, 320, 300, -8},
        {ScrollRequest::Thumb, 9, 9, 320, 300, 0},
        {ScrollRequest::Other, 50, 4, 320, 300, 0},
        {ScrollRequest::LineDown, 0, 0, 200, 300, 0},  // nothing to scroll
    };
    // The trace names the request and the start position, because several cases share a request.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.request) << " at " << c.position);
        EXPECT_EQ(scrollDelta(c.request, c.thumb, c.position, c.zoomed, c.client), c.delta);
    }
}

// The cases fit 0.02 per strip position, taken in steps of two and held between 2 and 200, so 3
// falls to 2 and gives 0.04.
TEST(ZoomStrip, EndsAndSteps)
{
    EXPECT_DOUBLE_EQ(zoomFromStrip(-50), 0.04);
    EXPECT_DOUBLE_EQ(zoomFromStrip(0), 0.04);
    EXPECT_DOUBLE_EQ(zoomFromStrip(3), 0.04);
    EXPECT_DOUBLE_EQ(zoomFromStrip(4), 0.08);
    EXPECT_DOUBLE_EQ(zoomFromStrip(50), 1.0);
    EXPECT_DOUBLE_EQ(zoomFromStrip(200), 4.0);
    EXPECT_DOUBLE_EQ(zoomFromStrip(201), 4.0);
    EXPECT_DOUBLE_EQ(zoomFromStrip(10000), 4.0);
    // zoomText always prints two decimals.
    EXPECT_EQ(zoomText(zoomFromStrip(0)), "0.04");
    EXPECT_EQ(zoomText(zoomFromStrip(200)), "4.00");
    EXPECT_EQ(zoomText(1.0), "1.00");
    EXPECT_EQ(zoomText(12.5), "12.50");
    EXPECT_EQ(stripPosition(1.0), 50);
    EXPECT_EQ(stripPosition(4.0), 200);
    EXPECT_EQ(stripPosition(0.04), 2);
}

// Every zoom the strip can give comes back to the same step, through the strip and through the
// setting; 2.5 (typed nowhere, but reachable by rezooming) still truncates as the setting says.
TEST(ZoomStrip, EveryStepSurvivesTheSettingAndTheStrip)
{
    // Only even strip positions are visited, since odd ones fall to the even position below.
    for (int x = 2; x <= 200; x += 2) {
        double zoom = zoomFromStrip(x);
        EXPECT_EQ(stripPosition(zoom), x) << x;
        EXPECT_DOUBLE_EQ(zoomFromSetting(zoomSteps(zoom)), zoom) << x;
    }
    // The setting counts 0.04 steps, truncated: 2.5 / 0.04 = 62.5 gives 62, which reads back as
    // 2.48.
    EXPECT_EQ(zoomSteps(2.5), 62);
    EXPECT_NEAR(zoomFromSetting(62), 2.48, 1e-12);
    // A setting of 0 reads back as zoom 1 rather than 0.
    EXPECT_DOUBLE_EQ(zoomFromSetting(0), 1.0);
}

// The cases fit (c - 1) x page / 2 + c x position with c = new / old: for 2 to 3, c = 1.5 gives
// 0.5 x 200 + 1.5 x 300 = 550.
TEST(ZoomStrip, RezoomKeepsTheCentre)
{
    EXPECT_EQ(rezoomScrollPosition(1.0, 2.0, 400, 0), 200);
    EXPECT_EQ(rezoomScrollPosition(2.0, 3.0, 400, 300), 550);
    EXPECT_EQ(rezoomScrollPosition(1.0, 0.5, 300, 100), -25);  // clamped later by the scroll bar
    EXPECT_EQ(rezoomScrollPosition(1.0, 1.0, 300, 77), 77);
    // The image point in the middle of the page stays there.
    const int page = 300, position = 120;
    const double oldZoom = 1.2, newZoom = 2.4;
    // c = 2 gives 150 + 240 = 390, and (390 + 150) / 2.4 = (120 + 150) / 1.2 = 225.
    int moved = rezoomScrollPosition(oldZoom, newZoom, page, position);
    EXPECT_NEAR((moved + page / 2) / newZoom, (position + page / 2) / oldZoom, 1.0);
}

// The target is the scroll plus the label's canvas point minus half the client: (50, 40) at zoom 4
// lies at (200, 151), so (0 + 200 - 200, 9 + 151 - 150) = (0, 10).
TEST(FindLabel, BringsTheLabelToTheMiddle)
{
    const double zoom = 4.0;
    cv::Point scroll(0, 9);
    cv::Point origin = canvasOrigin(kImage, zoom, kClient, scroll);
    Label label{50, 40, "x"};
    cv::Point target = labelScrollPosition(label, zoom, origin, scroll, kClient);
    EXPECT_EQ(target, cv::Point(0, 10));
    cv::Size zoomed = zoomedSize(kImage, zoom);
    // Clamping leaves (0, 10), since the y range is 0 to 20; with the origin then at (0, -10) the
    // label lands at the client centre.
    cv::Point set(clampScrollPosition(target.x, zoomed.width, kClient.width),
                  clampScrollPosition(target.y, zoomed.height, kClient.height));
    EXPECT_EQ(imageToCanvas({label.x, label.y}, zoom, canvasOrigin(kImage, zoom, kClient, set)), cv::Point(200, 150));

    // Unscrolled at zoom 1 the image is centred; the target is before clamping.
    origin = canvasOrigin(kImage, 1.0, kClient, {0, 0});
    EXPECT_EQ(labelScrollPosition(Label{10, 20, "y"}, 1.0, origin, {0, 0}, kClient),
              cv::Point(150 + 10 - 200, 110 + 20 - 150));
}

// One label per contour is appended after the existing ones, numbered from 1 in contour order, at
// the truncated centre of the contour's minimum-area box; an empty contour still gets its number,
// at (0, 0).
TEST(NumberLabels, NumberEveryContourAtTheCentreOfItsBox)
{
    ImageEntry entry;
    entry.labels = {Label{3, 4, "hand"}};
    entry.contours = {
        Contour{{{10, 10}, {50, 10}, {50, 30}, {10, 30}}, 0},  // box centre (30, 20)
        Contour{{{0, 0}, {5, 3}}, 0},                          // 2 points: (2.5, 1.5)
        Contour{{{7, 9}}, 0},                                  // 1 point
        Contour{{{0, 0}, {4, 0}, {0, 3}}, 0},                  // a right triangle's box
        Contour{{}, 0},                                        // empty: no box
    };
    addNumberLabels(entry);
    ASSERT_EQ(entry.labels.size(), 6u);
    EXPECT_EQ(entry.labels[0].text, "hand");
    struct Expected {
        int x, y;
        const char* text;
    } expected[] = {{30, 20, "1"}, {2, 1, "2"}, {7, 9, "3"}, {-1, -1, "4"}, {0, 0, "5"}};
    for (int i = 0; i < 5; ++i) {
        const Label& label = entry.labels[i + 1];
        EXPECT_EQ(label.text, expected[i].text);
        // A negative x marks the triangle, whose position is checked against OpenCV below.
        if (expected[i].x < 0)
            continue;
        EXPECT_EQ(label.x, expected[i].x) << i;
        EXPECT_EQ(label.y, expected[i].y) << i;
    }
    // The triangle's minimum-area box: the truncated centre of OpenCV's box.
    cv::Point2f centre = cv::minAreaRect(entry.contours[3].points).center;
    EXPECT_EQ(entry.labels[4].x, static_cast<int>(centre.x));
    EXPECT_EQ(entry.labels[4].y, static_cast<int>(centre.y));

    // With 6 labels already, five more make 11: earlier number labels are neither found nor
    // replaced.
    addNumberLabels(entry);  // a second check adds again
    EXPECT_EQ(entry.labels.size(), 11u);
}

// The line is empty without a current image or without a raster; otherwise it gives width-height,
// gray or Rgb by channel count, the number of contours and the number of open images.
TEST(StatusTexts, SizeLine)
{
    AppState app;
    EXPECT_EQ(sizeLine(app), "");
    app.images.push_back(std::make_unique<ImageEntry>());
    app.images.push_back(std::make_unique<ImageEntry>());
    ImageEntry& entry = *app.images[0];
    app.current = &entry;
    EXPECT_EQ(sizeLine(app), "");  // no raster
    entry.raster = cv::Mat(80, 100, CV_8UC1, cv::Scalar(0));
    EXPECT_EQ(sizeLine(app), "Size:100-80, gray, #0, Tot:2");
    entry.contours = {Contour{{{1, 1}, {5, 1}, {5, 5}}, 0}, Contour{{{1, 1}, {5, 5}}, 0}, Contour{{}, 0}};
    // The empty contour is counted too, giving 3.
    EXPECT_EQ(sizeLine(app), "Size:100-80, gray, #3, Tot:2");  // a 2-point contour counts
    entry.raster = cv::Mat(7, 9, CV_8UC3, cv::Scalar(0, 0, 0));
    // Dropping the second entry leaves current valid, because it points at the first entry's heap
    // object.
    app.images.pop_back();
    EXPECT_EQ(sizeLine(app), "Size:9-7, Rgb, #3, Tot:1");
}

// Colour values are printed in the stored blue, green, red order; a point outside the raster or an
// empty raster gives an empty text.
TEST(StatusTexts, PixelReadout)
{
    cv::Mat grey(2, 3, CV_8UC1, cv::Scalar(0));
    grey.at<uchar>(1, 2) = 77;
    EXPECT_EQ(pixelReadout(grey, {2, 1}), "(2,1) 77");
    EXPECT_EQ(pixelReadout(grey, {0, 0}), "(0,0) 0");
    cv::Mat colour(2, 3, CV_8UC3, cv::Scalar(0, 0, 0));
    colour.at<cv::Vec3b>(1, 2) = cv::Vec3b(10, 20, 30);  // blue, green, red
    EXPECT_EQ(pixelReadout(colour, {2, 1}), "(2,1) 10,20,30");
    EXPECT_EQ(pixelReadout(colour, {3, 1}), "");
    EXPECT_EQ(pixelReadout(cv::Mat(), {0, 0}), "");
}

}  // namespace
}  // namespace tarkel
