#include "densitometry/pixel_boundary.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarkel {

namespace {

// Headings east, south, west, north: a right turn adds one. The set lies on the right hand.
const cv::Point kStep[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

// The two pixels ahead of a corner for each heading, as offsets from the corner to their own
// top-left corners: ahead on the left hand, ahead on the right hand.
const cv::Point kAheadLeft[4] = {{0, -1}, {0, 0}, {-1, 0}, {-1, -1}};
const cv::Point kAheadRight[4] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}};

// Membership in the set; outside the image is ground.
struct PixelSet {
    const cv::Mat& pixels;  // CV_8UC1, non-zero = in the set
    bool at(cv::Point p) const
    {
        return p.x >= 0 && p.y >= 0 && p.x < pixels.cols && p.y < pixels.rows && pixels.at<uchar>(p) != 0;
    }
};

// The corners where the boundary turns, from the top-left corner of the part's first pixel in
// raster order, heading east. Turning left first keeps diagonal neighbours in the part; the
// other parts of the set, not 8-connected to it, are never reached.
std::vector<cv::Point> traceCorners(const PixelSet& part, cv::Point start)
{
    std::vector<cv::Point> corners{start};
    cv::Point at = start;
    int heading = 0;
    for (;;) {
        at += kStep[heading];
        int next;
        if (part.at(at + kAheadLeft[heading]))
            next = (heading + 3) % 4;
        else if (part.at(at + kAheadRight[heading]))
            next = heading;
        else
            next = (heading + 1) % 4;
        if (at == start)
            return corners;
        if (next != heading)
            corners.push_back(at);
        heading = next;
    }
}

// Edge length less the cut corners. The corners are taken counter-clockwise from the end of the
// top edge, each reached by the edge from the one before it: the order decides which corners of
// a staircase are cut, and this one gives the lengths a lab's particle counter reports.
double cutPerimeter(const std::vector<cv::Point>& clockwise)
{
    const size_t n = clockwise.size();
    auto corner = [&](size_t j) { return clockwise[(n + 1 - j % n) % n]; };
    double length = 0;
    int cut = 0;
    bool lastCut = false;
    for (size_t j = 0; j < n; ++j) {
        const cv::Point edge = corner(j) - corner(j + n - 1);
        const int side = std::abs(edge.x) + std::abs(edge.y);
        length += side;
        lastCut = side > 1 || !lastCut;
        cut += lastCut ? 1 : 0;
    }
    return length - cut * (2.0 - std::sqrt(2.0));
}

// Every pair of hull corners, in whole squared distances: one root at the end.
double longestCaliper(const std::vector<cv::Point>& hull)
{
    int64_t longest = 0;
    for (size_t i = 0; i < hull.size(); ++i)
        for (size_t j = i + 1; j < hull.size(); ++j) {
            const int64_t dx = hull[i].x - hull[j].x, dy = hull[i].y - hull[j].y;
            longest = std::max(longest, dx * dx + dy * dy);
        }
    return std::sqrt(static_cast<double>(longest));
}

}  // namespace

PixelBoundary pixelBoundaries(const cv::Mat& pixels, cv::Point offset)
{
    PixelBoundary b;
    // The parts not traced yet; each traced part is filled away. A flood fill per part, not a
    // labelling of the whole set: a labelling call costs a thread dispatch, and a table has
    // thousands of small objects.
    cv::Mat left = pixels.clone();
    for (int y = 0; y < left.rows; ++y) {
        const uchar* row = left.ptr(y);
        for (int x = 0; x < left.cols; ++x) {
            if (!row[x])
                continue;
            std::vector<cv::Point> corners = traceCorners(PixelSet{pixels}, {x, y});
            b.perimeter += cutPerimeter(corners);
            for (const cv::Point& c : corners)
                b.corners.push_back(c + offset);
            cv::floodFill(left, cv::Point(x, y), cv::Scalar(0), nullptr, cv::Scalar(), cv::Scalar(), 8);
            ++b.parts;
        }
    }
    if (b.corners.empty())
        return b;
    std::vector<cv::Point> hull;
    cv::convexHull(b.corners, hull);
    b.hullArea = hull.size() >= 3 ? cv::contourArea(hull) : 0;
    b.feret = longestCaliper(hull);
    return b;
}

}  // namespace tarkel
