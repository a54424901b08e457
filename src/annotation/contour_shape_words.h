// The contour words that reshape outlines: snake smoothing and blob division.
#pragma once

#include <vector>

#include "document/image_words.h"

namespace tarkel {

// _smooth _divblob
std::vector<ImageWordRow> contourShapeWordRows();

}  // namespace tarkel
