// The raster edits the bitmap tab makes directly, outside the interpreter: they are neither
// echoed nor recorded, so Undo and replayed scripts do not repeat them.
#pragma once

#include <opencv2/core.hpp>

namespace tarkel {

struct ImageEntry;

// Resizes the raster to width x height with area interpolation, keeping its channel count; a
// mask is resized with it (nearest neighbour, so it stays two-valued). A zero, negative or
// oversized target, or an entry without a raster, changes nothing and gives false.
bool resizeRaster(ImageEntry& entry, int width, int height);

// The crop rectangle spanned by the first and third corner of the crop gesture.
cv::Rect cropRectangle(cv::Point first, cv::Point third);

// Makes the raster a copy of `rect` of itself (the part inside the raster); the mask is cut
// alike. A rectangle with no pixel inside the raster changes nothing and gives false.
bool cropRaster(ImageEntry& entry, cv::Rect rect);

// Puts the raster back as it was loaded (the restore after Trace and the start of Undo). An
// entry without a kept copy is left alone and gives false: the caller reports it.
bool restoreLoadedCopy(ImageEntry& entry);

}  // namespace tarkel
