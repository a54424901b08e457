// The command lines of the contour tab's word buttons, from the values of the tab's controls.
#pragma once

#include <cstdint>
#include <string>

namespace tarkel {

struct ContourTabValues {
    int strength = 1;           // the tracker, 1 to 100
    uint32_t sizeMin = 0;       // "Size min-max" edits
    uint32_t sizeMax = 0;
    uint32_t defectMin = 0;     // "Blob" edits
    uint32_t defectMax = 0;
};

// "%d _remdup" (1010), "%d %d _range" (1011), "%d _coarse" (1014), "%d _smooth" (1015),
// "%d %d %d %d %d _divblob" (1018); empty for any other button.
std::string contourButtonCommand(int buttonId, const ContourTabValues& values);

}  // namespace tarkel
