// The annotation an image carries: its contours, in chain order, and its text labels, with the
// few operations every annotation feature shares.
//
// The chain is the entry's std::vector<Contour>; a contour's number is its position + 1, counted
// afresh whenever it is needed, so taking a contour out renumbers every later one.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <vector>

#include "document/app_state.h"

namespace tarkel {

// Appends an empty contour of the given colour at the end of the chain (it gets the highest
// number). The reference stays valid until the chain changes again.
Contour& appendContour(ImageEntry& entry, int colour);

// Takes the contour at `index` (0-based) out of the chain; the later ones move up. Returns the
// index of its successor, which equals the chain size when it was the last. An index outside
// the chain changes nothing. The selection follows its contour, and goes with it.
size_t unlinkContour(ImageEntry& entry, size_t index);

// Puts a worked-on chain in place of the entry's. The selected number stays only while no
// contour was added or taken out, so that it still names the same contour.
void replaceChain(ImageEntry& entry, std::vector<Contour> chain);

// The 0-based index of the contour whose outline lies nearest to `point`, inside or outside
// alike; -1 for a chain without outlines. Ties go to the earlier contour; there is no limit on
// the distance.
int findContourAt(const std::vector<Contour>& chain, cv::Point2f point);

// The minimum-area box of the contour with width <= height, in the box convention of the first
// OpenCV releases: the width lies along (sin a, cos a) for the angle a in degrees. A contour of
// fewer than 4 points, or whose box has a side of 0, gives the all-zero box.
cv::RotatedRect normalizedBox(const Contour& contour);

// The four corners of a box in that convention, in the order the contour operations use.
std::array<cv::Point2f, 4> boxCorners(const cv::RotatedRect& box);

int countContours(const std::vector<Contour>& chain);
// Whether the chain holds a contour of two or more points: what the contour controls work on.
bool hasOutline(const std::vector<Contour>& chain);
void releaseContours(ImageEntry& entry);
void releaseLabels(ImageEntry& entry);

}  // namespace tarkel
