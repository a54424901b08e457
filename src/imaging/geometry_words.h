// The geometric correction and tracing words of the bitmap tab.
#pragma once

#include "script/interp.h"

namespace tarkel {

void linearWord(InterpState& st);  // _linear ( entry angle v -- entry )
void radialWord(InterpState& st);  // _radial ( entry v -- entry )
void traceWord(InterpState& st);   // _trace ( entry t all -- entry )

}  // namespace tarkel
