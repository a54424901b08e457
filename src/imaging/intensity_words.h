// The words that change grey values or colours pixel by pixel, and the one that makes the mask.
// Each takes its integer or real arguments above the imageCell.
#pragma once

#include <vector>

#include "document/image_words.h"

namespace tarkel {

// _togray _bright _contrs _poster _hat _mask cvConvertScaleAbs
std::vector<ImageWordRow> intensityWordRows();

}  // namespace tarkel
