/*
 * Defines three stack words that thin an image entry's contour chain: _remdup drops near-identical
 * contours, _range drops contours whose fitted size falls outside a range, and _coarse reduces
 * each contour to its dominant points. Each word reads its integer arguments from the stack, with
 * cell 0 on top, and builds a new chain inside runImageWork. It hands that chain to replaceChain
 * only when the work completes, so a failed run leaves the entry's chain as it was.
 * contourFilterWordRows gives each word its number, name, stack effect and help text.
 */
#include "annotation/contour_filter_words.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "annotation/annotation.h"
#include "annotation/ipan.h"
#include "document/image_words.h"

namespace tarkel {

namespace {

// The enclosing circle of one contour; `empty` marks a contour with no points.
struct Circle {
    cv::Point2f centre;
    float radius = 0;
    bool empty = true;
};

// A point-less contour gets the default circle with `empty` still set, and no fitting is done.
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
    // circles[i] belongs to chain[i], so the class labels below index the chain directly.
    std::vector<Circle> circles;
    for (const Contour& contour : chain)
        circles.push_back(enclosingCircle(contour));
    // An empty contour has no circle, so it is nobody's duplicate.
    auto same = [n](const Circle& a, const Circle& b) {
        if (a.empty || b.empty)
            return false;
        // With n = 3, circles centred at (10,10) with radius 5 and at (11,12) with radius 6 lie
        // 2.24 apart and differ by 1 in radius, so they count as the same.
        const double dx = double(a.centre.x) - b.centre.x, dy = double(a.centre.y) - b.centre.y;
        return std::abs(double(a.radius) - b.radius) < n && std::sqrt(dx * dx + dy * dy) < n;
    };
    std::vector<int> classOf;
    // cv::partition groups circles transitively, so a run of close circles can join two that are
    // far apart. classOf[i] receives labels 0 .. classes - 1. For n of 0 or less, `same` is never
    // true and every contour forms its own class.
    const int classes = cv::partition(circles, classOf, same);
    // An empty chain gives 0 classes, which equals its size, so it comes back unchanged.
    if (classes == 1 || classes == static_cast<int>(chain.size()))
        return chain;
    // The first contour of each class in chain order is kept, and the later ones are dropped.
    std::vector<bool> seen(static_cast<size_t>(classes), false);
    std::vector<Contour> kept;
    for (size_t i = 0; i < chain.size(); ++i)
        if (!seen[classOf[i]]) {
            seen[classOf[i]] = true;
            kept.push_back(chain[i]);
        }
    return kept;
}

// Few points make a poor ellipse, so small contours are measured by their tightest box; an
// empty contour measures 0 x 0 rather than stopping the word.
bool boxWithinRange(const Contour& contour, int min, int max)
{
    // A default RotatedRect is 0 x 0. fitEllipse is used only from 6 points up, above the minimum
    // it needs.
    const cv::RotatedRect box = contour.points.empty()      ? cv::RotatedRect()
                                : contour.points.size() < 6 ? cv::minAreaRect(contour.points)
                                                            : cv::fitEllipse(contour.points);
    const float s = std::min(box.size.width, box.size.height), l = std::max(box.size.width, box.size.height);
    // s is the shorter side and l the longer side. With min 10 and max 40, a 12 x 30 box is kept
    // and a 12 x 45 box is dropped.
    return !(l > max || s < min);
}

// Keeps the dominant points (ascending indices) and every point after the last of them, as
// recorded scripts were made with.
void keepDominantPoints(Contour& contour, const std::vector<int>& dominant)
{
    // Points before the first dominant index are lost. For 12 points and dominant {0, 4, 8}, the
    // result is p0, p4, p8, p9, p10 and p11. `dominant` must not be empty, because back() is read.
    std::vector<cv::Point> kept;
    for (int d : dominant)
        kept.push_back(contour.points[static_cast<size_t>(d)]);
    kept.insert(kept.end(), contour.points.begin() + dominant.back() + 1, contour.points.end());
    contour.points = std::move(kept);
}

bool remdupWord(InterpState& st, ImageEntry& entry)
{
    // The cell value is cast to int, truncating it.
    const int n = static_cast<int>(cellArgument(st, 0));
    std::vector<Contour> kept;
    if (!runImageWork(st, [&] { kept = withoutDuplicates(entry.contours, n); }))
        return false;
    replaceChain(entry, std::move(kept));
    return true;
}

bool rangeWord(InterpState& st, ImageEntry& entry)
{
    // min lies second from the top and max on top, matching "( entry min max -- entry )".
    const int min = static_cast<int>(cellArgument(st, 1)), max = static_cast<int>(cellArgument(st, 0));
    std::vector<Contour> kept;
    const bool done = runImageWork(st, [&] {
        for (const Contour& contour : entry.contours)
            if (boxWithinRange(contour, min, max))
                kept.push_back(contour);
    });
    if (!done)
        return false;
    replaceChain(entry, std::move(kept));
    return true;
}

bool coarseWord(InterpState& st, ImageEntry& entry)
{
    const int n = static_cast<int>(cellArgument(st, 0));
    // A negative value is refused before any work starts, and the chain is left unchanged.
    if (n < 0) {
        stopWord(st, "_coarse needs a neighbourhood of 0 or more");
        return false;
    }
    // A copy is worked on, so a failed run leaves entry.contours intact.
    std::vector<Contour> coarse = entry.contours;
    const bool done = runImageWork(st, [&] {
        for (Contour& contour : coarse) {
            // Contours of 9 points or fewer pass through unchanged.
            if (contour.points.size() <= 9)
                continue;
            const std::vector<int> dominant = findDominantPoints(contour.points, n);
            // The reduced list replaces a contour only when it keeps more than 2 points and drops
            // at least one. This also guarantees keepDominantPoints a non-empty list.
            if (dominant.size() > 2 && dominant.size() < contour.points.size())
                keepDominantPoints(contour, dominant);
        }
    });
    if (!done)
        return false;
    replaceChain(entry, std::move(coarse));
    return true;
}

}  // namespace

std::vector<ImageWordRow> contourFilterWordRows()
{
    return {
        imageWord<remdupWord, 1>(
            177, "0_REMDUP", "( entry n -- entry )",
            "Keeps one contour of each set whose enclosing circles differ by less than n in centre and radius."),
        imageWord<coarseWord, 1>(179, "0_COARSE", "( entry n -- entry )",
                                 "Keeps the dominant points of each contour, found in a neighbourhood of n."),
        imageWord<rangeWord, 2>(
            181, "0_RANGE", "( entry min max -- entry )",
            "Keeps the contours whose fitted ellipse (tightest box for small ones) is no smaller than min and no larger than max."),
    };
}

}  // namespace tarkel
