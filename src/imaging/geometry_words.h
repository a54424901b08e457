// The geometric correction and tracing words of the bitmap tab.
#pragma once

#include <vector>

#include "document/image_words.h"

namespace tarkel {

// _linear _radial _trace _outline
std::vector<ImageWordRow> geometryWordRows();

}  // namespace tarkel
