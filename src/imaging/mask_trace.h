// Tracing the mask: the outlines of its objects become the entry's contour chain.
#pragma once

namespace tarkel {

struct ImageEntry;

// Replaces the entry's contours by the outlines found in the edges of its mask (Canny with the
// thresholds 1 and `upperThreshold`, dilated once) and releases the mask. With `all` false only
// the outermost outlines are kept. The entry must have a mask; if OpenCV throws, the entry is
// left as it was.
void traceMask(ImageEntry& entry, int upperThreshold, bool all);

// Replaces the entry's contours by one outline per 8-connected part of the mask's objects (its
// zero pixels), through the centres of the part's own boundary pixels, so that the outline
// covers exactly the part and the holes within it; holes get no outline of their own. Parts of
// fewer than `minimumPixels` pixels (holes not counted) get none either. Parts cut by the
// image's edge are outlined along it. The mask is released, as tracing releases it (a stack
// keeps no second plane per page); made again, it keeps the holes out of the measurements. The
// entry must have a mask.
void outlineMaskParts(ImageEntry& entry, int minimumPixels);

}  // namespace tarkel
