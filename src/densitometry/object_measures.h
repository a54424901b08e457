// The measurements of one object (one contour of an image). The object is its own pixels: those
// inside the contour (outline included) that belong to the objects of the image's mask when the
// image has one, else all pixels inside the contour. Size, position, shape and grey levels are
// all taken from that pixel set, so an outline drawn around an object does not add the ground
// between them. A pixel's centre is at its column and row (pixel (0, 0) has its centre at
// (0, 0)); the boundary runs along the pixels' edges (pixel_boundary.h).
#pragma once

#include <opencv2/core.hpp>

#include "annotation/annotation.h"

namespace tarkel {

struct ObjectMeasure {
    int area = 0;          // pixels of the object
    int outlineArea = 0;   // pixels the contour covers, outline included, mask or not
    int parts = 0;         // 8-connected parts the object's pixels form
    double perimeter = 0;  // of the pixels' outer boundary, corners cut (pixel_boundary.h)
    double arcLength = 0;  // outline length without the closing segment, as the density tab sums it
    cv::Point2d centroid;  // mean of the pixels' centres
    cv::Rect box;          // bounding rectangle of the pixels
    double majorAxis = 0;  // full axes of the ellipse with the pixels' area and second moments
    double minorAxis = 0;
    double angle = 0;  // of the major axis, degrees counter-clockwise from the x axis on screen, 0 <= a < 180;
                       // 0 for a round set
    double circularity = 0;  // 4 pi area / perimeter^2, at most 1
    double feret = 0;        // longest caliper of the boundary
    double aspectRatio = 0;  // major / minor axis
    double roundness = 0;    // 4 area / (pi major^2)
    double solidity = 0;     // area / area of the boundary's convex hull
    double mean = 0;         // channel 0 of the measured raster under the pixels, in its own values
    double deviation = 0;    // sample standard deviation
    double median = 0;       // the middle value; the upper of the two middle ones for an even count
    double minimum = 0;
    double maximum = 0;
    double integratedDensity = 0;  // sum of the values: mean x area
    bool touchesEdge = false;      // a pixel on the image's first or last row or column
};

// The pixels of a contour's object, within their bounding rectangle.
struct ObjectPixels {
    int outlineArea = 0;  // pixels the contour covers
    int area = 0;         // of them, those of the object
    cv::Rect box;         // bounding rectangle of the object's pixels; empty when there are none
    cv::Mat pixels;       // 255 on the object's pixels within `box`
};

// The mask counts when it fits the raster (maskFits); the raster gives the size.
ObjectPixels objectPixels(const Contour& contour, const cv::Mat& mask, const cv::Mat& raster);

// A pixel of the object on the first or last row or column of the image.
bool touchesEdge(const ObjectPixels& object, cv::Size imageSize);

// 4 pi area / perimeter^2 of the object's pixels and their boundary, at most 1; 0 without pixels.
double circularity(const ObjectPixels& object);

// Measures a contour with the grey levels of channel 0 of `grey` (any depth), the objects of
// `mask` (zero pixels; unused when empty or not of grey's size) and its size. A contour without
// pixels of the image, or whose pixels hold no mask object, has area 0 and nothing else.
ObjectMeasure measureObject(const cv::Mat& grey, const Contour& contour, const cv::Mat& mask);

// log10(fg / bg), 0 when either mean is below 1.1920929e-7 in magnitude.
double opticalDensity(double fgMean, double bgMean);

}  // namespace tarkel
