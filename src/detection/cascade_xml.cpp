/*
 * Converts between HaarCascade and the file storage text of cascade files. Reading runs
 * readCascadeFile, parseCascadeText, guardedRead, then readStorage. readStorage picks the older
 * layout when the root has a size entry and the current one otherwise, then runs cascadeFault over
 * the result. Each step returns empty on success or the reason it stopped. Writing builds the
 * older layout by hand, with parent and next links and with leaf links in the sign convention that
 * readSide reads back.
 */
#include "detection/cascade_xml.h"

#include <opencv2/core/persistence.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace tarkel {

namespace {

bool isNumber(const cv::FileNode& n) { return n.isInt() || n.isReal(); }

// Integers count as numbers too; NaN and infinities are refused, so no non-finite threshold or
// weight enters a cascade.
bool readFloat(const cv::FileNode& n, float& v)
{
    if (!isNumber(n))
        return false;
    double d = static_cast<double>(n);
    if (!std::isfinite(d))
        return false;
    v = static_cast<float>(d);
    return true;
}

// Only stored integers pass: 3.0 in a file is refused here.
bool readInt(const cv::FileNode& n, int& v)
{
    if (!n.isInt())
        return false;
    v = static_cast<int>(n);
    return true;
}

// A rectangle "x y w h weight"; the integers may be written as reals by some writers.
bool readRect(const cv::FileNode& n, HaarRect& r)
{
    // Each coordinate must be integral and within 1e6 in size before the cast to int, so 2.5 or
    // 1e12 fail instead of being truncated or overflowing.
    if (!n.isSeq() || n.size() != 5)
        return false;
    int v[4];
    for (int k = 0; k < 4; ++k) {
        float f;
        if (!readFloat(n[k], f) || f != std::floor(f) || std::fabs(f) > 1e6f)
            return false;
        v[k] = static_cast<int>(f);
    }
    r.box = cv::Rect(v[0], v[1], v[2], v[3]);
    return readFloat(n[4], r.weight);
}

bool readFeature(const cv::FileNode& rects, const cv::FileNode& tilted, HaarFeature& f)
{
    // One to three rectangles, the size of the rects array; a missing tilted entry means upright.
    if (!rects.isSeq() || rects.size() < 1 || rects.size() > 3)
        return false;
    f.rectCount = static_cast<int>(rects.size());
    for (int k = 0; k < f.rectCount; ++k)
        if (!readRect(rects[k], f.rects[k]))
            return false;
    int t = 0;
    if (!tilted.empty() && !readInt(tilted, t))
        return false;
    f.tilted = t != 0;
    return true;
}

// One side of an older-layout node: a leaf value, numbered in reading order, or a node link.
bool readSide(const cv::FileNode& node, const char* valueKey, const char* nodeKey, WeakTree& tree, int& link)
{
    const cv::FileNode value = node[valueKey];
    if (!value.empty()) {
        float v;
        if (!readFloat(value, v))
            return false;
        // Leaves are numbered in reading order and stored as minus their index, so the first leaf
        // is link 0. That is why a node link must be above 0: node 0 is the root, and no node
        // points to it.
        link = -static_cast<int>(tree.leaves.size());
        tree.leaves.push_back(v);
        return true;
    }
    return readInt(node[nodeKey], link) && link > 0;
}

std::string readOlderLayout(const cv::FileNode& root, HaarCascade& cascade)
{
    const cv::FileNode size = root["size"];
    if (!size.isSeq() || size.size() != 2 || !readInt(size[0], cascade.window.width) ||
        !readInt(size[1], cascade.window.height))
        return "bad size";
    const cv::FileNode stages = root["stages"];
    if (!stages.isSeq())
        return "no stages";
    // Without parent or next entries a stage reads as a chain: parent is the stage before, and
    // next keeps what CascadeStage starts with.
    int k = 0;
    for (const cv::FileNode& s : stages) {
        CascadeStage stage;
        stage.parent = k - 1;
        if (!s.isMap() || !readFloat(s["stage_threshold"], stage.threshold))
            return "bad stage " + std::to_string(k);
        const cv::FileNode parent = s["parent"], next = s["next"];
        if ((!parent.empty() && !readInt(parent, stage.parent)) || (!next.empty() && !readInt(next, stage.next)))
            return "bad stage links";
        const cv::FileNode trees = s["trees"];
        if (!trees.isSeq())
            return "bad trees in stage " + std::to_string(k);
        for (const cv::FileNode& t : trees) {
            WeakTree tree;
            if (!t.isSeq())
                return "bad tree in stage " + std::to_string(k);
            for (const cv::FileNode& n : t) {
                TreeNode node;
                if (!n.isMap() || !readFeature(n["feature"]["rects"], n["feature"]["tilted"], node.feature) ||
                    !readFloat(n["threshold"], node.threshold) ||
                    !readSide(n, "left_val", "left_node", tree, node.left) ||
                    !readSide(n, "right_val", "right_node", tree, node.right))
                    return "bad node in stage " + std::to_string(k);
                tree.nodes.push_back(node);
            }
            stage.trees.push_back(std::move(tree));
        }
        cascade.stages.push_back(std::move(stage));
        ++k;
    }
    return {};
}

std::string readCurrentLayout(const cv::FileNode& root, HaarCascade& cascade)
{
    // Nodes in the current layout name features by index into one table read first; other feature
    // types are refused.
    if (static_cast<std::string>(root["featureType"]) != "HAAR")
        return "only Haar feature cascades can be read";
    if (!readInt(root["width"], cascade.window.width) || !readInt(root["height"], cascade.window.height))
        return "bad window size";
    std::vector<HaarFeature> features;
    const cv::FileNode fs = root["features"];
    if (!fs.isSeq())
        return "no features";
    for (const cv::FileNode& f : fs) {
        HaarFeature feature;
        if (!f.isMap() || !readFeature(f["rects"], f["tilted"], feature))
            return "bad feature " + std::to_string(features.size());
        features.push_back(feature);
    }
    const cv::FileNode stages = root["stages"];
    if (!stages.isSeq())
        return "no stages";
    int k = 0;
    for (const cv::FileNode& s : stages) {
        CascadeStage stage;
        stage.parent = k - 1;
        const cv::FileNode weak = s["weakClassifiers"];
        if (!s.isMap() || !readFloat(s["stageThreshold"], stage.threshold) || !weak.isSeq())
            return "bad stage " + std::to_string(k);
        for (const cv::FileNode& w : weak) {
            const cv::FileNode internal = w["internalNodes"], leaves = w["leafValues"];
            if (!w.isMap() || !internal.isSeq() || internal.size() % 4 != 0 || !leaves.isSeq())
                return "bad weak classifier in stage " + std::to_string(k);
            WeakTree tree;
            // internalNodes holds four numbers per node: left, right, feature index and threshold.
            // Links are taken as they stand: above 0 is a node, otherwise minus a leaf index, the
            // convention treeFault checks. Example: 0 -1 7 0.25 is a node whose left is leaf 0 and
            // right leaf 1, using feature 7 at threshold 0.25.
            for (size_t i = 0; i < internal.size(); i += 4) {
                TreeNode node;
                int index;
                if (!readInt(internal[i], node.left) || !readInt(internal[i + 1], node.right) ||
                    !readInt(internal[i + 2], index) || index < 0 || index >= static_cast<int>(features.size()) ||
                    !readFloat(internal[i + 3], node.threshold))
                    return "bad node in stage " + std::to_string(k);
                // The feature is copied into the node, so the cascade holds no feature table.
                node.feature = features[index];
                tree.nodes.push_back(node);
            }
            for (const cv::FileNode& v : leaves) {
                float value;
                if (!readFloat(v, value))
                    return "bad leaf value in stage " + std::to_string(k);
                tree.leaves.push_back(value);
            }
            stage.trees.push_back(std::move(tree));
        }
        cascade.stages.push_back(std::move(stage));
        ++k;
    }
    return {};
}

std::string readStorage(cv::FileStorage& fs, HaarCascade& cascade)
{
    // Cleared first, so nothing from an earlier cascade mixes into this read.
    cascade = {};
    if (!fs.isOpened())
        return "not a cascade file";
    const cv::FileNode root = fs.getFirstTopLevelNode();
    if (!root.isMap())
        return "not a cascade file";
    // Whichever layout was read, cascadeFault then checks the window, the links and the
    // rectangles.
    std::string fault = !root["size"].empty() ? readOlderLayout(root, cascade) : readCurrentLayout(root, cascade);
    if (fault.empty())
        fault = cascadeFault(cascade);
    return fault;
}

std::string guardedRead(const std::string& source, int flags, HaarCascade& cascade)
{
    // The storage throws cv::Exception on text it cannot parse; the exception becomes a message
    // instead of leaving the call.
    try {
        cv::FileStorage fs(source, flags);
        return readStorage(fs, cascade);
    } catch (const cv::Exception& e) {
        return "not a cascade file (" + e.msg + ")";
    }
}

// Reals as the file storage writes them: integral values as "N.", others with 16 digits.
std::string real(float value)
{
    double v = value;
    char buf[40];
    // Integral values under 1e9 fit in an int and print as 3. for 3.0. Others print in exponent
    // form, 0.5 as 5.0000000000000000e-01, with enough digits to read back the same float.
    if (v == std::floor(v) && std::fabs(v) < 1e9)
        std::snprintf(buf, sizeof buf, "%d.", static_cast<int>(v));
    else
        std::snprintf(buf, sizeof buf, "%.16e", v);
    return buf;
}

void writeSide(std::string& out, const WeakTree& tree, int link, const char* side)
{
    // Mirrors readSide: a positive link is a node, and zero or below names leaf -link, so leaf 0
    // is written from link 0.
    if (link > 0)
        out += std::string("            <") + side + "_node>" + std::to_string(link) + "</" + side + "_node>\n";
    else
        out += std::string("            <") + side + "_val>" + real(tree.leaves[-link]) + "</" + side + "_val>\n";
}

}  // namespace

std::string readCascadeFile(const std::string& path, HaarCascade& cascade)
{
    // Binary mode passes the bytes to the parser unchanged, line ends included.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return "cannot open the file";
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseCascadeText(text, cascade);
}

std::string parseCascadeText(const std::string& text, HaarCascade& cascade)
{
    // The library's reader stops at a NUL byte and then fails on the text cut there, at times
    // with a crash; no cascade file holds one.
    if (text.find('\0') != std::string::npos) {
        cascade = {};
        return "not a cascade file";
    }
    // MEMORY makes the storage parse the string itself instead of opening a file by that name.
    return guardedRead(text, cv::FileStorage::READ | cv::FileStorage::MEMORY, cascade);
}

// The library derives the name from the base file name.
std::string cascadeElementName(const std::string& path) { return cv::FileStorage::getDefaultObjectName(path); }

std::string cascadeXmlText(const HaarCascade& cascade, const std::string& elementName)
{
    // Written by hand in the older layout, the one readStorage picks when size is present.
    std::string out = "<?xml version=\"1.0\"?>\n<opencv_storage>\n";
    out += "<" + elementName + " type_id=\"opencv-haar-classifier\">\n";
    out +=
        "  <size>" + std::to_string(cascade.window.width) + " " + std::to_string(cascade.window.height) + "</size>\n";
    out += "  <stages>\n";
    for (const CascadeStage& stage : cascade.stages) {
        out += "    <_>\n      <trees>\n";
        for (const WeakTree& tree : stage.trees) {
            out += "        <_>\n";
            for (const TreeNode& node : tree.nodes) {
                out += "          <_>\n            <feature>\n              <rects>\n";
                for (int k = 0; k < node.feature.rectCount; ++k) {
                    const HaarRect& r = node.feature.rects[k];
                    out += "                <_>" + std::to_string(r.box.x) + " " + std::to_string(r.box.y) + " " +
                           std::to_string(r.box.width) + " " + std::to_string(r.box.height) + " " + real(r.weight) +
                           "</_>\n";
                }
                out += "              </rects>\n";
                // Tilt is always written, though a missing entry would read as 0.
                out += std::string("              <tilted>") + (node.feature.tilted ? "1" : "0") + "</tilted>\n";
                out += "            </feature>\n";
                out += "            <threshold>" + real(node.threshold) + "</threshold>\n";
                writeSide(out, tree, node.left, "left");
                writeSide(out, tree, node.right, "right");
                out += "          </_>\n";
            }
            out += "        </_>\n";
        }
        out += "      </trees>\n";
        out += "      <stage_threshold>" + real(stage.threshold) + "</stage_threshold>\n";
        // parent and next go out for every stage, chain or tree, so a read never falls back on the
        // chain defaults.
        out += "      <parent>" + std::to_string(stage.parent) + "</parent>\n";
        out += "      <next>" + std::to_string(stage.next) + "</next>\n";
        out += "    </_>\n";
    }
    out += "  </stages>\n</" + elementName + ">\n</opencv_storage>\n";
    return out;
}

bool writeCascadeFile(const std::string& path, const HaarCascade& cascade)
{
    // trunc replaces any earlier file; a failed open leaves the stream bad, so the flush result
    // covers both open and write failures.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << cascadeXmlText(cascade, cascadeElementName(path));
    return static_cast<bool>(out.flush());
}

}  // namespace tarkel
