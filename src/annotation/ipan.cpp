#include "annotation/ipan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarkel {

namespace {

int squaredDistance(cv::Point a, cv::Point b)
{
    const cv::Point d = a - b;
    return d.x * d.x + d.y * d.y;
}

// The points at steps 1 .. maxSteps from `i` in one direction whose distance to it lies within
// the triangle limits; the walk stops at the first point beyond the maximum.
std::vector<int> armEnds(const std::vector<cv::Point>& curve, int i, int direction, int maxSteps)
{
    const int n = static_cast<int>(curve.size());
    const int min2 = kIpanMinDistance * kIpanMinDistance, max2 = kIpanMaxDistance * kIpanMaxDistance;
    std::vector<int> ends;
    for (int k = 1; k <= maxSteps; ++k) {
        const int j = ((i + direction * k) % n + n) % n;
        const int d2 = squaredDistance(curve[i], curve[j]);
        if (d2 > max2)
            break;
        if (d2 >= min2)
            ends.push_back(j);
    }
    return ends;
}

// The smallest opening angle (degrees) of an admissible triangle at point i, or infinity when
// none can be inscribed.
double sharpestAngle(const std::vector<cv::Point>& curve, int i, int maxSteps)
{
    double best = std::numeric_limits<double>::infinity();
    const std::vector<int> ahead = armEnds(curve, i, 1, maxSteps), behind = armEnds(curve, i, -1, maxSteps);
    for (int a : ahead)
        for (int b : behind) {
            const double a2 = squaredDistance(curve[i], curve[a]), b2 = squaredDistance(curve[i], curve[b]);
            const double c2 = squaredDistance(curve[a], curve[b]);
            const double cosine = std::clamp((a2 + b2 - c2) / (2.0 * std::sqrt(a2 * b2)), -1.0, 1.0);
            const double angle = std::acos(cosine) * 180.0 / CV_PI;
            if (angle <= kIpanMaxAngle)
                best = std::min(best, angle);
        }
    return best;
}

}  // namespace

std::vector<int> findDominantPoints(const std::vector<cv::Point>& curve, int neighbourhood)
{
    CV_Assert(neighbourhood >= 0);
    const int reach = neighbourhood == 0 ? 7 : std::min(neighbourhood, kIpanMaxDistance);
    const int n = static_cast<int>(curve.size());
    // Both arms of a triangle, and a neighbour search, stay within half the curve so that they
    // never meet from opposite sides.
    const int maxSteps = (n - 1) / 2;

    std::vector<double> angle(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        angle[i] = sharpestAngle(curve, i, maxSteps);

    std::vector<int> dominant;
    for (int i = 0; i < n; ++i) {
        if (std::isinf(angle[i]))
            continue;
        bool sharperNearby = false;
        for (int direction : {1, -1})
            for (int k = 1; k <= maxSteps && !sharperNearby; ++k) {
                const int j = ((i + direction * k) % n + n) % n;
                if (squaredDistance(curve[i], curve[j]) > reach * reach)
                    break;
                sharperNearby = angle[j] < angle[i];
            }
        if (!sharperNearby)
            dominant.push_back(i);
    }
    return dominant;
}

}  // namespace tarkel
