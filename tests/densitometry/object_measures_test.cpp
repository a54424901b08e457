// The measurements of single objects: traced discs, squares and an ellipse whose sizes, grey
// levels and positions are known from their geometry, and the edge rule.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numbers>

#include "densitometry/object_measures.h"
#include "document/app_state.h"
#include "imaging/mask_trace.h"
#include "pixel_blocks.h"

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

// The contour whose outline encloses the point.
const Contour* contourAround(const std::vector<Contour>& chain, cv::Point2d point)
{
    for (const Contour& c : chain)
        if (cv::pointPolygonTest(c.points, cv::Point2f(point), false) >= 0)
            return &c;
    return nullptr;
}

// Whatever outlines them, the objects measure as their own pixels: the tracing word's outlines
// run outside the objects, and the mask made again after it keeps the ground out; the outline
// word's run on them.
TEST(ObjectMeasures, OutlinedShapesMeasureTheirOwnPixels)
{
    const cv::Size size(320, 300);
    for (int channels : {1, 3}) {
        for (bool traced : {true, false}) {
            SCOPED_TRACE(std::string(channels == 1 ? "grey raster" : "colour raster") +
                         (traced ? ", traced" : ", outlined"));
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
            entry.mask = mask.clone();
            if (traced)
                traceMask(entry, 50, false);
            else
                outlineMaskParts(entry, 1);
            ASSERT_EQ(entry.contours.size(), std::size(kShapes));
            entry.mask = mask;

            for (const Shape& s : kShapes) {
                SCOPED_TRACE(s.name);
                cv::Mat pixels = shapePixels(s, size);
                Expected e = expectedOf(s, pixels);
                const Contour* c = contourAround(entry.contours, e.centre);
                ASSERT_NE(c, nullptr);
                ObjectMeasure m = measureObject(raster, *c, entry.mask);
                EXPECT_EQ(m.area, e.pixels);
                EXPECT_EQ(m.parts, 1);
                if (traced)
                    EXPECT_GT(m.outlineArea, e.pixels);
                else
                    EXPECT_EQ(m.outlineArea, e.pixels);
                EXPECT_NEAR(m.centroid.x, e.centre.x, 1e-9);
                EXPECT_NEAR(m.centroid.y, e.centre.y, 1e-9);
                EXPECT_EQ(m.box, cv::boundingRect(pixels));
                EXPECT_EQ(m.mean, s.grey);
                EXPECT_EQ(m.median, s.grey);
                EXPECT_EQ(m.deviation, 0);
                EXPECT_EQ(m.minimum, s.grey);
                EXPECT_EQ(m.maximum, s.grey);
                EXPECT_EQ(m.integratedDensity, double(e.pixels) * s.grey);
                // Along the pixels' outer edges, half a pixel outside their centres, with the
                // staircase corners cut.
                EXPECT_NEAR(m.perimeter, e.perimeter, 0.1 * e.perimeter + 2);
                EXPECT_GT(m.solidity, 0.85);
                EXPECT_LE(m.solidity, 1.0);
                EXPECT_FALSE(m.touchesEdge);
                EXPECT_NEAR(m.majorAxis * m.minorAxis * kPi / 4, e.pixels, 1e-6 * e.pixels);
                EXPECT_NEAR(m.aspectRatio, m.majorAxis / m.minorAxis, 1e-12);
                EXPECT_NEAR(m.roundness, 4 * e.pixels / (kPi * m.majorAxis * m.majorAxis), 1e-12);
                switch (s.kind) {
                case Shape::Disc:
                    EXPECT_GT(m.circularity, 0.85);
                    EXPECT_LE(m.circularity, 1.0);
                    EXPECT_NEAR(m.aspectRatio, 1.0, 0.03);
                    EXPECT_NEAR(m.feret, 2 * s.size + 1, 1.5);
                    break;
                case Shape::Square:  // the four corners cut
                    EXPECT_NEAR(m.perimeter, 4 * s.size - 4 * (2 - std::sqrt(2.0)), 1e-9);
                    EXPECT_NEAR(m.circularity, 4 * kPi * e.pixels / (m.perimeter * m.perimeter), 1e-12);
                    EXPECT_NEAR(m.feret, std::sqrt(2.0) * s.size, 1e-9);
                    EXPECT_NEAR(m.solidity, 1, 1e-12);
                    break;
                case Shape::Ellipse:
                    EXPECT_NEAR(m.majorAxis, 2.0 * s.size + 1, 1.5);
                    EXPECT_NEAR(m.minorAxis, 2.0 * (s.size / 3) + 1, 1.5);
                    EXPECT_NEAR(m.angle, s.angle, 1.0);
                    EXPECT_LT(m.circularity, 0.8);
                    break;
                }
                // The open length leaves out the segment from the last point back to the first.
                EXPECT_NEAR(m.arcLength, cv::arcLength(c->points, false), 1e-9);
            }
        }
    }
}

// An object touches the edge when one of its pixels lies on the first or last row or column.
TEST(ObjectMeasures, EdgeTouchingIsAPixelOnTheBorder)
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
        {"one pixel in the corner", {199, 159, 1, 1}, true},
        {"one pixel from the left edge", {1, 100, 12, 12}, false},
        {"one pixel from the bottom edge", {100, 140, 12, 19}, false},
        {"in the middle", {100, 70, 20, 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageEntry entry;
        entry.raster = cv::Mat(size, CV_8UC1, cv::Scalar(kBackground));
        entry.mask = cv::Mat(size, CV_8UC1, cv::Scalar(255));
        entry.mask(c.object) = 0;
        const cv::Mat mask = entry.mask.clone();
        outlineMaskParts(entry, 1);
        ASSERT_EQ(entry.contours.size(), 1u);
        entry.mask = mask;  // made again
        const ObjectPixels object = objectPixels(entry.contours[0], entry.mask, entry.raster);
        EXPECT_EQ(object.area, c.object.area());
        EXPECT_EQ(object.box, c.object);
        EXPECT_EQ(touchesEdge(object, size), c.touches);
        EXPECT_EQ(measureObject(entry.raster, entry.contours[0], entry.mask).touchesEdge, c.touches);
        // Without the mask the outline's own pixels count, and they are the same.
        EXPECT_EQ(measureObject(entry.raster, entry.contours[0], {}).touchesEdge, c.touches);
    }
}

// The smallest objects: one pixel, two by two, a diagonal pair.
TEST(ObjectMeasures, TheSmallestObjects)
{
    const double cut = 2 - std::sqrt(2.0);
    struct Case {
        const char* name;
        std::vector<cv::Point> pixels;
        int area;
        double perimeter;  // edges less cut corners
        double feret;
    } cases[] = {
        {"one pixel", {{5, 5}}, 1, 4 - 2 * cut, std::sqrt(2.0)},
        {"two by two", {{5, 5}, {6, 5}, {5, 6}, {6, 6}}, 4, 8 - 4 * cut, std::sqrt(8.0)},
        {"a diagonal pair", {{5, 5}, {6, 6}}, 2, 8 - 4 * cut, std::sqrt(8.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageEntry entry;
        entry.raster = cv::Mat(12, 12, CV_8UC1, cv::Scalar(kBackground));
        entry.mask = cv::Mat(12, 12, CV_8UC1, cv::Scalar(255));
        for (const cv::Point& p : c.pixels) {
            entry.mask.at<uchar>(p) = 0;
            entry.raster.at<uchar>(p) = 40;
        }
        const cv::Mat kept = entry.mask.clone();
        outlineMaskParts(entry, 1);
        ASSERT_EQ(entry.contours.size(), 1u);
        for (const cv::Mat& mask : {kept, cv::Mat()}) {
            ObjectMeasure m = measureObject(entry.raster, entry.contours[0], mask);
            EXPECT_EQ(m.area, c.area);
            EXPECT_EQ(m.parts, 1);
            EXPECT_EQ(m.mean, 40);
            EXPECT_NEAR(m.perimeter, c.perimeter, 1e-9);
            EXPECT_NEAR(m.feret, c.feret, 1e-9);
            EXPECT_GT(m.circularity, 0);
            EXPECT_LE(m.circularity, 1);
            EXPECT_TRUE(std::isfinite(m.majorAxis) && std::isfinite(m.minorAxis) && m.minorAxis > 0);
        }
    }
}

TEST(ObjectMeasures, OutlinesWithoutPixels)
{
    const cv::Mat raster(50, 50, CV_8UC1, cv::Scalar(kBackground));
    cv::Mat ground(50, 50, CV_8UC1, cv::Scalar(255));
    struct Case {
        const char* name;
        Contour contour;
        cv::Mat mask;
        int outlineArea;
    } cases[] = {
        {"no points", Contour{}, {}, 0},
        {"a square outside the raster", Contour{{{100, 100}, {120, 100}, {120, 120}, {100, 120}}, 0}, {}, 0},
        {"a square on ground only", test::block(10, 10, 5, 5), ground, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectMeasure m = measureObject(raster, c.contour, c.mask);
        EXPECT_EQ(m.area, 0);
        EXPECT_EQ(m.outlineArea, c.outlineArea);
        EXPECT_EQ(m.circularity, 0);
        EXPECT_EQ(m.mean, 0);
        EXPECT_FALSE(m.touchesEdge);
        EXPECT_EQ(circularity(objectPixels(c.contour, c.mask, raster)), 0);
    }
}

// A line of pixels: no area of its own polygon, but pixels all the same.
TEST(ObjectMeasures, AnOutlineAlongALine)
{
    const cv::Mat raster(50, 50, CV_8UC1, cv::Scalar(kBackground));
    ObjectMeasure m = measureObject(raster, Contour{{{10, 10}, {20, 10}, {30, 10}, {40, 10}, {25, 10}}, 0}, {});
    EXPECT_EQ(m.area, 31);
    // Of the four corners, the one reached by a one-pixel edge after a cut one stays.
    EXPECT_NEAR(m.perimeter, 2 * 31 + 2 - 3 * (2 - std::sqrt(2.0)), 1e-9);
    EXPECT_NEAR(m.feret, std::hypot(31, 1), 1e-9);
    EXPECT_EQ(m.mean, kBackground);
    EXPECT_TRUE(std::isfinite(m.majorAxis) && std::isfinite(m.angle));
    EXPECT_EQ(m.angle, 0);
}

// Grey levels in the measured raster's own values, whatever its depth; channel 0 of colour.
TEST(ObjectMeasures, GreyLevelsOfEveryDepth)
{
    struct Case {
        int type;
        double low, high;  // three pixels of low, one of high
    } cases[] = {
        {CV_8UC1, 20, 40}, {CV_8UC3, 20, 40}, {CV_16UC1, 2000, 4000}, {CV_32FC1, 2000, 4000}, {CV_64FC1, 2000, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        cv::Mat raster(20, 20, c.type, cv::Scalar(c.high * 2, 7, 9));
        raster(cv::Rect(5, 5, 2, 2)).setTo(cv::Scalar(c.low, 250, 1));
        raster(cv::Rect(5, 5, 1, 1)).setTo(cv::Scalar(c.high, 3, 3));
        ObjectMeasure m = measureObject(raster, test::block(5, 5, 2, 2), {});
        EXPECT_EQ(m.area, 4);
        EXPECT_EQ(m.mean, (3 * c.low + c.high) / 4);
        EXPECT_EQ(m.minimum, c.low);
        EXPECT_EQ(m.maximum, c.high);
        EXPECT_EQ(m.median, c.low);  // of low, low, low, high: the upper middle one
        EXPECT_EQ(m.integratedDensity, 3 * c.low + c.high);
        EXPECT_NEAR(m.deviation, (c.high - c.low) / 2, 1e-9);
    }
    // An even count whose two middle values differ: the upper one.
    cv::Mat pair(10, 10, CV_8UC1, cv::Scalar(200));
    pair.at<uchar>(3, 3) = 50;
    pair.at<uchar>(3, 4) = 80;
    EXPECT_EQ(measureObject(pair, test::block(3, 3, 2, 1), {}).median, 80);
}

TEST(ObjectMeasures, OpticalDensity)
{
    EXPECT_NEAR(opticalDensity(50, 200), -0.602, 5e-4);
    EXPECT_EQ(opticalDensity(0, 200), 0);
    EXPECT_EQ(opticalDensity(50, 1e-8), 0);
}

}  // namespace
}  // namespace tarkel
