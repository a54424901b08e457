/*
 * Finds objects with a Haar cascade without resizing the image. haarIntegrals builds the integral
 * images once, and for each window size scaleCascade turns every rectangle into offsets into those
 * integrals, with weights already divided by the window's inner area. evaluateWindow normalises
 * one window by its standard deviation and runs the stages as a chain or as a tree. scanWindows
 * sweeps every scale and position, rows in parallel, and groupWindows merges the accepted windows.
 * A ScaledCascade is only valid with the integrals it was built from, because its offsets use
 * their row step.
 */
#include "detection/haar_detector.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tarkel {

namespace {

// Rounding as the detector has always done it: halves to even.
int roundHalfEven(double v) { return static_cast<int>(std::lrint(v)); }

// Sums are taken modulo 2^32, so an integral that wrapped still gives exact rectangle sums.
inline int cornerSum(const int* p, const int* o)
{
    // For an upright rectangle the corners come as top-left, top-right, bottom-left, bottom-right,
    // so p0 - p1 - p2 + p3 is its sum. Unsigned arithmetic wraps instead of overflowing, and the
    // result is exact whenever the true sum fits in an int.
    return static_cast<int>(static_cast<unsigned>(p[o[0]]) - static_cast<unsigned>(p[o[1]]) -
                            static_cast<unsigned>(p[o[2]]) + static_cast<unsigned>(p[o[3]]));
}

// The bounding box of every integral point a window reads, relative to its top-left. It starts
// inverted so that the first add sets all four edges.
struct Reach {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    void add(int x, int y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// Each corner becomes an element offset from the window's top-left in an integral image with
// `step` elements per row, and widens the reach.
void setCorners(int* offsets, const cv::Point (&corners)[4], int step, Reach& reach)
{
    for (int i = 0; i < 4; ++i) {
        offsets[i] = corners[i].y * step + corners[i].x;
        reach.add(corners[i].x, corners[i].y);
    }
}

// Rounds each rectangle's corner and size at `factor` and turns them into offsets. inverseArea is
// folded into the weights, so a node's value comes out already divided by the inner window area.
ScaledNode scaleNode(const TreeNode& node, double factor, double inverseArea, int step, Reach& reach)
{
    ScaledNode n{};
    n.rectCount = node.feature.rectCount;
    n.tilted = node.feature.tilted;
    n.threshold = node.threshold;
    n.left = node.left;
    n.right = node.right;
    // Tilted rectangles take the same weights as upright ones: the training engine compares
    // their plain weighted sums with the thresholds it writes.
    const double correction = inverseArea;
    // Example: a unit-size haar_x3 at factor 1.25 grows its whole rectangle from 3 to 4 wide while
    // the middle stays 1 wide. Rectangle 0 then gets weight -0.75 times inverseArea instead of -1,
    // and 4 x (-0.75) + 1 x 3 is zero again. A whole rectangle rounded to no area gets weight 0.
    double area0 = 0, sum0 = 0;
    for (int k = 0; k < n.rectCount; ++k) {
        const cv::Rect& b = node.feature.rects[k].box;
        const int x = roundHalfEven(b.x * factor), y = roundHalfEven(b.y * factor);
        const int w = roundHalfEven(b.width * factor), h = roundHalfEven(b.height * factor);
        // The tilted corners are the top vertex, the vertex h steps down-left, the vertex w steps
        // down-right and the bottom vertex, in the order cornerSum combines them.
        if (n.tilted)
            setCorners(n.offsets[k], {{x, y}, {x - h, y + h}, {x + w, y + w}, {x + w - h, y + w + h}}, step, reach);
        else
            setCorners(n.offsets[k], {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}}, step, reach);
        n.weights[k] = static_cast<float>(node.feature.rects[k].weight * correction);
        if (k == 0)
            area0 = static_cast<double>(w) * h;
        else
            sum0 += n.weights[k] * static_cast<double>(w) * h;
    }
    // Rounding changed the areas: the first (whole) rectangle's weight makes the feature zero
    // on a flat window again.
    n.weights[0] = area0 > 0 ? static_cast<float>(-sum0 / area0) : 0.0f;
    return n;
}

// Walks one tree from node 0 as treeOutput does. Comparing with threshold x norm picks the same
// side as dividing the value by a positive norm, without a division per node. Leaf links are 0 or
// negative, so firstLeaf - idx finds the leaf in the flat array.
inline float treeValue(const ScaledCascade& s, const ScaledTree& tree, const int* sum, const int* tilted, double norm)
{
    const ScaledNode* nodes = s.nodes.data() + tree.firstNode;
    int idx = 0;
    do {
        const ScaledNode& n = nodes[idx];
        const int* p = n.tilted ? tilted : sum;
        double value = cornerSum(p, n.offsets[0]) * static_cast<double>(n.weights[0]) +
                       cornerSum(p, n.offsets[1]) * static_cast<double>(n.weights[1]);
        if (n.rectCount > 2)
            value += cornerSum(p, n.offsets[2]) * static_cast<double>(n.weights[2]);
        idx = value < n.threshold * norm ? n.left : n.right;
    } while (idx > 0);
    return s.leaves[tree.firstLeaf - idx];
}

// Adds the leaf each tree reaches; the stage accepts when that total reaches its threshold.
inline bool stagePasses(const ScaledCascade& s, const ScaledStage& stage, const int* sum, const int* tilted,
                        double norm)
{
    double total = 0;
    if (stage.stumps) {
        // The common case, without a branch on the side taken.
        const ScaledNode* n = s.nodes.data() + stage.firstNode;
        // In a stump stage each tree is one node, and those nodes lie one after another from
        // firstNode.
        for (int t = 0; t < stage.treeCount; ++t, ++n) {
            const int* p = n->tilted ? tilted : sum;
            double value = cornerSum(p, n->offsets[0]) * static_cast<double>(n->weights[0]) +
                           cornerSum(p, n->offsets[1]) * static_cast<double>(n->weights[1]);
            if (n->rectCount > 2)
                value += cornerSum(p, n->offsets[2]) * static_cast<double>(n->weights[2]);
            // A false comparison means the right side (index 1) and a true one the left (index 0),
            // matching the order of sideLeaf.
            total += n->sideLeaf[!(value < n->threshold * norm)];
        }
        return total >= stage.threshold;
    }
    for (int t = 0; t < stage.treeCount; ++t)
        total += treeValue(s, s.trees[stage.firstTree + t], sum, tilted, norm);
    return total >= stage.threshold;
}

}  // namespace

// Sums are CV_32S and squared sums CV_64F; the tilted integral is computed only on request and
// otherwise stays empty.
HaarIntegrals haarIntegrals(const cv::Mat& grey, bool withTilted)
{
    HaarIntegrals in;
    if (withTilted)
        cv::integral(grey, in.sum, in.sqsum, in.tilted, CV_32S, CV_64F);
    else
        cv::integral(grey, in.sum, in.sqsum, CV_32S, CV_64F);
    return in;
}

bool usesTiltedFeatures(const HaarCascade& cascade)
{
    for (const CascadeStage& s : cascade.stages)
        for (const WeakTree& t : s.trees)
            for (const TreeNode& n : t.nodes)
                if (n.feature.tilted)
                    return true;
    return false;
}

// Flattens the cascade into one array each of nodes, leaves, trees and stages, with each tree and
// stage recording where its part begins, so a window walks plain index ranges.
ScaledCascade scaleCascade(const HaarCascade& cascade, const HaarIntegrals& integrals, double factor)
{
    ScaledCascade s;
    const int step = static_cast<int>(integrals.sum.step1());
    s.sumStep = step;
    s.tree = isTreeCascade(cascade);
    s.windowSize = {roundHalfEven(cascade.window.width * factor), roundHalfEven(cascade.window.height * factor)};
    // The window less one original pixel on each side. A 20x20 window at factor 1.1 gives (1, 1,
    // 20, 20) inside a 22x22 window; this rectangle feeds the variance and inverseArea.
    const cv::Rect inner(roundHalfEven(factor), roundHalfEven(factor),
                         roundHalfEven((cascade.window.width - 2) * factor),
                         roundHalfEven((cascade.window.height - 2) * factor));
    Reach reach;
    setCorners(s.varianceOffsets,
               {inner.tl(), {inner.x + inner.width, inner.y}, {inner.x, inner.y + inner.height}, inner.br()}, step,
               reach);
    // At least 1, so an inner rectangle that rounds to no area still gives a finite factor.
    s.inverseArea = 1.0 / std::max(1.0, static_cast<double>(inner.width) * inner.height);
    for (const CascadeStage& stage : cascade.stages) {
        ScaledStage st;
        st.firstTree = static_cast<int>(s.trees.size());
        st.firstNode = static_cast<int>(s.nodes.size());
        st.stumps = true;
        st.treeCount = static_cast<int>(stage.trees.size());
        st.threshold = stage.threshold;
        st.parent = stage.parent;
        st.next = stage.next;
        for (const WeakTree& tree : stage.trees) {
            s.trees.push_back({static_cast<int>(s.nodes.size()), static_cast<int>(s.leaves.size())});
            s.leaves.insert(s.leaves.end(), tree.leaves.begin(), tree.leaves.end());
            for (const TreeNode& node : tree.nodes)
                s.nodes.push_back(scaleNode(node, factor, s.inverseArea, step, reach));
            // A stage stays a stump stage only while every tree has one node. Such a node's two
            // leaf values are copied into sideLeaf, using -link as the leaf index.
            st.stumps = st.stumps && tree.nodes.size() == 1;
            if (tree.nodes.size() == 1) {
                s.nodes.back().sideLeaf[0] = tree.leaves[-tree.nodes[0].left];
                s.nodes.back().sideLeaf[1] = tree.leaves[-tree.nodes[0].right];
            }
        }
        s.stages.push_back(st);
    }
    // Walking backwards leaves each parent's child at the lowest-numbered stage that names it,
    // which is its first child.
    for (int k = static_cast<int>(s.stages.size()) - 1; k >= 0; --k)
        if (s.stages[k].parent >= 0)
            s.stages[s.stages[k].parent].child = k;
    // Width and height are the spans from the smallest to the largest offset read, so the bounds
    // test in evaluateWindow covers the last point read.
    s.reach = cv::Rect(reach.x0, reach.y0, reach.x1 - reach.x0, reach.y1 - reach.y0);
    return s;
}

int evaluateWindow(const ScaledCascade& s, const HaarIntegrals& integrals, cv::Point at)
{
    // Every point read must be a valid index of the integral image, which has one more row and
    // column than the image.
    if (at.x + s.reach.x < 0 || at.y + s.reach.y < 0 || at.x + s.reach.x + s.reach.width >= integrals.sum.cols ||
        at.y + s.reach.y + s.reach.height >= integrals.sum.rows)
        return 0;
    // The offset counts elements, and the three integrals share one size, so the same base and
    // offsets serve the int sums and the double squared sums.
    const int base = at.y * s.sumStep + at.x;
    const int* sum = integrals.sum.ptr<int>() + base;
    const int* tilted = integrals.tilted.empty() ? sum : integrals.tilted.ptr<int>() + base;
    const double* sq = integrals.sqsum.ptr<double>() + base;
    const int* v = s.varianceOffsets;
    const double mean = cornerSum(sum, v) * s.inverseArea;
    // The variance over the inner rectangle is E[x²] minus the squared mean. Rounding can make it
    // slightly negative, and the norm is then 1.
    double norm = (sq[v[0]] - sq[v[1]] - sq[v[2]] + sq[v[3]]) * s.inverseArea - mean * mean;
    norm = norm >= 0 ? std::sqrt(norm) : 1.0;

    const int count = static_cast<int>(s.stages.size());
    // A chain returns -k for the stage that rejects, so a rejection at stage 0 gives 0.
    if (!s.tree) {
        for (int k = 0; k < count; ++k)
            if (!stagePasses(s, s.stages[k], sum, tilted, norm))
                return -k;
        return 1;
    }
    // A passed stage leads to its first child; a failed one to its next sibling, or to the
    // parent's next sibling when it has none. Each stage is met at most once.
    int k = 0;
    // The bound of count + 1 visits ends the walk even if the links were to lead back to a stage
    // already met.
    for (int visits = 0; visits <= count; ++visits) {
        const ScaledStage& stage = s.stages[k];
        if (stagePasses(s, stage, sum, tilted, norm)) {
            if (stage.child < 0)
                return 1;
            k = stage.child;
            continue;
        }
        // A failed stage with no next sibling climbs to its parent and tries the parent's sibling.
        // Climbing past the root gives -1 and rejects the window, so in a tree any rejection
        // returns 0.
        while (k >= 0 && s.stages[k].next < 0)
            k = s.stages[k].parent;
        if (k < 0)
            return 0;
        k = s.stages[k].next;
    }
    return 0;
}

std::vector<cv::Rect> scanWindows(const cv::Mat& image, const HaarCascade& cascade, const DetectSettings& settings,
                                  const std::function<bool()>& stop)
{
    std::vector<cv::Rect> found;
    // !(scale > 1) also rejects a NaN scale; without a growing scale the loop below would never
    // end.
    if (!(settings.scale > 1) || image.empty() || !cascadeFault(cascade).empty())
        return found;
    cv::Mat grey = image;
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    const HaarIntegrals integrals = haarIntegrals(grey, usesTiltedFeatures(cascade));
    const cv::Size w = cascade.window;
    int scales = 0;
    // Counts the scales whose window stays more than 10 pixels inside the image. For a 20x20
    // window in a 100x100 image with scale 1.1, f must stay below 4.5; 1.1^15 ≈ 4.18 passes and
    // 1.1^16 ≈ 4.60 does not, giving 16 scales.
    for (double f = 1; f * w.width < grey.cols - 10 && f * w.height < grey.rows - 10; f *= settings.scale)
        ++scales;
    double factor = 1;
    for (; scales-- > 0; factor *= settings.scale) {
        if (stop && stop())
            break;
        // Positions are at least 2 pixels apart, and further apart at larger scales. With factor
        // 3.2, x takes the rounded values of 0, 3.2, 6.4 and so on.
        const double step = std::max(2.0, factor);
        const cv::Size window(roundHalfEven(w.width * factor), roundHalfEven(w.height * factor));
        if (window.width < settings.minSize.width || window.height < settings.minSize.height)
            continue;
        const ScaledCascade scaled = scaleCascade(cascade, integrals, factor);
        // A 100-pixel image with a 20-pixel window and step 2 gives 40 positions, x = 0 to 78. A
        // rounded last position whose reads leave the image is rejected by evaluateWindow.
        const int endX = roundHalfEven((grey.cols - window.width) / step);
        const int endY = roundHalfEven((grey.rows - window.height) / step);
        if (endY <= 0)
            continue;
        // Each row gets its own vector, so parallel bodies never share one, and joining them in
        // row order keeps the output independent of the thread schedule.
        std::vector<std::vector<cv::Rect>> rows(endY);
        cv::parallel_for_(cv::Range(0, endY), [&](const cv::Range& range) {
            for (int iy = range.start; iy < range.end; ++iy) {
                const int y = roundHalfEven(iy * step);
                // A window the first stage rejects lets the scan skip the next one.
                for (int ix = 0, ixStep = 1; ix < endX; ix += ixStep) {
                    const int x = roundHalfEven(ix * step);
                    const int result = evaluateWindow(scaled, integrals, {x, y});
                    if (result > 0)
                        rows[iy].emplace_back(x, y, window.width, window.height);
                    // In a tree cascade every rejection returns 0, so any rejected window skips
                    // its neighbour, not only one the first stage rejects.
                    ixStep = result != 0 ? 1 : 2;
                }
            }
        });
        for (const std::vector<cv::Rect>& row : rows)
            found.insert(found.end(), row.begin(), row.end());
    }
    return found;
}

namespace {

// Windows of about the same place and size: the old rule, not symmetric in its arguments.
// `distance` and `wider` are r1's fifth and 1.2 times its width, rounded.
bool similarWindows(const cv::Rect& r1, int distance, int wider, const cv::Rect& r2, int r2Wider)
{
    return r2.x <= r1.x + distance && r2.x >= r1.x - distance && r2.y <= r1.y + distance && r2.y >= r1.y - distance &&
           r2.width <= wider && r2Wider >= r1.width;
}

// Path halving: each step links i to its grandparent before moving on.
int findRoot(std::vector<int>& parent, int i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

struct Group {
    cv::Rect rect;
    int neighbors = 0;
};

}  // namespace

// Joins windows into union-find sets whenever either one counts as similar to the other. Each set
// becomes its average rectangle, and sets smaller than minNeighbors are dropped.
std::vector<cv::Rect> groupWindows(const std::vector<cv::Rect>& windows, int minNeighbors)
{
    const int n = static_cast<int>(windows.size());
    std::vector<int> parent(n);
    for (int i = 0; i < n; ++i)
        parent[i] = i;
    // Two windows can only be alike when their left edges lie within the largest fifth of a
    // width: pairs are looked for in order of x, so many windows do not cost every pair.
    std::vector<int> distance(n), wider(n), byX(n);
    int reach = 0;
    for (int i = 0; i < n; ++i) {
        distance[i] = roundHalfEven(windows[i].width * 0.2);
        wider[i] = roundHalfEven(windows[i].width * 1.2);
        reach = std::max(reach, distance[i]);
        byX[i] = i;
    }
    std::stable_sort(byX.begin(), byX.end(), [&](int a, int b) { return windows[a].x < windows[b].x; });
    for (int a = 0; a < n; ++a) {
        const int i = byX[a];
        // A similar pair needs its x gap within one of the two distances, and neither exceeds
        // reach. With the windows sorted by x, the scan stops at the first window past reach.
        for (int b = a + 1; b < n && windows[byX[b]].x <= windows[i].x + reach; ++b) {
            const int j = byX[b];
            if (similarWindows(windows[i], distance[i], wider[i], windows[j], wider[j]) ||
                similarWindows(windows[j], distance[j], wider[j], windows[i], wider[i]))
                parent[findRoot(parent, j)] = findRoot(parent, i);
        }
    }
    // Groups are numbered in the order their first window appears.
    std::vector<int> label(n, -1);
    std::vector<Group> sums;
    for (int i = 0; i < n; ++i) {
        int root = findRoot(parent, i);
        if (label[root] < 0) {
            label[root] = static_cast<int>(sums.size());
            sums.emplace_back();
        }
        Group& g = sums[label[root]];
        g.neighbors++;
        g.rect.x += windows[i].x;
        g.rect.y += windows[i].y;
        g.rect.width += windows[i].width;
        g.rect.height += windows[i].height;
    }
    std::vector<Group> kept;
    for (const Group& g : sums) {
        const int k = g.neighbors;
        if (k >= minNeighbors)
            kept.push_back({{(g.rect.x * 2 + k) / (2 * k), (g.rect.y * 2 + k) / (2 * k),
                             (g.rect.width * 2 + k) / (2 * k), (g.rect.height * 2 + k) / (2 * k)},
                            k});
    }
    // A weak group inside a stronger one (with a fifth of the larger side to spare) is dropped.
    std::vector<cv::Rect> objects;
    for (size_t i = 0; i < kept.size(); ++i) {
        const Group& r1 = kept[i];
        bool inside = false;
        for (size_t j = 0; j < kept.size() && !inside; ++j) {
            const Group& r2 = kept[j];
            const int distance = roundHalfEven(r2.rect.width * 0.2);
            // Example: a group of 5 windows inside a group of 4 stays, while a group of 4 inside a
            // group of 5 goes, since 5 > max(3, 4). A group of fewer than 3 windows goes whenever
            // it lies inside any other kept group.
            inside = i != j && r1.rect.x >= r2.rect.x - distance && r1.rect.y >= r2.rect.y - distance &&
                     r1.rect.x + r1.rect.width <= r2.rect.x + r2.rect.width + distance &&
                     r1.rect.y + r1.rect.height <= r2.rect.y + r2.rect.height + distance &&
                     (r2.neighbors > std::max(3, r1.neighbors) || r1.neighbors < 3);
        }
        if (!inside)
            objects.push_back(r1.rect);
    }
    return objects;
}

std::vector<cv::Rect> detectObjects(const cv::Mat& image, const HaarCascade& cascade, const DetectSettings& settings,
                                    const std::function<bool()>& stop)
{
    std::vector<cv::Rect> windows = scanWindows(image, cascade, settings, stop);
    return settings.minNeighbors == 0 ? windows : groupWindows(windows, settings.minNeighbors);
}

}  // namespace tarkel
