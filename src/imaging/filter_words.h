// The neighbourhood filters: median, morphology, pyramid mean shift and flood fill, each word
// named after the OpenCV call it makes with fixed choices of its own.
#pragma once

#include "script/interp.h"

namespace tarkel {

void smoothWord(InterpState& st);            // cvSmooth ( entry n -- entry )
void erodeWord(InterpState& st);             // cvErode ( entry n -- entry )
void dilateWord(InterpState& st);            // cvDilate ( entry n -- entry )
void morphologyWord(InterpState& st);        // cvMorphologyEx ( entry op n -- entry )
void meanShiftWord(InterpState& st);         // cvMShiftFiltering ( entry r -- entry )
void floodFillWord(InterpState& st);         // cvFloodFill ( entry x y t -- entry )

}  // namespace tarkel
