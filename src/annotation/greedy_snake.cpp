#include "annotation/greedy_snake.h"

#include <algorithm>
#include <cmath>

namespace tarkel {

namespace {
// Scales the values to 0..1, or to -1..0 with `falling` (the largest value becomes -1); all-equal
// values give 0 so that the term cannot tip the choice. Single precision and the reciprocal
// keep ties exactly where the classic search had them.
void normalise(std::vector<float>& values, bool falling)
{
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const float low = *lo, range = *hi - *lo;
    const float scale = range == 0 ? 0.f : 1 / range;
    for (float& v : values)
        v = falling ? (low - v) * scale : (v - low) * scale;
}

float distance(cv::Point a, cv::Point b)
{
    const cv::Point d = a - b;
    return std::sqrt(static_cast<float>(d.dot(d)));
}

// The average distance between neighbours of the closed outline, summed in the classic order
// (the closing side last) so that the rounding is the same.
float averageSpacing(const std::vector<cv::Point>& points)
{
    float sum = 0;
    for (size_t i = 1; i < points.size(); ++i)
        sum += distance(points[i - 1], points[i]);
    sum += distance(points.front(), points.back());
    return sum * (1.f / static_cast<float>(points.size()));
}
}  // namespace

void greedySnake(const cv::Mat& grey, std::vector<cv::Point>& points, const SnakeWeights& weights, cv::Size window,
                 int iterations)
{
    CV_Assert(grey.type() == CV_8UC1);
    const size_t n = points.size();
    if (n < 3)
        return;
    const cv::Rect inside(0, 0, grey.cols, grey.rows);
    const int halfW = window.width / 2, halfH = window.height / 2;
    std::vector<cv::Point> candidates;
    std::vector<float> cont, curv, image;
    for (int pass = 0; pass < iterations; ++pass) {
        const float spacing = averageSpacing(points);
        bool moved = false;
        for (size_t i = 0; i < n; ++i) {
            const cv::Point here = points[i], prev = points[(i + n - 1) % n], next = points[(i + 1) % n];
            if (!inside.contains(here))
                continue;
            candidates.clear();
            cont.clear();
            curv.clear();
            image.clear();
            for (int y = std::max(0, here.y - halfH); y <= std::min(grey.rows - 1, here.y + halfH); ++y)
                for (int x = std::max(0, here.x - halfW); x <= std::min(grey.cols - 1, here.x + halfW); ++x) {
                    const cv::Point c(x, y);
                    candidates.push_back(c);
                    cont.push_back(std::fabs(spacing - distance(prev, c)));
                    const cv::Point bend = prev - 2 * c + next;
                    curv.push_back(static_cast<float>(bend.dot(bend)));
                    image.push_back(grey.at<uchar>(y, x));
                }
            normalise(cont, false);
            normalise(curv, false);
            normalise(image, true);
            size_t best = 0;
            float bestEnergy = 0;
            for (size_t k = 0; k < candidates.size(); ++k) {
                const float e = weights.alpha * cont[k] + weights.beta * curv[k] + weights.gamma * image[k];
                if (k == 0 || e < bestEnergy) {
                    bestEnergy = e;
                    best = k;
                }
            }
            if (candidates[best] != here) {
                points[i] = candidates[best];
                moved = true;
            }
        }
        if (!moved)
            return;
    }
}

}  // namespace tarkel
