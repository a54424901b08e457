/*
 * Samples DXF curves into point lists in drawing units. Circular and elliptical arcs are walked in
 * 7.5-degree steps from the end angle back to the start, with the last point set exactly on the
 * start. stepCount caps how many points an arc may produce. A bulge segment is instead filled by
 * recursively halving its arc, which yields the points between the two given end points.
 */
#include "annotation/dxf_curves.h"

#include <algorithm>
#include <cmath>

namespace tarkel {

namespace {

constexpr double kTwoPi = 2 * CV_PI;
constexpr double kStep = 0.1308996938995747;           // 7.5 degrees
constexpr double kStepsPerRadian = 7.639437268410976;  // 1 / kStep

// 1 + the whole steps in `span`, at most `limit`; a span that is no number gives 1.
int stepCount(double span, int limit)
{
    // A span of pi / 2 gives 11.99 steps, so 12 points. A negative span gives 1 point, like a span
    // that is no number.
    const double steps = span * kStepsPerRadian;
    if (!(steps >= 0))
        return 1;
    return 1 + static_cast<int>(std::min(steps, static_cast<double>(limit - 1)));
}

cv::Point2d bulgeMidpoint(cv::Point2d a, cv::Point2d b, double bulge)
{
    const cv::Point2d d = b - a;
    // Moves the chord's midpoint sideways by the sagitta, bulge x chord / 2, along the chord
    // turned a quarter clockwise.
    return (a + b) * 0.5 + (bulge * 0.5) * cv::Point2d(d.y, -d.x);
}

// Depth 1 gives the midpoint, each further level halves both halves again.
void appendHalvings(std::vector<cv::Point2d>& points, cv::Point2d a, cv::Point2d b, double bulge, double radius,
                    int depth)
{
    const cv::Point2d mid = bulgeMidpoint(a, b, bulge);
    if (depth == 1) {
        points.push_back(mid);
        return;
    }
    // e is 1 / sin(theta / 4) for an arc of angle theta, so e - sqrt(e^2 - 1) is tan(theta / 8),
    // the bulge of each half. For a semicircle (bulge 1), e is 1.414 and each half gets 0.414.
    const double e = 2 * radius / cv::norm(mid - a);
    // Rounding may put e a hair below 1 on an almost straight half.
    const double half = std::copysign(e - std::sqrt(std::max(e * e - 1, 0.0)), bulge);
    appendHalvings(points, a, mid, half, radius, depth - 1);
    points.push_back(mid);
    appendHalvings(points, mid, b, half, radius, depth - 1);
}

}  // namespace

std::vector<cv::Point2d> circularArcPoints(cv::Point2d centre, double radius, double start, double end)
{
    // fmod keeps the sign, so negative angles stay negative. Equal start and end give a span of 2
    // pi, a full circle.
    const double a = std::fmod(end, kTwoPi), b = std::fmod(start, kTwoPi);
    // With start 0 and end pi / 2, the span is pi / 2 and the points run from 90 degrees down to
    // 0.
    const double span = b < a ? a - b : a + kTwoPi - b;
    const int n = stepCount(span, 48);
    std::vector<cv::Point2d> points;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Placing the last point on b closes the arc even when 7.5 degrees does not divide the
        // span.
        const double angle = i == n - 1 ? b : a - i * kStep;
        points.emplace_back(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    }
    return points;
}

std::vector<cv::Point2d> ellipticalArcPoints(cv::Point2d centre, cv::Point2d majorAxis, double ratio, double start,
                                             double end)
{
    double span = end - start;
    // Equal start and end parameters also give a full turn.
    if (span <= 0)
        span += kTwoPi;  // the arc runs counterclockwise through the parameter 0
    // More than one turn is cut back to a single turn.
    span = std::min(span, kTwoPi);
    const int n = stepCount(span, 49);
    std::vector<cv::Point2d> points;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i == n - 1 ? start : start + span - i * kStep;
        const double c = std::cos(t), s = std::sin(t);
        // The minor axis is the major axis turned a quarter counterclockwise and scaled by ratio.
        points.emplace_back(centre.x + majorAxis.x * c - ratio * majorAxis.y * s,
                            centre.y + majorAxis.y * c + ratio * majorAxis.x * s);
    }
    return points;
}

void appendBulgePoints(std::vector<cv::Point2d>& points, cv::Point2d from, cv::Point2d to, double bulge)
{
    const double chord = cv::norm(to - from);
    // With chord 2 and bulge 1, the radius is 2 x 2 / 4 = 1, a semicircle. A bulge of 0 divides by
    // zero, and the isfinite check then rejects the segment.
    const double radius = chord * (1 + bulge * bulge) / (4 * std::fabs(bulge));
    if (!(chord > 0) || !std::isfinite(radius) || !(radius > 0))
        return;
    // Depth 4 yields 2^4 - 1 points between the ends.
    appendHalvings(points, from, to, bulge, radius, 4);
}

}  // namespace tarkel
