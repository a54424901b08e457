/*
 * Turns grey windows into the integral images and normalisation factor that training reads,
 * compiles features and chains of cascade stages into integral-image offsets, and tests a window
 * against such a chain. BackgroundReader supplies the negative windows. nextImage picks the next
 * usable image in turn and shrinks it so it just holds the window plus the current pass's grid
 * origin. next walks a half-window grid over that image, enlarging it by sqrt(2) after each full
 * scan until it would pass its original size. The reader's image index, pass number, scale and
 * point carry over between calls, so successive calls continue one scan.
 */
#include "detection/training_windows.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace tarkel {

TrainingWindow trainingWindow(const cv::Mat& window)
{
    cv::Mat sum, sqsum, tilted;
    cv::integral(window, sum, sqsum, tilted, CV_32S, CV_64F);
    TrainingWindow w;
    w.sum.assign(sum.begin<int>(), sum.end<int>());
    w.tilted.assign(tilted.begin<int>(), tilted.end<int>());
    const int W = window.cols, H = window.rows;
    // The statistics cover only the inner rectangle, one pixel in from each edge: for a 24x24
    // window that is 22x22 = 484 pixels.
    const double area = static_cast<double>(W - 2) * (H - 2);
    // Sums the inner pixels from the integral corners (1,1), (1,W-1), (H-1,1) and (H-1,W-1); the
    // `type` argument only selects the element type to read.
    auto inner = [&](const cv::Mat& m, auto type) {
        using T = decltype(type);
        return static_cast<double>(m.at<T>(1, 1)) - m.at<T>(1, W - 1) - m.at<T>(H - 1, 1) + m.at<T>(H - 1, W - 1);
    };
    const double s = inner(sum, int()), q = inner(sqsum, double());
    // area*q - s*s is area squared times the variance, so its root is area times the standard
    // deviation; a zero or negative value leaves norm at 0, which featureValue reads as a flat
    // window.
    const double v = area * q - s * s;
    w.norm = v > 0 ? static_cast<float>(std::sqrt(v)) : 0.0f;
    return w;
}

FeatureProbe featureProbe(const HaarFeature& feature, cv::Size window)
{
    FeatureProbe p{};
    // The integral images have one more column than the window, so a row step is width + 1.
    const int step = window.width + 1;
    p.rectCount = feature.rectCount;
    p.tilted = feature.tilted;
    for (int k = 0; k < feature.rectCount; ++k) {
        const cv::Rect& b = feature.rects[k].box;
        // Upright corners go top-left, top-right, bottom-left, bottom-right, which rawValue
        // combines as TL - TR - BL + BR; a tilted box takes the four corners of a 45-degree
        // rectangle reaching width and height diagonally from (x, y).
        const std::array<cv::Point, 4> c =
            p.tilted ? std::array<cv::Point, 4>{{{b.x, b.y},
                                                 {b.x - b.height, b.y + b.height},
                                                 {b.x + b.width, b.y + b.width},
                                                 {b.x + b.width - b.height, b.y + b.width + b.height}}}
                     : std::array<cv::Point, 4>{
                           {{b.x, b.y}, {b.x + b.width, b.y}, {b.x, b.y + b.height}, {b.x + b.width, b.y + b.height}}};
        for (int i = 0; i < 4; ++i)
            p.offsets[k][i] = c[i].y * step + c[i].x;
        p.weights[k] = static_cast<int>(feature.rects[k].weight);
    }
    return p;
}

StageFilter stageFilter(const HaarCascade& cascade, int last)
{
    StageFilter filter;
    // The walk follows parent links from `last` and ends at the first negative index.
    for (int k = last; k >= 0; k = cascade.stages[k].parent) {
        StageFilter::Stage s{&cascade.stages[k], {}};
        for (const WeakTree& tree : cascade.stages[k].trees) {
            s.probes.emplace_back();
            for (const TreeNode& node : tree.nodes)
                s.probes.back().push_back(featureProbe(node.feature, cascade.window));
        }
        // Inserting at the front orders the path from the root down to `last`, the order
        // passesFilter tests in.
        filter.path.insert(filter.path.begin(), std::move(s));
    }
    return filter;
}

bool passesFilter(const StageFilter& filter, const TrainingWindow& w)
{
    for (const StageFilter::Stage& s : filter.path) {
        float total = 0;
        for (size_t t = 0; t < s.stage->trees.size(); ++t) {
            const WeakTree& tree = s.stage->trees[t];
            int link = 0;
            do {
                const TreeNode& n = tree.nodes[link];
                // Comparing the raw value with threshold times norm matches comparing featureValue
                // with threshold when norm > 0, without a division per node. A positive link names
                // the next node; zero or below ends the descent at leaf -link, so a child link can
                // never point at node 0.
                link = rawValue(s.probes[t][link], w) < n.threshold * w.norm ? n.left : n.right;
            } while (link > 0);
            total += tree.leaves[-link];
        }
        // A window fails at the first stage whose total lies more than 0.00001 below that stage's
        // threshold; later stages are not evaluated.
        if (total < s.stage->threshold - 0.00001f)
            return false;
    }
    return true;
}

BackgroundReader::BackgroundReader(const std::vector<cv::Mat>& images, cv::Size window) : images_(images), win_(window)
{
    for (const cv::Mat& m : images)
        if (m.type() == CV_8UC1 && m.cols >= window.width && m.rows >= window.height)
            ++usable_;
}

bool BackgroundReader::nextImage()
{
    const int count = static_cast<int>(images_.size());
    const int W = win_.width, H = win_.height;
    // At most one pass over the list per call, so a list with no usable image returns false
    // instead of looping forever.
    for (int tries = 0; tries < count; ++tries) {
        const int r = round_;
        const cv::Mat& src = images_[last_];
        // Wrapping to the first image starts a new pass with round_ one higher, cycling through
        // all W*H grid origins.
        if (++last_ == count) {
            round_ = (round_ + 1) % (W * H);
            last_ = 0;
        }
        if (src.type() != CV_8UC1 || src.cols < W || src.rows < H)
            continue;
        // The pass number picks the grid origin as (r % W, r / W), clamped so the window still
        // fits: with a 24x24 window, round 25 gives (1, 1).
        off_ = {std::min(r % W, src.cols - W), std::min(r / W, src.rows - H)};
        if (off_.x < 0 || off_.y < 0)
            continue;
        src_ = src;
        // The larger ratio makes origin plus window just fit: a 240x480 image with a 24x24 window
        // and origin (1, 1) gets scale 25/240, about 0.104, and is resized to 25x50.
        scale_ = std::max(static_cast<float>(W + off_.x) / src.cols, static_cast<float>(H + off_.y) / src.rows);
        cv::resize(src_, img_, {static_cast<int>(scale_ * src.cols + 0.5f), static_cast<int>(scale_ * src.rows + 0.5f)},
                   0, 0, cv::INTER_LINEAR);
        pt_ = off_;
        return true;
    }
    return false;
}

bool BackgroundReader::next(cv::Mat& window)
{
    const int W = win_.width, H = win_.height;
    for (;;) {
        if (!open_ && !(open_ = nextImage()))
            return false;
        // The window at the current point is copied before the point advances, so the next call
        // starts from the following position.
        const bool fits = pt_.x + W <= img_.cols && pt_.y + H <= img_.rows;
        if (fits)
            img_(cv::Rect(pt_, win_)).copyTo(window);
        if (static_cast<int>(pt_.x + 1.5 * W) < img_.cols) {
            pt_.x += static_cast<int>(0.5 * W);
        } else {
            pt_.x = off_.x;
            if (static_cast<int>(pt_.y + 1.5 * H) < img_.rows) {
                pt_.y += static_cast<int>(0.5 * H);
            } else {
                pt_.y = off_.y;
                scale_ *= std::sqrt(2.0f);
                // Each larger scale resizes the original image again; once the scale passes 1 the
                // image is finished and counted, and the next call opens another.
                if (scale_ <= 1) {
                    cv::resize(src_, img_, {static_cast<int>(scale_ * src_.cols), static_cast<int>(scale_ * src_.rows)},
                               0, 0, cv::INTER_LINEAR);
                } else {
                    open_ = false;
                    ++finished_;
                }
            }
        }
        if (fits)
            return true;
    }
}

}  // namespace tarkel
