#include "annotation/blob_division.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace tarkel {

int nearestEdgeIndex(const std::vector<cv::Point>& polygon, cv::Point2f point)
{
    int best = -1;
    double bestDistance = 0;
    const size_t n = polygon.size();
    for (size_t j = 0; j < n; ++j) {
        const cv::Point2d a = polygon[(j + n - 1) % n], b = polygon[j];
        const cv::Point2d edge = b - a, toPoint = cv::Point2d(point) - a;
        const double along = toPoint.dot(edge), length2 = edge.dot(edge);
        double distance;
        if (along <= 0)
            distance = toPoint.dot(toPoint);
        else if (along >= length2) {
            const cv::Point2d fromEnd = cv::Point2d(point) - b;
            distance = fromEnd.dot(fromEnd);
        } else {
            const double cross = toPoint.cross(edge);
            distance = cross * cross / length2;
        }
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(j);
            bestDistance = distance;
            if (distance == 0)
                break;
        }
    }
    return best;
}

namespace {
// The deepest convexity defect in pixels, or -1 when the outline has none or has no defects to
// measure: an outline that crosses itself (drawn with the pen, moved by the snake) meets its hull
// out of order, which the defect search refuses.
double deepestDefect(const std::vector<cv::Point>& points)
{
    std::vector<int> hull;
    cv::convexHull(points, hull, true, false);
    std::vector<cv::Vec4i> defects;
    try {
        cv::convexityDefects(points, hull, defects);
    } catch (const cv::Exception&) {
        return -1;
    }
    double deepest = -1;
    for (const cv::Vec4i& d : defects)
        deepest = std::max(deepest, d[3] / 256.0);
    return deepest;
}

// The index opposite `c` across the box, from the edges nearest the four box corners.
int farIndex(const Contour& contour, int c)
{
    std::array<int, 4> q;
    const std::array<cv::Point2f, 4> corners = boxCorners(normalizedBox(contour));
    for (size_t k = 0; k < 4; ++k)
        q[k] = nearestEdgeIndex(contour.points, corners[k]);
    std::sort(q.begin(), q.end());
    const int n = static_cast<int>(contour.points.size());
    if (c <= q[0] || c > q[3])
        return (q[1] + q[2]) / 2;
    if (c <= q[1])
        return (q[2] + q[3]) / 2;
    if (c <= q[2])
        return ((q[0] + q[3] + n) / 2) % n;
    return (q[0] + q[1]) / 2;
}

// Whether the outline is elongated and waisted enough to split, with its centroid.
bool worthDividing(const Contour& contour, const BlobLimits& limits, cv::Point2f& centre)
{
    if (contour.points.size() < 10)
        return false;
    const cv::Moments m = cv::moments(contour.points, false);
    if (m.m00 <= 0)
        return false;
    const double x = m.m10 / m.m00, y = m.m01 / m.m00;
    const double vx = m.m20 / m.m00 - x * x, vy = m.m02 / m.m00 - y * y;
    const double hi = std::max(vx, vy), lo = std::min(vx, vy);
    // hi > e * lo, not hi / lo > e: a zero smaller variance must not divide.
    const double e = 1 + limits.eccentricity * 0.01;
    if (!(hi > e * lo && hi < limits.maxSize && lo > limits.minSize))
        return false;
    const double depth = deepestDefect(contour.points);
    if (depth < 0 || !(limits.minDefect < depth && depth < limits.maxDefect))
        return false;
    centre = cv::Point2f(static_cast<float>(x), static_cast<float>(y));
    return true;
}
}  // namespace

void divideBlobs(std::vector<Contour>& chain, const BlobLimits& limits)
{
    for (size_t i = 0; i < chain.size(); ++i) {
        cv::Point2f centre;
        if (!worthDividing(chain[i], limits, centre))
            continue;
        std::vector<cv::Point>& points = chain[i].points;
        const int n = static_cast<int>(points.size());
        const int c = nearestEdgeIndex(points, centre), r = farIndex(chain[i], c);
        // An empty cut would leave an outline without points in the chain.
        if (r == c)
            continue;
        Contour piece;
        std::vector<cv::Point> rest;
        for (int k = 0; k < n; ++k) {
            const bool inCut = c < r ? (k >= c && k < r) : (k >= c || k < r);
            (inCut ? piece.points : rest).push_back(points[k]);
        }
        // Gathered in index order, a piece that wraps past the last point must start at c.
        if (r < c)
            std::rotate(piece.points.begin(), piece.points.begin() + r, piece.points.end());
        points = std::move(rest);
        chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(piece));
        ++i;
    }
}

}  // namespace tarkel
