// The contour words that reshape outlines: snake smoothing and blob division.
#pragma once

#include "script/interp.h"

namespace tarkel {

void smoothContoursWord(InterpState& st);  // _smooth ( entry n -- entry )
void divideBlobsWord(InterpState& st);     // _divblob ( entry t dmin dmax smin smax -- entry )

}  // namespace tarkel
