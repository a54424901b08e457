/*
 * Enumerates every Haar feature that fits a window. Each kind is tried at every corner (x, y) and
 * unit size (dx, dy), in a fixed kind order inside those four loops, and added when it fits. Every
 * feature is a whole rectangle weighted -1 plus one or two inner parts weighted so that a flat
 * window sums to zero. mirroredFeature reflects a feature about the window's vertical middle.
 */
#include "detection/haar_features.h"

namespace tarkel {

namespace {

// Builds a two-rectangle feature; haar_x2_y2 adds its third rectangle afterwards.
HaarFeature feature(const char* kind, bool tilted, cv::Rect a, float wa, cv::Rect b, float wb)
{
    HaarFeature f;
    f.kind = kind;
    f.tilted = tilted;
    f.rectCount = 2;
    f.rects[0] = {a, wa};
    f.rects[1] = {b, wb};
    return f;
}

}  // namespace

std::vector<HaarFeature> haarFeatures(cv::Size window, FeatureSet set, bool symmetric)
{
    const int W = window.width, H = window.height;
    const bool core = set != FeatureSet::Basic, all = set == FeatureSet::All;
    std::vector<HaarFeature> out;
    // totalWidthFromX is 2x plus the feature's width, so the test means centre ≤ W/2. With W = 20,
    // x = 8 and 2dx = 4 give 20 and are kept (the centre lies on the middle), while x = 9 gives 22
    // and is dropped.
    auto keep = [&](bool fits, int totalWidthFromX) { return fits && (!symmetric || totalWidthFromX <= W); };
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y)
            for (int dx = 1; dx <= W; ++dx)
                for (int dy = 1; dy <= H; ++dy) {
                    // The weights balance each kind: for haar_x2, area 2A x (-1) + A x 2 = 0. The
                    // x3, x4, point and x2_y2 kinds balance the same way, with 3, 2, 9 and 2 + 2
                    // on their inner parts.
                    if (keep(x + 2 * dx <= W && y + dy <= H, 2 * x + 2 * dx))
                        out.push_back(feature("haar_x2", false, {x, y, 2 * dx, dy}, -1, {x + dx, y, dx, dy}, 2));
                    if (keep(x + dx <= W && y + 2 * dy <= H, 2 * x + dx))
                        out.push_back(feature("haar_y2", false, {x, y, dx, 2 * dy}, -1, {x, y + dy, dx, dy}, 2));
                    if (keep(x + 3 * dx <= W && y + dy <= H, 2 * x + 3 * dx))
                        out.push_back(feature("haar_x3", false, {x, y, 3 * dx, dy}, -1, {x + dx, y, dx, dy}, 3));
                    if (keep(x + dx <= W && y + 3 * dy <= H, 2 * x + dx))
                        out.push_back(feature("haar_y3", false, {x, y, dx, 3 * dy}, -1, {x, y + dy, dx, dy}, 3));
                    if (core && keep(x + 4 * dx <= W && y + dy <= H, 2 * x + 4 * dx))
                        out.push_back(feature("haar_x4", false, {x, y, 4 * dx, dy}, -1, {x + dx, y, 2 * dx, dy}, 2));
                    if (core && keep(x + dx <= W && y + 4 * dy <= H, 2 * x + dx))
                        out.push_back(feature("haar_y4", false, {x, y, dx, 4 * dy}, -1, {x, y + dy, dx, 2 * dy}, 2));
                    if (keep(x + 2 * dx <= W && y + 2 * dy <= H, 2 * x + 2 * dx)) {
                        HaarFeature f = feature("haar_x2_y2", false, {x, y, 2 * dx, 2 * dy}, -1, {x, y, dx, dy}, 2);
                        f.rectCount = 3;
                        f.rects[2] = {{x + dx, y + dy, dx, dy}, 2};
                        out.push_back(f);
                    }
                    if (core && keep(x + 3 * dx <= W && y + 3 * dy <= H, 2 * x + 3 * dx))
                        out.push_back(
                            feature("haar_point", false, {x, y, 3 * dx, 3 * dy}, -1, {x + dx, y + dy, dx, dy}, 9));
                    if (!all)
                        continue;
                    // Tilted kinds: the top vertex is (x, y); the half test is on that vertex.
                    const bool half = !symmetric || x <= W / 2;
                    // The fit tests follow the tilted geometry. The right vertex is at x + w, the
                    // bottom at y + w + h and the left at x - h; here w = 2dx and h = dy.
                    if (half && x + 2 * dx <= W && y + 2 * dx + dy <= H && x - dy >= 0)
                        out.push_back(feature("tilted_haar_x2", true, {x, y, 2 * dx, dy}, -1, {x, y, dx, dy}, 2));
                    if (half && x + dx <= W && y + dx + 2 * dy <= H && x - 2 * dy >= 0)
                        out.push_back(feature("tilted_haar_y2", true, {x, y, dx, 2 * dy}, -1, {x, y, dx, dy}, 2));
                    if (half && x + 3 * dx <= W && y + 3 * dx + dy <= H && x - dy >= 0)
                        out.push_back(
                            feature("tilted_haar_x3", true, {x, y, 3 * dx, dy}, -1, {x + dx, y + dx, dx, dy}, 3));
                    // Moving dy steps down-left shifts the top vertex by (-dy, +dy), which puts
                    // the middle part of a tilted y3 at (x - dy, y + dy).
                    if (half && x + dx <= W && y + dx + 3 * dy <= H && x - 3 * dy >= 0)
                        out.push_back(
                            feature("tilted_haar_y3", true, {x, y, dx, 3 * dy}, -1, {x - dy, y + dy, dx, dy}, 3));
                    if (half && x + 4 * dx <= W && y + 4 * dx + dy <= H && x - dy >= 0)
                        out.push_back(
                            feature("tilted_haar_x4", true, {x, y, 4 * dx, dy}, -1, {x + dx, y + dx, 2 * dx, dy}, 2));
                    if (half && x + dx <= W && y + dx + 4 * dy <= H && x - 4 * dy >= 0)
                        out.push_back(
                            feature("tilted_haar_y4", true, {x, y, dx, 4 * dy}, -1, {x - dy, y + dy, dx, 2 * dy}, 2));
                }
    return out;
}

// Weights, kind and rectangle count are copied unchanged; only the boxes are reflected.
HaarFeature mirroredFeature(const HaarFeature& feature, int windowWidth)
{
    HaarFeature m = feature;
    for (int k = 0; k < m.rectCount; ++k) {
        cv::Rect& b = m.rects[k].box;
        if (m.tilted)
            b = {windowWidth - b.x, b.y, b.height, b.width};
        else
            b.x = windowWidth - b.x - b.width;
    }
    return m;
}

}  // namespace tarkel
