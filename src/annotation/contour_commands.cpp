#include "annotation/contour_commands.h"

#include <cstdio>

namespace tarkel {

std::string contourButtonCommand(int buttonId, const ContourTabValues& v)
{
    char line[128];
    switch (buttonId) {
    case 1010: std::snprintf(line, sizeof line, "%d _remdup", v.strength / 10); break;
    case 1011: std::snprintf(line, sizeof line, "%d %d _range", v.sizeMin, v.sizeMax); break;
    case 1014: std::snprintf(line, sizeof line, "%d _coarse", v.strength / 10); break;
    case 1015: std::snprintf(line, sizeof line, "%d _smooth", v.strength); break;
    case 1018:
        std::snprintf(line, sizeof line, "%d %d %d %d %d _divblob", v.strength, v.defectMin, v.defectMax,
                      v.sizeMin, v.sizeMax);
        break;
    default: return {};
    }
    return line;
}

}  // namespace tarkel
