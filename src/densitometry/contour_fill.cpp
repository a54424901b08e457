#include "densitometry/contour_fill.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

namespace tarkel {

namespace {

// The bounding rectangle clipped to the image, in 64 bits: the corners of a contour read from a
// file may lie so far apart that the width overflows an int.
cv::Rect clippedBounds(const std::vector<cv::Point>& points, cv::Size imageSize)
{
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const cv::Point& p : points) {
        left = std::min<int64_t>(left, p.x);
        right = std::max<int64_t>(right, p.x);
        top = std::min<int64_t>(top, p.y);
        bottom = std::max<int64_t>(bottom, p.y);
    }
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, imageSize.width - 1);
    bottom = std::min<int64_t>(bottom, imageSize.height - 1);
    if (left > right || top > bottom)
        return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
            static_cast<int>(bottom - top + 1)};
}

// The polygon fill of the first OpenCV releases, which ours must match pixel for pixel: each
// side is drawn as an 8-connected line, and the rows between are filled from the sides' crossings
// (kept in fixed point, x times 2^16), paired left to right. OpenCV keeps its crossings in order
// by bubble sort, which takes quadratic time on a contour whose sides cross one another often;
// here each row's crossings are sorted afresh, so the work is the sum of the rows each side
// spans, linear in the points.
constexpr int kFixedShift = 16;

struct Side {
    int y0 = 0, y1 = 0;  // the rows it crosses: y0 <= y < y1
    int64_t x = 0;       // its crossing with row y0
    int64_t dx = 0;      // the step from row to row
};

// Draws the side from `p0` to `p1` and returns its crossings, or nothing for a level side.
std::optional<Side> drawSide(cv::Mat& pixels, cv::Point2l p0, cv::Point2l p1)
{
    cv::line(pixels, cv::Point(p0), cv::Point(p1), cv::Scalar(255), 1, cv::LINE_8);
    if (p0.y == p1.y)
        return std::nullopt;
    Side side;
    side.dx = ((p1.x - p0.x) * (int64_t{1} << kFixedShift)) / (p1.y - p0.y);
    const cv::Point2l& top = p0.y < p1.y ? p0 : p1;
    side.y0 = static_cast<int>(top.y);
    side.y1 = static_cast<int>(p0.y < p1.y ? p1.y : p0.y);
    side.x = top.x * (int64_t{1} << kFixedShift);
    return side;
}

void fillBetweenSides(cv::Mat& pixels, std::vector<Side>& sides)
{
    if (sides.size() < 2)
        return;
    const int64_t width = pixels.cols, rightEdge = width << kFixedShift;
    int yMin = INT_MAX, yMax = INT_MIN;
    int64_t xMin = INT64_MAX, xMax = INT64_MIN;
    for (const Side& s : sides) {
        const int64_t xEnd = s.x + (int64_t{s.y1} - s.y0) * s.dx;
        yMin = std::min(yMin, s.y0);
        yMax = std::max(yMax, s.y1);
        xMin = std::min({xMin, s.x, xEnd});
        xMax = std::max({xMax, s.x, xEnd});
    }
    if (yMax < 0 || yMin >= pixels.rows || xMax < 0 || xMin >= rightEdge)
        return;
    // Sides by the row they start crossing in the buffer.
    const int rows = std::min(yMax, pixels.rows);
    std::vector<std::vector<const Side*>> starting(static_cast<size_t>(rows));
    for (const Side& s : sides)
        if (s.y0 < rows && s.y1 > 0)
            starting[static_cast<size_t>(std::max(s.y0, 0))].push_back(&s);
    std::vector<const Side*> active;
    std::vector<int64_t> crossings;
    constexpr int64_t kBelowOne = (int64_t{1} << kFixedShift) - 1;
    for (int y = std::max(yMin, 0); y < rows; ++y) {
        std::erase_if(active, [y](const Side* s) { return s->y1 <= y; });
        active.insert(active.end(), starting[static_cast<size_t>(y)].begin(), starting[static_cast<size_t>(y)].end());
        crossings.clear();
        for (const Side* s : active)
            crossings.push_back(s->x + (int64_t{y} - s->y0) * s->dx);
        std::sort(crossings.begin(), crossings.end());
        uchar* row = pixels.ptr<uchar>(y);
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            int x1 = static_cast<int>((crossings[k] + kBelowOne) >> kFixedShift);
            int x2 = static_cast<int>(crossings[k + 1] >> kFixedShift);
            if (x1 >= width || x2 < 0)
                continue;
            x1 = std::max(x1, 0);
            x2 = std::min<int>(x2, static_cast<int>(width) - 1);
            if (x1 <= x2)
                std::fill(row + x1, row + x2 + 1, uchar{255});
        }
    }
}

}  // namespace

ContourFill fillContour(const Contour& contour, cv::Size imageSize)
{
    ContourFill fill;
    fill.rect = clippedBounds(contour.points, imageSize);
    if (fill.rect.empty())
        return fill;
    fill.pixels = cv::Mat::zeros(fill.rect.size(), CV_8UC1);
    const cv::Point2l origin(fill.rect.x, fill.rect.y);
    std::vector<Side> sides;
    sides.reserve(contour.points.size());
    cv::Point2l previous = cv::Point2l(contour.points.back()) - origin;
    for (const cv::Point& p : contour.points) {
        const cv::Point2l here = cv::Point2l(p) - origin;
        if (std::optional<Side> side = drawSide(fill.pixels, previous, here))
            sides.push_back(*side);
        previous = here;
    }
    fillBetweenSides(fill.pixels, sides);
    return fill;
}

cv::Mat fillContourUnion(const std::vector<Contour>& chain, cv::Size imageSize)
{
    cv::Mat all = cv::Mat::zeros(imageSize, CV_8UC1);
    for (const Contour& contour : chain) {
        ContourFill fill = fillContour(contour, imageSize);
        if (!fill.rect.empty())
            all(fill.rect) |= fill.pixels;
    }
    return all;
}

}  // namespace tarkel
