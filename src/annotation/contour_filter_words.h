// The words of the contour tab that thin out the chain or the points of its contours.
#pragma once

#include "script/interp.h"

namespace tarkel {

void remdupWord(InterpState& st);  // _remdup ( entry n -- entry )
void rangeWord(InterpState& st);   // _range ( entry min max -- entry )
void coarseWord(InterpState& st);  // _coarse ( entry n -- entry )

}  // namespace tarkel
