#include "annotation/contour_filter_words.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

#include "annotation/annotation.h"
#include "document/app_state.h"
#include "imaging/raster_word.h"

namespace tarkel {

namespace {

struct Circle {
    cv::Point2f centre;
    float radius = 0;
    bool empty = true;
};

Circle enclosingCircle(const Contour& contour)
{
    Circle c;
    if (!contour.points.empty()) {
        cv::minEnclosingCircle(contour.points, c.centre, c.radius);
        c.empty = false;
    }
    return c;
}

// Keeps the first contour, in chain order, of every class of near-identical circles, unless
// the chain forms one class or none has a partner.
std::vector<Contour> withoutDuplicates(const std::vector<Contour>& chain, int n)
{
    std::vector<Circle> circles;
    for (const Contour& contour : chain)
        circles.push_back(enclosingCircle(contour));
    // An empty contour has no circle, so it is nobody's duplicate.
    auto same = [n](const Circle& a, const Circle& b) {
        if (a.empty || b.empty)
            return false;
        const double dx = double(a.centre.x) - b.centre.x, dy = double(a.centre.y) - b.centre.y;
        return std::abs(double(a.radius) - b.radius) < n && std::sqrt(dx * dx + dy * dy) < n;
    };
    std::vector<int> classOf;
    const int classes = cv::partition(circles, classOf, same);
    if (classes == 1 || classes == static_cast<int>(chain.size()))
        return chain;
    std::vector<bool> seen(static_cast<size_t>(classes), false);
    std::vector<Contour> kept;
    for (size_t i = 0; i < chain.size(); ++i)
        if (!seen[classOf[i]]) {
            seen[classOf[i]] = true;
            kept.push_back(chain[i]);
        }
    return kept;
}

}  // namespace

void remdupWord(InterpState& st)
{
    ImageEntry* entry = imageForWord(st, 1);
    if (!entry)
        return;
    const int n = static_cast<int>(cellArgument(st, 0));
    std::vector<Contour> kept;
    if (!runImageWork(st, [&] { kept = withoutDuplicates(entry->contours, n); }))
        return;
    entry->contours = std::move(kept);
    dropArguments(st, 1);
}

}  // namespace tarkel
