// The measurements of single objects: traced discs, squares and an ellipse whose sizes, grey
// levels and positions are known from their geometry, and the edge rule.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numbers>

#include "densitometry/object_measures.h"
#include "document/app_state.h"
#include "imaging/mask_trace.h"

namespace tarkel {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kBackground = 200;

// A dark object drawn into the raster and, as 0, into the mask that tracing outlines.
struct Shape {
    const char* name;
    enum Kind { Disc, Square, Ellipse } kind;
    cv::Point centre;  // square: top-left pixel
    int size;          // disc radius, square side, ellipse half major axis (the half minor is size / 3)
    int grey;
    double angle = 0;  // ellipse: major axis, degrees counter-clockwise on screen
};

const Shape kShapes[] = {
    {"small disc", Shape::Disc, {40, 40}, 6, 30},
    {"large disc", Shape::Disc, {140, 60}, 30, 90},
    {"small square", Shape::Square, {30, 130}, 10, 60},
    {"large square", Shape::Square, {100, 120}, 50, 10},
    {"ellipse at 30 degrees", Shape::Ellipse, {230, 200}, 40, 120, 30},
    {"upright ellipse", Shape::Ellipse, {60, 230}, 30, 100, 90},
};

cv::Mat shapePixels(const Shape& s, cv::Size size)
{
    cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
    switch (s.kind) {
    case Shape::Disc: cv::circle(m, s.centre, s.size, cv::Scalar(255), cv::FILLED, cv::LINE_8); break;
    case Shape::Square: m(cv::Rect(s.centre.x, s.centre.y, s.size, s.size)) = 255; break;
    case Shape::Ellipse:  // OpenCV turns clockwise on screen
        cv::ellipse(m, s.centre, cv::Size(s.size, s.size / 3), -s.angle, 0, 360, cv::Scalar(255), cv::FILLED,
                    cv::LINE_8);
        break;
    }
    return m;
}

struct Expected {
    int pixels;          // of the object itself
    cv::Point2d centre;  // of its pixels
    double perimeter;    // of the geometric shape
    double areaGrown;    // of the shape grown by 3 pixels all round: the tracing's outer bound
};

Expected expectedOf(const Shape& s, const cv::Mat& pixels)
{
    cv::Moments m = cv::moments(pixels, true);
    Expected e{cv::countNonZero(pixels), {m.m10 / m.m00, m.m01 / m.m00}, 0, 0};
    const double r = s.size;
    switch (s.kind) {
    case Shape::Disc:
        e.perimeter = 2 * kPi * r;
        e.areaGrown = kPi * (r + 3) * (r + 3);
        break;
    case Shape::Square:
        e.perimeter = 4 * r;
        e.areaGrown = (r + 6) * (r + 6);
        break;
    case Shape::Ellipse: {
        const double a = r, b = s.size / 3;  // Ramanujan's perimeter
        e.perimeter = kPi * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
        e.areaGrown = kPi * (a + 3) * (b + 3);
        break;
    }
    }
    return e;
}

// The traced contour whose outline encloses the point.
const Contour* contourAround(const std::vector<Contour>& chain, cv::Point2d point)
{
    for (const Contour& c : chain)
        if (cv::pointPolygonTest(c.points, cv::Point2f(point), false) > 0)
            return &c;
    return nullptr;
}

// Tracing outlines the dilated edges of the mask, so each outline runs one to two pixels outside
// its object: every object pixel is covered, and the ring between them is background.
TEST(ObjectMeasures, TracedShapesMatchTheirGeometry)
{
    const cv::Size size(320, 300);
    for (int channels : {1, 3}) {
        SCOPED_TRACE(channels == 1 ? "grey raster" : "colour raster");
        cv::Mat grey(size, CV_8UC1, cv::Scalar(kBackground));
        cv::Mat mask(size, CV_8UC1, cv::Scalar(255));
        for (const Shape& s : kShapes) {
            cv::Mat pixels = shapePixels(s, size);
            grey.setTo(s.grey, pixels);
            mask.setTo(0, pixels);
        }
        cv::Mat raster = grey;
        if (channels == 3)  // grey levels are those of channel 0; the others must not count
            cv::merge(std::vector<cv::Mat>{grey, 255 - grey, cv::Mat(size, CV_8UC1, cv::Scalar(7))}, raster);
        ImageEntry entry;
        entry.raster = raster;
        entry.mask = mask;
        traceMask(entry, 50, false);
        ASSERT_EQ(entry.contours.size(), std::size(kShapes));

        for (const Shape& s : kShapes) {
            SCOPED_TRACE(s.name);
            cv::Mat pixels = shapePixels(s, size);
            Expected e = expectedOf(s, pixels);
            const Contour* c = contourAround(entry.contours, e.centre);
            ASSERT_NE(c, nullptr);
            ObjectMeasure m = measureObject(raster, *c);

            EXPECT_GE(m.area, e.pixels);
            EXPECT_LE(m.area, e.areaGrown);
            EXPECT_GE(m.perimeter, e.perimeter);
            EXPECT_LE(m.perimeter, e.perimeter + 2 * kPi * 3);
            EXPECT_NEAR(m.centroid.x, e.centre.x, 1.0);
            EXPECT_NEAR(m.centroid.y, e.centre.y, 1.0);
            // The covered pixels are the object's and a ring of background.
            const double sum = double(e.pixels) * s.grey + double(m.area - e.pixels) * kBackground;
            EXPECT_NEAR(m.integratedDensity, sum, 1e-6 * sum);
            EXPECT_NEAR(m.mean, sum / m.area, 1e-9 * kBackground);
            EXPECT_EQ(m.minimum, s.grey);
            EXPECT_EQ(m.maximum, kBackground);
            EXPECT_GT(m.solidity, 0.95);
            EXPECT_LE(m.solidity, 1.0);
            EXPECT_FALSE(m.touchesEdge);
            switch (s.kind) {
            case Shape::Disc:
                EXPECT_GT(m.circularity, 0.85);
                EXPECT_LE(m.circularity, 1.0);
                EXPECT_NEAR(m.majorAxis / m.minorAxis, 1.0, 0.05);
                break;
            case Shape::Square:  // a square's circularity is pi / 4; tracing rounds its corners a little
                EXPECT_NEAR(m.circularity, kPi / 4, 0.06);
                break;
            case Shape::Ellipse:
                EXPECT_NEAR(m.majorAxis, 2.0 * s.size + 3, 3.0);
                EXPECT_NEAR(m.minorAxis, 2.0 * (s.size / 3) + 3, 3.0);
                EXPECT_NEAR(m.angle, s.angle, 2.0);
                EXPECT_LT(m.circularity, 0.8);
                break;
            }
            // The open length leaves out the segment from the last point back to the first.
            EXPECT_NEAR(m.arcLength, m.perimeter - cv::norm(c->points.back() - c->points.front()), 1e-9);
            EXPECT_TRUE((m.box & cv::boundingRect(pixels)) == cv::boundingRect(pixels));
        }
    }
}

// An object cut by the image's edge, or lying within the frame that tracing draws on the border
// of the mask, is outlined within three pixels of the edge; one a little further in is not.
TEST(ObjectMeasures, EdgeTouchingFollowsTheTracingFrame)
{
    const cv::Size size(200, 160);
    struct Case {
        const char* name;
        cv::Rect object;
        bool touches;
    } cases[] = {
        {"cut by the left edge", {0, 50, 12, 12}, true},
        {"cut by the top edge", {60, 0, 12, 12}, true},
        {"cut by the right edge", {190, 50, 10, 12}, true},
        {"cut by the bottom edge", {60, 150, 12, 10}, true},
        {"in the corner", {0, 0, 15, 15}, true},
        {"within the frame", {2, 100, 12, 12}, true},
        {"six pixels from the left edge", {6, 130, 12, 12}, false},
        {"six pixels from the right edge", {182, 100, 12, 12}, false},
        {"in the middle", {100, 70, 20, 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageEntry entry;
        entry.raster = cv::Mat(size, CV_8UC1, cv::Scalar(kBackground));
        entry.mask = cv::Mat(size, CV_8UC1, cv::Scalar(255));
        entry.mask(c.object) = 0;
        traceMask(entry, 50, false);
        ASSERT_EQ(entry.contours.size(), 1u);
        EXPECT_EQ(touchesEdge(entry.contours[0], size), c.touches);
        EXPECT_EQ(measureObject(entry.raster, entry.contours[0]).touchesEdge, c.touches);
    }
}

TEST(ObjectMeasures, OutlinesWithoutAreaOrPixels)
{
    const cv::Mat raster(50, 50, CV_8UC1, cv::Scalar(kBackground));
    struct Case {
        const char* name;
        Contour contour;
        int area;
        double circularity;
    } cases[] = {
        {"no points", Contour{}, 0, 0},
        {"a line", Contour{{{10, 10}, {20, 10}, {30, 10}, {40, 10}, {25, 10}}, 0}, 31, 0},
        {"a square outside the raster", Contour{{{100, 100}, {120, 100}, {120, 120}, {100, 120}, {100, 110}}, 0}, 0,
         kPi / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectMeasure m = measureObject(raster, c.contour);
        EXPECT_EQ(m.area, c.area);
        EXPECT_EQ(coveredArea(c.contour, raster.size()), c.area);
        EXPECT_NEAR(m.circularity, c.circularity, 1e-12);
        EXPECT_NEAR(circularity(c.contour), c.circularity, 1e-12);
        EXPECT_EQ(m.solidity, c.circularity ? 1 : 0);
        EXPECT_TRUE(std::isfinite(m.majorAxis) && std::isfinite(m.angle));
        EXPECT_EQ(m.mean, c.area ? kBackground : 0);
    }
}

TEST(ObjectMeasures, OpticalDensity)
{
    EXPECT_NEAR(opticalDensity(50, 200), -0.602, 5e-4);
    EXPECT_EQ(opticalDensity(0, 200), 0);
    EXPECT_EQ(opticalDensity(50, 1e-8), 0);
}

}  // namespace
}  // namespace tarkel
