// The measurements of one object (one contour of an image): size, shape, position and the grey
// levels under it, and the rules of the filters that keep or drop objects by them.
#pragma once

#include <opencv2/core.hpp>

#include "annotation/annotation.h"

namespace tarkel {

struct ObjectMeasure {
    int area = 0;          // pixels the contour covers, outline included, as the density tab counts them
    double perimeter = 0;  // closed outline length in pixels
    double arcLength = 0;  // outline length without the closing segment, as the density tab sums it
    cv::Point2d centroid;  // mean position of the covered pixels
    cv::Rect box;          // bounding rectangle of the points
    double majorAxis = 0;  // full axes of the fitted ellipse (5 points or more), in pixels
    double minorAxis = 0;
    double angle = 0;        // of the major axis, degrees counter-clockwise from the x axis on screen, 0 <= a < 180
    double circularity = 0;  // 4 pi polygon area / perimeter^2
    double solidity = 0;     // polygon area / convex hull area
    double mean = 0;         // grey levels of channel 0 under the covered pixels
    int minimum = 0;
    int maximum = 0;
    double integratedDensity = 0;  // sum of those grey levels: mean x area
    bool touchesEdge = false;
};

// Measures a contour on `raster` (grey levels from channel 0). A contour that covers no pixel
// of the raster has area 0 and zero grey levels.
ObjectMeasure measureObject(const cv::Mat& raster, const Contour& contour);

// Pixels covered, outline included; what --keep-area compares.
int coveredArea(const Contour& contour, cv::Size imageSize);

// 4 pi A / P^2 with the polygon's own area A and closed perimeter P, so that it never exceeds 1
// (the covered pixel count grows with the outline and would lift small objects above 1). 0 for
// outlines without perimeter.
double circularity(const Contour& contour);

// Whether the outline reaches the frame that tracing draws around the mask: three pixels wide,
// so an object cut by the image's edge is outlined within the outer three rows or columns.
bool touchesEdge(const Contour& contour, cv::Size imageSize);

// log10(fg / bg), 0 when either mean is below 1.1920929e-7 in magnitude.
double opticalDensity(double fgMean, double bgMean);

}  // namespace tarkel
