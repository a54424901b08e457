// Filters that take the objects a lab does not want out of every open image before measuring:
// too small or too large, not round enough, cut by the image's edge. Like the other operations
// that are not command lines, they are not recorded in the Batch.
#pragma once

#include <cstddef>
#include <string>

namespace tarkel {

struct AppState;

// Inclusive bounds.
struct KeepRange {
    double low = 0;
    double high = 0;
};

// "MIN-MAX", two numbers with MIN <= MAX ("30-100000", "0.5-1", "100-inf"). False for any
// other text.
bool parseKeepRange(const std::string& text, KeepRange& range);

enum class ObjectFilter {
    Area,         // keeps the contours whose object has a pixel count in the range
    Circularity,  // keeps those whose object's circularity lies in the range
    Edges,        // drops those whose object has a pixel on the image's edge (the range is not used)
};

// The objects are those of the results table (object_measures.h): a contour's pixels that
// belong to the mask's objects when the image has a mask.

// Takes the contours the filter does not keep out of every open image's chain; the later ones
// are renumbered. Returns how many were taken out.
size_t filterObjects(AppState& app, ObjectFilter filter, const KeepRange& range = {});

}  // namespace tarkel
