/*
 * Checks a HaarCascade before use. cascadeFault tests the window size, then each stage's links.
 * Through stageTreeFault and treeFault, it then checks every tree's node links and every feature
 * rectangle against the window, and returns the first fault as text, empty when all pass.
 * isTreeCascade tells a plain chain of stages from one with branches.
 */
#include "detection/haar_cascade.h"

namespace tarkel {

namespace {

bool rectInWindow(const HaarRect& r, bool tilted, cv::Size window)
{
    const cv::Rect& b = r.box;
    if (b.width <= 0 || b.height <= 0 || b.y < 0)
        return false;
    if (tilted)
        return b.x - b.height >= 0 && b.x + b.width <= window.width && b.y + b.width + b.height <= window.height;
    return b.x >= 0 && b.x + b.width <= window.width && b.y + b.height <= window.height;
}

std::string treeFault(const WeakTree& tree, cv::Size window)
{
    if (tree.nodes.empty() || tree.leaves.empty())
        return "empty tree";
    const int n = static_cast<int>(tree.nodes.size());
    const int leaves = static_cast<int>(tree.leaves.size());
    for (int i = 0; i < n; ++i) {
        const TreeNode& node = tree.nodes[i];
        // A node may link only forward, to a later node, so every walk from the root reaches a
        // leaf; zero or below must name an existing leaf, -link.
        for (int link : {node.left, node.right})
            if ((link > 0 && (link <= i || link >= n)) || (link <= 0 && -link >= leaves))
                return "bad node link";
        const HaarFeature& f = node.feature;
        if (f.rectCount < 1 || f.rectCount > 3)
            return "a feature needs 1 to 3 rectangles";
        for (int k = 0; k < f.rectCount; ++k)
            if (!rectInWindow(f.rects[k], f.tilted, window))
                return "feature rectangle outside the window";
    }
    return {};
}

}  // namespace

std::string stageTreeFault(const CascadeStage& stage, cv::Size window)
{
    for (const WeakTree& t : stage.trees) {
        std::string fault = treeFault(t, window);
        if (!fault.empty())
            return fault;
    }
    return {};
}

std::string cascadeFault(const HaarCascade& cascade)
{
    // Each side must be 3 to 4096.
    if (cascade.window.width <= 2 || cascade.window.height <= 2 || cascade.window.width > 4096 ||
        cascade.window.height > 4096)
        return "bad window size";
    if (cascade.stages.empty())
        return "no stages";
    const int count = static_cast<int>(cascade.stages.size());
    for (int k = 0; k < count; ++k) {
        const CascadeStage& s = cascade.stages[k];
        if (s.trees.empty())
            return "stage " + std::to_string(k) + " has no trees";
        // Children come after their parent and siblings share it, so evaluation always ends.
        if (s.parent < -1 || s.parent >= k || (s.next != -1 && (s.next <= k || s.next >= count)) ||
            (s.next != -1 && cascade.stages[s.next].parent != s.parent))
            return "Invalid tree links";
        std::string fault = stageTreeFault(s, cascade.window);
        if (!fault.empty())
            return "stage " + std::to_string(k) + ": " + fault;
    }
    return {};
}

bool isTreeCascade(const HaarCascade& cascade)
{
    // A stage with a sibling, or with a parent other than the stage before it, makes a tree; a
    // chain has parent k - 1 and next -1 throughout.
    for (size_t k = 0; k < cascade.stages.size(); ++k)
        if (cascade.stages[k].next != -1 || cascade.stages[k].parent != static_cast<int>(k) - 1)
            return true;
    return false;
}

}  // namespace tarkel
