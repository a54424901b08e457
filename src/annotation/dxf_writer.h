// Writing a contour chain as an ASCII drawing exchange (DXF) file for CAD programs.
#pragma once

#include <string>
#include <vector>

#include "annotation/annotation.h"

namespace tarkel {

// Writes every contour as a polyline in drawing units equal to pixels, with the y axis turned
// upwards (y becomes Y - y for the largest y, Y, of the chain). Fails, leaving an existing file
// as it was, when the chain has no point or the file cannot be written.
bool writeDxf(const std::string& path, const std::vector<Contour>& chain);

}  // namespace tarkel
