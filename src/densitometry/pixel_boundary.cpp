#include "densitometry/pixel_boundary.h"

#include <opencv2/imgproc.hpp>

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

struct PartImage {
    const cv::Mat& labels;  // CV_32S
    int label;
    bool at(cv::Point p) const
    {
        return p.x >= 0 && p.y >= 0 && p.x < labels.cols && p.y < labels.rows && labels.at<int32_t>(p) == label;
    }
};

// The corners where the boundary turns, from the top-left corner of the part's first pixel in
// raster order, heading east. Turning left first keeps diagonal neighbours in the part.
std::vector<cv::Point> traceCorners(const PartImage& part, cv::Point start)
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

double longestCaliper(const std::vector<cv::Point>& hull)
{
    double longest = 0;
    for (size_t i = 0; i < hull.size(); ++i)
        for (size_t j = i + 1; j < hull.size(); ++j)
            longest = std::max(longest, cv::norm(hull[i] - hull[j]));
    return longest;
}

}  // namespace

PixelBoundary pixelBoundaries(const cv::Mat& pixels, cv::Point offset)
{
    PixelBoundary b;
    cv::Mat labels;
    const int count = cv::connectedComponents(pixels, labels, 8, CV_32S);
    b.parts = count - 1;
    std::vector<bool> traced(count, false);
    traced[0] = true;  // the ground
    for (int y = 0; y < labels.rows; ++y) {
        const int32_t* row = labels.ptr<int32_t>(y);
        for (int x = 0; x < labels.cols; ++x) {
            if (traced[row[x]])
                continue;
            traced[row[x]] = true;
            std::vector<cv::Point> corners = traceCorners(PartImage{labels, row[x]}, {x, y});
            b.perimeter += cutPerimeter(corners);
            for (const cv::Point& c : corners)
                b.corners.push_back(c + offset);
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
