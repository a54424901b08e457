// The colour toggle of the contour tab: black or white outlines for every contour at once.
#pragma once

namespace tarkel {

struct AppState;

// When the current image has a raster and contours or labels, switches currentColour between
// 0 and 16777215 (any other value counts as not 0 and becomes 0) and gives the new value to
// every contour of the chain. Returns whether it switched.
bool toggleContourColour(AppState& app);

}  // namespace tarkel
