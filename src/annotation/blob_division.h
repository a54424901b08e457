// Splitting the outlines of touching blobs along the line from their centre to the far side.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "annotation/annotation.h"

namespace tarkel {

// The number of the polygon edge nearest to `point`, edge j running from point j - 1 to point j
// and edge 0 from the last point to the first; the first of equally near edges wins, and a point
// on an edge ends the search there. -1 for an empty polygon.
int nearestEdgeIndex(const std::vector<cv::Point>& polygon, cv::Point2f point);

struct BlobLimits {
    int eccentricity = 0;  // percent by which the larger variance must exceed the smaller
    int minDefect = 0;     // the deepest convexity defect must lie strictly between these
    int maxDefect = 0;
    int minSize = 0;  // the smaller variance must be above this, the larger below the next
    int maxSize = 0;
};

// Cuts each elongated, waisted contour of the chain in two; the cut-off piece (colour 0) follows
// it in the chain, and neither piece is examined again in the same run.
void divideBlobs(std::vector<Contour>& chain, const BlobLimits& limits);

}  // namespace tarkel
