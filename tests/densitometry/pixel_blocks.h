// Contours whose fills are known without drawing them.
#pragma once

#include "annotation/annotation.h"

namespace tarkel::test {

// The contour through the corners of the w x h pixel block at (x, y): its fill covers w * h
// pixels and its open length is 2 (w - 1) + (h - 1).
inline Contour block(int x, int y, int w, int h)
{
    return Contour{{{x, y}, {x + w - 1, y}, {x + w - 1, y + h - 1}, {x, y + h - 1}}, 0};
}

}  // namespace tarkel::test
