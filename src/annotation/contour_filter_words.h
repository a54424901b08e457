// The words of the contour tab that thin out the chain or the points of its contours.
#pragma once

#include <vector>

#include "document/image_words.h"

namespace tarkel {

// _remdup _range _coarse
std::vector<ImageWordRow> contourFilterWordRows();

}  // namespace tarkel
