// Contours the annotation tests build their cases from.
#pragma once

#include <opencv2/core.hpp>

#include "annotation/annotation.h"

namespace tarkel::test {

// The four corner pixels of a rectangle, clockwise from its top-left pixel.
inline Contour rectangleContour(cv::Rect r, int colour = 0)
{
    return Contour{{r.tl(), {r.x + r.width - 1, r.y}, r.br() - cv::Point(1, 1), {r.x, r.y + r.height - 1}}, colour};
}

}  // namespace tarkel::test
