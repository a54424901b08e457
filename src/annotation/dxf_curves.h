// The curved DXF entities as point lists in drawing units: circular arcs, elliptical arcs and
// polyline bulges.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace tarkel {

// The arc around `centre` from the angle `end` back to `start` (radians, counterclockwise
// positive) in steps of 7.5 degrees, at most 48 points, the last exactly at `start`.
std::vector<cv::Point2d> circularArcPoints(cv::Point2d centre, double radius, double start, double end);

// The elliptical arc with the major-axis end point `majorAxis` (relative to the centre) and the
// minor-to-major ratio `ratio`, from the parameter `end` back to `start` in steps of 7.5 degrees,
// the last exactly at `start`. An end at or before the start goes on through 0.
std::vector<cv::Point2d> ellipticalArcPoints(cv::Point2d centre, cv::Point2d majorAxis, double ratio, double start,
                                             double end);

// Appends the 15 points that divide the arc from `from` to `to` into 16 equal parts; `bulge` is
// the tangent of a quarter of the arc's angle, positive for a counterclockwise arc. A straight
// or degenerate segment appends nothing.
void appendBulgePoints(std::vector<cv::Point2d>& points, cv::Point2d from, cv::Point2d to, double bulge);

}  // namespace tarkel
