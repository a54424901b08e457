// The command lines of the contour tab's word buttons, from the values of the tab's controls.
#pragma once

#include <string>

namespace tarkel {

// The contour operations the tab runs as words.
enum class ContourOp {
    RemoveDuplicates,  // "%d _remdup"
    SizeRange,         // "%d %d _range"
    Coarse,            // "%d _coarse"
    Smooth,            // "%d _smooth"
    DivideBlobs,       // "%d %d %d %d %d _divblob"
};

struct ContourTabValues {
    int strength = 1;  // the tracker, 1 to 100
    int sizeMin = 0;   // "Size min-max" edits
    int sizeMax = 0;
    int defectMin = 0;  // "Blob" edits
    int defectMax = 0;
};

std::string contourCommand(ContourOp op, const ContourTabValues& values);

}  // namespace tarkel
