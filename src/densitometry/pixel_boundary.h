// The outer boundary of a set of pixels along the pixels' edges (the cracks between object and
// ground), as a lab's particle counter traces it: its corners, its length with the corners cut,
// its longest caliper and its convex hull. Pixel (x, y) covers the square from corner (x, y) to
// corner (x + 1, y + 1).
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace tarkel {

struct PixelBoundary {
    int parts = 0;
    double perimeter = 0;            // edge length with the corners cut (see pixelBoundaries)
    double feret = 0;                // longest distance between two corners
    double hullArea = 0;             // of the convex hull of the corners
    std::vector<cv::Point> corners;  // of every part's outer boundary, each part clockwise on screen
};

// The outer boundaries of the 8-connected parts of `pixels` (non-zero = in the set; CV_8UC1),
// holes not traced. The perimeter sums over the parts: the edge length less 2 - sqrt(2) for
// every cut corner, where, going counter-clockwise from the right end of the top edge, a corner
// is cut when the edge that reaches it is longer than one pixel or the corner before it was not
// cut, so a staircase of single steps becomes a diagonal line.
// Corners are in the coordinates of `pixels` plus `offset`.
PixelBoundary pixelBoundaries(const cv::Mat& pixels, cv::Point offset = {});

}  // namespace tarkel
