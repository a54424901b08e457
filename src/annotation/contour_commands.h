// The command lines of the contour tab's word buttons, from the values of the tab's controls.
#pragma once

#include <string>

namespace tarkel {

struct ContourTabValues {
    int strength = 1;   // the tracker, 1 to 100
    int sizeMin = 0;    // "Size min-max" edits
    int sizeMax = 0;
    int defectMin = 0;  // "Blob" edits
    int defectMax = 0;
};

// "%d _remdup" (1010), "%d %d _range" (1011), "%d _coarse" (1014), "%d _smooth" (1015),
// "%d %d %d %d %d _divblob" (1018); empty for any other button.
std::string contourButtonCommand(int buttonId, const ContourTabValues& values);

}  // namespace tarkel
