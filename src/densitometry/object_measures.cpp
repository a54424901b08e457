#include "densitometry/object_measures.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "densitometry/contour_fill.h"

namespace tarkel {

namespace {

// The width of the frame that tracing draws on the mask's border before it finds the outlines.
constexpr int kTraceFrame = 3;

// Degrees counter-clockwise on screen (y grows downwards), folded into 0 <= a < 180.
double screenAngle(double clockwiseDegrees)
{
    double a = std::fmod(-clockwiseDegrees, 180.0);
    if (a < 0)
        a += 180.0;
    return a >= 180.0 ? 0.0 : a;
}

void fitEllipseAxes(const std::vector<cv::Point>& points, ObjectMeasure& m)
{
    if (points.size() < 5)
        return;
    cv::RotatedRect e = cv::fitEllipse(points);
    if (!std::isfinite(e.size.width) || !std::isfinite(e.size.height) || !std::isfinite(e.angle))
        return;  // points on one line fit no ellipse
    // The rectangle's angle turns its width axis clockwise on screen.
    bool wide = e.size.width >= e.size.height;
    m.majorAxis = wide ? e.size.width : e.size.height;
    m.minorAxis = wide ? e.size.height : e.size.width;
    m.angle = screenAngle(wide ? e.angle : e.angle + 90.0);
}

void measureGrey(const cv::Mat& raster, const ContourFill& fill, ObjectMeasure& m)
{
    cv::Mat grey;
    cv::extractChannel(raster(fill.rect), grey, 0);
    double low = 0, high = 0;
    cv::minMaxLoc(grey, &low, &high, nullptr, nullptr, fill.pixels);
    m.minimum = static_cast<int>(low);
    m.maximum = static_cast<int>(high);
    m.mean = cv::mean(grey, fill.pixels)[0];
    m.integratedDensity = m.mean * m.area;
}

}  // namespace

ObjectMeasure measureObject(const cv::Mat& raster, const Contour& contour)
{
    ObjectMeasure m;
    const std::vector<cv::Point>& points = contour.points;
    if (points.empty())
        return m;
    m.perimeter = cv::arcLength(points, true);
    m.arcLength = cv::arcLength(points, false);
    m.box = cv::boundingRect(points);
    m.circularity = circularity(contour);
    const double area = std::fabs(cv::contourArea(points));
    std::vector<cv::Point> hull;
    cv::convexHull(points, hull);
    const double hullArea = hull.size() >= 3 ? cv::contourArea(hull) : 0;
    m.solidity = hullArea > 0 ? area / hullArea : 0;
    fitEllipseAxes(points, m);
    m.touchesEdge = touchesEdge(contour, raster.size());

    ContourFill fill = fillContour(contour, raster.size());
    if (fill.rect.empty())
        return m;
    m.area = cv::countNonZero(fill.pixels);
    if (m.area == 0)
        return m;
    cv::Moments moments = cv::moments(fill.pixels, true);
    m.centroid = {fill.rect.x + moments.m10 / moments.m00, fill.rect.y + moments.m01 / moments.m00};
    measureGrey(raster, fill, m);
    return m;
}

int coveredArea(const Contour& contour, cv::Size imageSize)
{
    ContourFill fill = fillContour(contour, imageSize);
    return fill.rect.empty() ? 0 : cv::countNonZero(fill.pixels);
}

double circularity(const Contour& contour)
{
    if (contour.points.size() < 3)
        return 0;
    const double perimeter = cv::arcLength(contour.points, true);
    if (perimeter <= 0)
        return 0;
    return 4.0 * std::numbers::pi * std::fabs(cv::contourArea(contour.points)) / (perimeter * perimeter);
}

bool touchesEdge(const Contour& contour, cv::Size imageSize)
{
    return std::any_of(contour.points.begin(), contour.points.end(), [&](const cv::Point& p) {
        return p.x < kTraceFrame || p.y < kTraceFrame || p.x >= imageSize.width - kTraceFrame ||
               p.y >= imageSize.height - kTraceFrame;
    });
}

double opticalDensity(double fgMean, double bgMean)
{
    if (std::fabs(fgMean) >= FLT_EPSILON && std::fabs(bgMean) >= FLT_EPSILON)
        return std::log10(fgMean / bgMean);
    return 0;
}

}  // namespace tarkel
