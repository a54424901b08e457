/*
 * Builds the command line a contour-tab button runs: the tab's values as integer arguments in
 * stack order, then the word's name.
 */
#include "annotation/contour_commands.h"

#include <cstdio>

namespace tarkel {

std::string contourCommand(ContourOp op, const ContourTabValues& v)
{
    char line[128];
    switch (op) {
    // The tracker's 1 to 100 becomes 0 to 10 here by integer division, so strength 37 gives "3
    // _remdup".
    case ContourOp::RemoveDuplicates: std::snprintf(line, sizeof line, "%d _remdup", v.strength / 10); break;
    case ContourOp::SizeRange: std::snprintf(line, sizeof line, "%d %d _range", v.sizeMin, v.sizeMax); break;
    case ContourOp::Coarse: std::snprintf(line, sizeof line, "%d _coarse", v.strength / 10); break;
    case ContourOp::Smooth: std::snprintf(line, sizeof line, "%d _smooth", v.strength); break;
    case ContourOp::DivideBlobs:
        std::snprintf(line, sizeof line, "%d %d %d %d %d _divblob", v.strength, v.defectMin, v.defectMax, v.sizeMin,
                      v.sizeMax);
        break;
    }
    return line;
}

}  // namespace tarkel
