// The greedy active contour: each point in turn moves to the place in a small window around it
// where a weighted sum of continuity, curvature and image energy is least.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace tarkel {

struct SnakeWeights {
    float alpha = 0;  // continuity: keeps the spacing near the average
    float beta = 0;   // curvature: straightens the outline
    float gamma = 0;  // image: the grey value itself, so points seek bright pixels
};

// Moves the points of the closed outline over the 8-bit single-channel `grey` for at most
// `iterations` passes, each point within `window` (odd sides, clipped at the image's edges) of
// where it stands. Each energy is scaled to 0..1 over the window; of equal energies the first in
// scan order (rows from the top, each from the left) wins, as in the classic greedy search whose
// results saved scripts reproduce. A point outside the image stays. Points move in place, so each
// sees its predecessor's new position. Stops early after a pass that moved nothing.
void greedySnake(const cv::Mat& grey, std::vector<cv::Point>& points, const SnakeWeights& weights, cv::Size window,
                 int iterations);

}  // namespace tarkel
