/*
 * Saves and loads the stages of the training folder as text. stageText turns a stage into lines of
 * numbers: tree count, then per node its rectangles, feature name, threshold and links, per tree
 * its leaf values, then the stage threshold and the parent and next links. parseStageText reads
 * the same tokens back through TokenReader, which accepts only whole numbers, finite reals and
 * short words. loadStageFolder parses stages 0 up to the first gap and checks each against the
 * window, stopping at the first fault; writeStageFile writes through a temporary file renamed into
 * place.
 */
#include "detection/stage_files.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarkel {

namespace {

// The stage files are read as whitespace-separated tokens; every token must be a whole number.
class TokenReader {
public:
    explicit TokenReader(const std::string& text) : in_(text) {}
    bool integer(int& v)
    {
        std::string t;
        if (!(in_ >> t))
            return false;
        char* end = nullptr;
        errno = 0;
        // The whole token must be consumed and within ±2147483647, so "3.5", "12x" or an
        // overflowing value (errno set) fails.
        long x = std::strtol(t.c_str(), &end, 10);
        if (*end || errno || x < -2147483647L || x > 2147483647L)
            return false;
        v = static_cast<int>(x);
        return true;
    }
    bool real(float& v)
    {
        std::string t;
        if (!(in_ >> t))
            return false;
        char* end = nullptr;
        v = std::strtof(t.c_str(), &end);
        // "nan" and "inf" parse but are refused here as not finite.
        return !*end && std::isfinite(v);
    }
    // A word longer than 19 characters fails the read.
    bool word(std::string& w) { return static_cast<bool>(in_ >> w) && w.size() <= 19; }

private:
    std::istringstream in_;
};

std::string readNode(TokenReader& in, TreeNode& node)
{
    int r;
    if (!in.integer(r) || r < 1 || r > 3)
        return "bad rectangle count";
    node.feature.rectCount = r;
    for (int k = 0; k < r; ++k) {
        // The fifth number of each rectangle is read and dropped; stageText always writes 0 there.
        int x, y, w, h, relic, weight;
        if (!in.integer(x) || !in.integer(y) || !in.integer(w) || !in.integer(h) || !in.integer(relic) ||
            !in.integer(weight))
            return "bad rectangle";
        node.feature.rects[k] = {cv::Rect(x, y, w, h), static_cast<float>(weight)};
    }
    if (!in.word(node.feature.kind))
        return "bad feature name";
    // rfind from position 0 only matches a prefix, so a name starting with "tilted" marks a tilted
    // feature.
    node.feature.tilted = node.feature.kind.rfind("tilted", 0) == 0;
    if (!in.real(node.threshold) || !in.integer(node.left) || !in.integer(node.right))
        return "bad node threshold or links";
    return {};
}

std::string readTree(TokenReader& in, WeakTree& tree)
{
    int n;
    if (!in.integer(n) || n < 1 || n > 1024)
        return "bad node count";
    tree.nodes.resize(n);
    for (TreeNode& node : tree.nodes) {
        std::string fault = readNode(in, node);
        if (!fault.empty())
            return fault;
    }
    // A tree of n internal nodes has n + 1 leaves, which follow its nodes in the file.
    tree.leaves.resize(n + 1);
    for (float& v : tree.leaves)
        if (!in.real(v))
            return "bad leaf value";
    return {};
}

}  // namespace

std::string stageFilePath(const std::string& folder, int stage)
{
    std::string path = folder;
    // A separator is added only when missing; an empty folder gives the relative path
    // "0/AdaBoostCARTHaarClassifier.txt".
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + std::to_string(stage) + "/AdaBoostCARTHaarClassifier.txt";
}

int countStageFiles(const std::string& folder)
{
    int k = 0;
    // The first number that cannot be opened ends the count: with files 0, 1 and 3 the count is 2
    // and stage 3 is never read.
    while (std::ifstream(stageFilePath(folder, k)).is_open())
        ++k;
    return k;
}

std::string stageText(const CascadeStage& stage)
{
    std::string out;
    char buf[64];
    auto put = [&](const char* format, auto... values) {
        std::snprintf(buf, sizeof buf, format, values...);
        out += buf;
    };
    put("%d\n", static_cast<int>(stage.trees.size()));
    for (const WeakTree& tree : stage.trees) {
        put("%d\n", static_cast<int>(tree.nodes.size()));
        for (const TreeNode& node : tree.nodes) {
            put("%d\n", node.feature.rectCount);
            for (int k = 0; k < node.feature.rectCount; ++k) {
                const HaarRect& r = node.feature.rects[k];
                // The fifth field is always 0, and the weight is truncated to an integer.
                put("%d %d %d %d %d %d\n", r.box.x, r.box.y, r.box.width, r.box.height, 0, static_cast<int>(r.weight));
            }
            out += node.feature.kind + "\n";
            // "%e" keeps six decimals; training rounds thresholds and leaves to exactly this text
            // so that what it counts matches what the detector reads back.
            put("%e %d %d\n", static_cast<double>(node.threshold), node.left, node.right);
        }
        for (float v : tree.leaves)
            put("%e ", static_cast<double>(v));
        out += "\n";
    }
    put("%e\n", static_cast<double>(stage.threshold));
    put("\n%d\n%d\n", stage.parent, stage.next);
    return out;
}

std::string parseStageText(const std::string& text, CascadeStage& stage, bool linksOptional)
{
    TokenReader in(text);
    int t;
    if (!in.integer(t) || t < 1 || t > 100000)
        return "bad tree count";
    stage.trees.resize(t);
    for (WeakTree& tree : stage.trees) {
        std::string fault = readTree(in, tree);
        if (!fault.empty())
            return fault;
    }
    if (!in.real(stage.threshold))
        return "bad stage threshold";
    int parent, next;
    // The links are assigned only when both parse, so a lone parent line leaves the caller's
    // defaults untouched.
    if (in.integer(parent) && in.integer(next)) {
        stage.parent = parent;
        stage.next = next;
    } else if (!linksOptional) {
        return "missing parent and next lines";
    }
    return {};
}

std::string loadStageFolder(const std::string& folder, cv::Size window, bool linksOptional, HaarCascade& cascade)
{
    cascade.window = window;
    cascade.stages.clear();
    const int count = countStageFiles(folder);
    for (int k = 0; k < count; ++k) {
        std::string path = stageFilePath(folder, k);
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        CascadeStage stage;
        // The parent the links would give in a plain chain; it stays when optional links are
        // absent.
        stage.parent = k - 1;
        // A file that failed to open counts as unreadable instead of being parsed.
        std::string fault = in ? parseStageText(text.str(), stage, linksOptional) : "unreadable";
        // Checked as it is read, so that neither training nor detection walks a damaged tree.
        if (fault.empty())
            fault = stageTreeFault(stage, window);
        if (!fault.empty())
            return "Unable to read " + path + ": " + fault;
        cascade.stages.push_back(std::move(stage));
    }
    return {};
}

bool writeStageFile(const std::string& folder, int stage, const CascadeStage& content)
{
    std::string path = stageFilePath(folder, stage);
    std::error_code ec;
    // A failure here is not reported itself; it surfaces when the temporary file cannot be
    // written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << stageText(content);
        // On failure the stage file already in place stays as it was.
        if (!out.flush())
            return false;
    }
    // The rename replaces an existing stage file of the same number; its error decides the result.
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

}  // namespace tarkel
