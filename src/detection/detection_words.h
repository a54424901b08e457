// The application words of object detection: training a cascade and running one over the
// current image.
#pragma once

#include <vector>

#include "document/image_words.h"

namespace tarkel {

std::vector<ImageWordRow> detectionWordRows();

// The colour of the contours detection makes.
constexpr int kDetectionColour = 200;

}  // namespace tarkel
