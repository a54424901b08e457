// Tracing the mask: the outlines of its objects become the entry's contour chain.
#pragma once

namespace tarkel {

struct ImageEntry;

// Replaces the entry's contours by the outlines found in the edges of its mask (Canny with the
// thresholds 1 and `upperThreshold`, dilated once) and releases the mask. With `all` false only
// the outermost outlines are kept. The entry must have a mask; if OpenCV throws, the entry is
// left as it was.
void traceMask(ImageEntry& entry, int upperThreshold, bool all);

}  // namespace tarkel
