/*
 * Measures one contour's object for the results table and the filters. objectPixels fills the
 * contour, removes the mask's non-object pixels and crops to what is left; measureObject,
 * circularity and touchesEdge all start from that object. Binary moments give the centroid and a
 * moment ellipse, the pixel boundary gives the perimeter, Feret diameter, hull and parts, and
 * channel 0 under the object gives the grey statistics.
 */
#include "densitometry/object_measures.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "densitometry/contour_fill.h"
#include "densitometry/measurement.h"
#include "densitometry/pixel_boundary.h"

namespace tarkel {

namespace {

constexpr double kPi = std::numbers::pi;

// Degrees counter-clockwise on screen (y grows downwards), folded into 0 <= a < 180.
double screenAngle(double clockwiseDegrees)
{
    // The sign is flipped to turn clockwise into counter-clockwise: 30 becomes -30, then 150.
    double a = std::fmod(-clockwiseDegrees, 180.0);
    if (a < 0)
        a += 180.0;
    // Both 180 and -0 are reported as 0.
    return a >= 180.0 || a == 0 ? 0.0 : a;  // no -0 in the table
}

double circularityOf(int area, double perimeter)
{
    // The result is capped at 1. For example, area 1 with perimeter 4 gives pi/4, about 0.785.
    return perimeter > 0 ? std::min(1.0, 4 * kPi * area / (perimeter * perimeter)) : 0;
}

// The ellipse of the pixels' second moments, each pixel a unit square (hence the twelfths),
// scaled to the pixels' area.
void momentEllipse(const cv::Moments& m, ObjectMeasure& out)
{
    // Adding 1/12 to each variance treats every pixel as a unit square. The full axes are 4 times
    // the square roots of the covariance's eigenvalues. The scale then makes pi * major * minor /
    // 4 equal the pixel count. For a single pixel, both axes start at 1.1547 and are scaled to
    // 1.128.
    const double n = m.m00;
    const double xx = m.mu20 / n + 1.0 / 12, yy = m.mu02 / n + 1.0 / 12, xy = m.mu11 / n;
    const double spread = std::sqrt((xx - yy) * (xx - yy) + 4 * xy * xy);
    const double major = 4 * std::sqrt((xx + yy + spread) / 2);
    const double minor = 4 * std::sqrt(std::max(0.0, (xx + yy - spread) / 2));
    const double scale = minor > 0 ? std::sqrt(n / (kPi * major * minor / 4)) : 1;
    out.majorAxis = major * scale;
    out.minorAxis = minor * scale;
    // A round set has no major axis: rounding alone would turn it.
    const bool round = spread <= 1e-9 * (xx + yy);
    // atan2 works in y-down coordinates, so its angle turns clockwise on screen; screenAngle flips
    // it.
    out.angle = round ? 0 : screenAngle(0.5 * std::atan2(2 * xy, xx - yy) * 180 / kPi);
}

void measureShape(const cv::Mat& pixels, cv::Point offset, ObjectMeasure& m)
{
    const PixelBoundary boundary = pixelBoundaries(pixels, offset);
    m.parts = boundary.parts;
    m.perimeter = boundary.perimeter;
    m.feret = boundary.feret;
    // Must run after momentEllipse, because aspectRatio and roundness read the ellipse's axes.
    m.circularity = circularityOf(m.area, m.perimeter);
    m.solidity = boundary.hullArea > 0 ? m.area / boundary.hullArea : 0;
    m.aspectRatio = m.minorAxis > 0 ? m.majorAxis / m.minorAxis : 0;
    m.roundness = m.majorAxis > 0 ? 4 * m.area / (kPi * m.majorAxis * m.majorAxis) : 0;
}

// Channel 0 of `grey` under the pixels, as doubles: exact for every depth.
template <typename T>
void gatherValues(const cv::Mat& grey, const cv::Mat& pixels, std::vector<double>& values)
{
    // The step skips the other channels, so interleaved rasters are read on channel 0. grey must
    // be cropped to the same size as pixels.
    const int step = grey.channels();
    for (int y = 0; y < pixels.rows; ++y) {
        const uchar* in = pixels.ptr(y);
        const T* v = grey.ptr<T>(y);
        for (int x = 0; x < pixels.cols; ++x)
            if (in[x])
                values.push_back(v[x * step]);
    }
}

// The statistics of 8-bit levels from their histogram: one pass over the pixels and exact
// whole-number sums, where gathering and sorting the values of thousands of objects would cost
// a tenth of a whole table.
void measureEightBitGrey(const cv::Mat& grey, const cv::Mat& pixels, ObjectMeasure& m)
{
    // One count per 8-bit level, filled in a single pass.
    int64_t counts[256] = {};
    const int step = grey.channels();
    for (int y = 0; y < pixels.rows; ++y) {
        const uchar* in = pixels.ptr(y);
        const uchar* v = grey.ptr(y);
        for (int x = 0; x < pixels.cols; ++x)
            if (in[x])
                ++counts[v[x * step]];
    }
    int64_t n = 0, sum = 0, squares = 0, below = 0;
    for (int level = 0; level < 256; ++level) {
        n += counts[level];
        sum += counts[level] * level;
        squares += counts[level] * level * level;
    }
    // n is positive because measureObject calls this only for a non-zero area.
    m.mean = static_cast<double>(sum) / n;
    // Sample variance computed as (n * sum of squares - sum^2) / (n * (n - 1)).
    m.deviation = n > 1 ? std::sqrt(static_cast<double>(n * squares - sum * sum) / (n * (n - 1.0))) : 0;
    m.integratedDensity = static_cast<double>(sum);
    // -1 marks that no level has been seen yet.
    m.minimum = -1;
    for (int level = 0; level < 256; ++level) {
        if (!counts[level])
            continue;
        if (m.minimum < 0)
            m.minimum = level;
        m.maximum = level;
        // Counts {10: 2, 20: 3} give n / 2 = 2, which falls in level 20's run; this matches [10,
        // 10, 20, 20, 20] at index 2. An even n takes the upper middle value.
        if (below <= n / 2 && n / 2 < below + counts[level])
            m.median = level;  // the value at sorted position n / 2, as below
        below += counts[level];
    }
}

// Mean, sample deviation, median, extremes and sum of channel 0 under the pixels.
void measureGrey(const cv::Mat& grey, const cv::Mat& pixels, ObjectMeasure& m)
{
    // 8-bit rasters use the histogram path; every other depth gathers and sorts values.
    if (grey.depth() == CV_8U) {
        measureEightBitGrey(grey, pixels, m);
        return;
    }
    std::vector<double> values;
    // The object holds exactly area pixels, so one reservation is enough.
    values.reserve(static_cast<size_t>(m.area));
    switch (grey.depth()) {
    case CV_8S: gatherValues<int8_t>(grey, pixels, values); break;
    case CV_16U: gatherValues<uint16_t>(grey, pixels, values); break;
    case CV_16S: gatherValues<int16_t>(grey, pixels, values); break;
    case CV_32S: gatherValues<int32_t>(grey, pixels, values); break;
    case CV_32F: gatherValues<float>(grey, pixels, values); break;
    case CV_16F: gatherValues<cv::float16_t>(grey, pixels, values); break;
    default: gatherValues<double>(grey, pixels, values); break;  // CV_64F, the last depth
    }
    double sum = 0, squares = 0;
    for (double v : values)
        sum += v;
    // The deviation uses a second pass about the mean.
    m.mean = sum / values.size();
    for (double v : values)
        squares += (v - m.mean) * (v - m.mean);
    m.deviation = values.size() > 1 ? std::sqrt(squares / (values.size() - 1)) : 0;
    m.integratedDensity = sum;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    m.minimum = *low;
    m.maximum = *high;
    // Takes sorted position n / 2, the same upper middle as the 8-bit path.
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    m.median = *middle;
}

}  // namespace

ObjectPixels objectPixels(const Contour& contour, const cv::Mat& mask, const cv::Mat& raster)
{
    ObjectPixels object;
    // The fill is clipped to the raster. A contour with no points or one outside the image returns
    // an empty object with area 0.
    ContourFill fill = fillContour(contour, raster.size());
    if (fill.rect.empty())
        return object;
    // outlineArea counts the whole fill before masking.
    object.outlineArea = cv::countNonZero(fill.pixels);
    // Non-zero mask pixels are cleared, leaving only object pixels inside the contour.
    if (maskFits(raster, mask))
        fill.pixels &= mask(fill.rect) == 0;
    object.area = cv::countNonZero(fill.pixels);
    if (object.area == 0)
        return object;
    // Crops to the pixels that remain, and moves the box into image coordinates.
    const cv::Rect own = cv::boundingRect(fill.pixels);
    object.pixels = fill.pixels(own);
    object.box = own + fill.rect.tl();
    return object;
}

bool touchesEdge(const ObjectPixels& object, cv::Size imageSize)
{
    const cv::Rect& b = object.box;
    // br() is exclusive, so br().x == width means the object touches the last column.
    return !b.empty() && (b.x == 0 || b.y == 0 || b.br().x == imageSize.width || b.br().y == imageSize.height);
}

double circularity(const ObjectPixels& object)
{
    if (object.area == 0)
        return 0;
    // Only the perimeter is used here; the boundary's other figures are ignored.
    return circularityOf(object.area, pixelBoundaries(object.pixels).perimeter);
}

ObjectMeasure measureObject(const cv::Mat& grey, const Contour& contour, const cv::Mat& mask)
{
    ObjectMeasure m;
    if (contour.points.empty())
        return m;
    // Open length: the closing segment is left out. It is set even when the area turns out to be
    // 0.
    m.arcLength = cv::arcLength(contour.points, false);
    const ObjectPixels object = objectPixels(contour, mask, grey);
    m.outlineArea = object.outlineArea;
    m.area = object.area;
    if (m.area == 0)
        return m;
    m.box = object.box;
    m.touchesEdge = touchesEdge(object, grey.size());
    // Binary moments, so m00 equals the area.
    const cv::Moments moments = cv::moments(object.pixels, true);
    m.centroid = {m.box.x + moments.m10 / moments.m00, m.box.y + moments.m01 / moments.m00};
    momentEllipse(moments, m);
    measureShape(object.pixels, m.box.tl(), m);
    // grey(m.box) has the same size as object.pixels, as the grey helpers need.
    measureGrey(grey(m.box), object.pixels, m);
    return m;
}

double opticalDensity(double fgMean, double bgMean)
{
    // Either mean below FLT_EPSILON in magnitude gives 0. For example, fg 50 and bg 100 give about
    // -0.301.
    if (std::fabs(fgMean) >= FLT_EPSILON && std::fabs(bgMean) >= FLT_EPSILON)
        return std::log10(fgMean / bgMean);
    return 0;
}

}  // namespace tarkel
