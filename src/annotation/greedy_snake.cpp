#include "annotation/greedy_snake.h"

#include <algorithm>
#include <cmath>

namespace tarkel {

namespace {
// Scales the values to 0..1; all-equal values give 0 so that energy cannot tip the choice.
void normalise(std::vector<float>& values)
{
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const float low = *lo, range = *hi - *lo;
    for (float& v : values)
        v = range > 0 ? (v - low) / range : 0.f;
}

double averageSpacing(const std::vector<cv::Point>& points)
{
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i)
        sum += cv::norm(points[i] - points[(i + points.size() - 1) % points.size()]);
    return sum / static_cast<double>(points.size());
}
}  // namespace

void greedySnake(const cv::Mat& grey, std::vector<cv::Point>& points, const SnakeWeights& weights,
                 cv::Size window, int iterations)
{
    CV_Assert(grey.type() == CV_8UC1);
    const size_t n = points.size();
    if (n < 3)
        return;
    const int halfW = window.width / 2, halfH = window.height / 2;
    std::vector<cv::Point> candidates;
    std::vector<float> cont, curv, image;
    for (int pass = 0; pass < iterations; ++pass) {
        const double spacing = averageSpacing(points);
        bool moved = false;
        for (size_t i = 0; i < n; ++i) {
            const cv::Point here = points[i], prev = points[(i + n - 1) % n], next = points[(i + 1) % n];
            candidates.clear();
            cont.clear();
            curv.clear();
            image.clear();
            size_t stay = 0;
            for (int y = std::max(0, here.y - halfH); y <= std::min(grey.rows - 1, here.y + halfH); ++y)
                for (int x = std::max(0, here.x - halfW); x <= std::min(grey.cols - 1, here.x + halfW); ++x) {
                    const cv::Point c(x, y);
                    if (c == here)
                        stay = candidates.size();
                    candidates.push_back(c);
                    cont.push_back(static_cast<float>(std::fabs(spacing - cv::norm(c - prev))));
                    const cv::Point bend = prev - 2 * c + next;
                    curv.push_back(static_cast<float>(bend.dot(bend)));
                    image.push_back(grey.at<uchar>(y, x));
                }
            // A point outside the image has no candidates (or none that is itself): it stays.
            if (candidates.empty() || candidates[stay] != here)
                continue;
            normalise(cont);
            normalise(curv);
            normalise(image);
            size_t best = stay;
            float bestEnergy = weights.alpha * cont[stay] + weights.beta * curv[stay] + weights.gamma * image[stay];
            for (size_t k = 0; k < candidates.size(); ++k) {
                const float e = weights.alpha * cont[k] + weights.beta * curv[k] + weights.gamma * image[k];
                if (e < bestEnergy) {
                    bestEnergy = e;
                    best = k;
                }
            }
            if (best != stay) {
                points[i] = candidates[best];
                moved = true;
            }
        }
        if (!moved)
            return;
    }
}

}  // namespace tarkel
