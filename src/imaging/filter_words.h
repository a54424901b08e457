// The neighbourhood filters: median, morphology, pyramid mean shift and flood fill, each word
// named after the OpenCV call it makes with fixed choices of its own.
#pragma once

#include <vector>

#include "document/image_words.h"

namespace tarkel {

// cvSmooth cvErode cvDilate cvMorphologyEx cvMShiftFiltering cvFloodFill
std::vector<ImageWordRow> filterWordRows();

}  // namespace tarkel
