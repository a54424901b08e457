/*
 * Keeps an image entry's contour chain and its selected number (position + 1, 0 for none) in step
 * as contours are appended, removed, replaced or released, and measures contours for lookup and
 * boxes. normalizedBox and boxCorners share one angle convention, so corners should come from a
 * box made here.
 */
#include "annotation/annotation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "document/app_state.h"

namespace tarkel {

Contour& appendContour(ImageEntry& entry, int colour)
{
    entry.contours.push_back(Contour{{}, colour});
    return entry.contours.back();
}

size_t unlinkContour(ImageEntry& entry, size_t index)
{
    if (index < entry.contours.size()) {
        entry.contours.erase(entry.contours.begin() + static_cast<std::ptrdiff_t>(index));
        // The selection stores numbers, not indices: with 3 selected, removing index 1 (number 2)
        // makes it 2, and removing index 2 clears it.
        const int number = static_cast<int>(index) + 1;
        if (entry.selectedContour == number)
            entry.selectedContour = 0;
        else if (entry.selectedContour > number)
            --entry.selectedContour;
    }
    // An out-of-range index returns the chain size, one past the end, like removing the last
    // contour does.
    return std::min(index, entry.contours.size());
}

void replaceChain(ImageEntry& entry, std::vector<Contour> chain)
{
    // Only the count is compared, so a chain of equal length keeps the number even when its
    // contours differ.
    if (chain.size() != entry.contours.size())
        entry.selectedContour = 0;
    entry.contours = std::move(chain);
}

int findContourAt(const std::vector<Contour>& chain, cv::Point2f point)
{
    int found = -1;
    double best = FLT_MAX;
    for (size_t i = 0; i < chain.size(); ++i) {
        if (chain[i].points.empty())
            continue;  // no outline to be near to
        // The signed distance (positive inside) is made absolute; the strict < below keeps the
        // earlier contour on a tie.
        double d = std::fabs(cv::pointPolygonTest(chain[i].points, point, true));
        if (d < best) {
            best = d;
            found = static_cast<int>(i);
        }
    }
    return found;
}

cv::RotatedRect normalizedBox(const Contour& contour)
{
    const cv::RotatedRect zero(cv::Point2f(0, 0), cv::Size2f(0, 0), 0);
    if (contour.points.size() < 4)
        return zero;
    cv::RotatedRect box = cv::minAreaRect(contour.points);
    // This OpenCV lays the width along (cos a, sin a); the convention kept here along (sin a, cos a).
    box.angle = 90 - box.angle;
    if (box.size.width == 0 || box.size.height == 0)
        return zero;
    // Keeps width <= height by swapping and turning 90 degrees toward zero: width 10, height 4 at
    // 60 becomes 4 by 10 at -30.
    if (box.size.width > box.size.height) {
        std::swap(box.size.width, box.size.height);
        box.angle += box.angle > 0 ? -90 : 90;
    }
    return box;
}

std::array<cv::Point2f, 4> boxCorners(const cv::RotatedRect& box)
{
    double a = box.angle * CV_PI / 180;
    float c = static_cast<float>(std::cos(a) * 0.5), s = static_cast<float>(std::sin(a) * 0.5);
    float w = box.size.width, h = box.size.height;
    cv::Point2f centre = box.center;
    cv::Point2f p0 = centre + cv::Point2f(-c * h - s * w, s * h - c * w);
    cv::Point2f p1 = centre + cv::Point2f(c * h - s * w, -s * h - c * w);
    return {p0, p1, 2 * centre - p0, 2 * centre - p1};
}

int countContours(const std::vector<Contour>& chain) { return static_cast<int>(chain.size()); }

bool hasOutline(const std::vector<Contour>& chain)
{
    return std::any_of(chain.begin(), chain.end(), [](const Contour& c) { return c.points.size() >= 2; });
}

void releaseContours(ImageEntry& entry)
{
    // Swapping with an empty vector frees the storage, which clear would keep.
    std::vector<Contour>().swap(entry.contours);
    entry.selectedContour = 0;
}

void releaseLabels(ImageEntry& entry) { std::vector<Label>().swap(entry.labels); }

}  // namespace tarkel
