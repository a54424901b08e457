// Reading the entities of an ASCII DXF drawing as a new contour chain in pixel coordinates.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "annotation/annotation.h"

namespace tarkel {

class UserInterface;

// The contours (colour 0) that the drawing's lines, polylines, arcs, circles, ellipses, solids,
// traces, 3D faces and block inserts make, in drawing order; drawing units map one to one onto
// the pixels of the frame given by the header's extents, clamped into it. Nothing when the file
// cannot be read, is damaged (no "EOF", an end inside a section or entity, a drawing too large
// to hold) or makes no contour; a header without usable extents is also warned about through `ui`.
std::optional<std::vector<Contour>> readDxf(const std::string& path, UserInterface& ui);

// The same for the drawing's text.
std::optional<std::vector<Contour>> parseDxf(std::string_view text, UserInterface& ui);

}  // namespace tarkel
