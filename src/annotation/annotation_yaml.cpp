#include "annotation/annotation_yaml.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "annotation/yaml_tree.h"
#include "document/app_state.h"
#include "document/text_limits.h"

namespace tarkel {

namespace {

// Layout constants of the first OpenCV file storage: block levels are indented by 3, a flow
// sequence's continuation lines by 4 more, and a flow item that would end past column 71
// starts a new line unless that gains 10 columns or fewer.
constexpr int kIndent = 3;
constexpr size_t kWrapMargin = 71;
constexpr size_t kWrapGain = 10;

// Ends `line` with the flow sequence "[ a, b, c ]", wrapped as the storage did; a wrapped line is
// indented 4 past the block level of `line`.
void writeFlowSequence(std::string& out, std::string line, const std::vector<std::string>& items)
{
    size_t indent = line.find_first_not_of(' ') + kIndent + 1;
    line += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            line += ',';
        size_t end = line.size() + items[i].size();
        if (end > kWrapMargin && end - indent > kWrapGain) {
            out += line + '\n';
            line.assign(indent, ' ');
        } else {
            line += ' ';
        }
        line += items[i];
    }
    out += line + " ]\n";
}

// Double-quoted with the storage's escapes: a backslash before quotes, apostrophes and
// backslashes; \n, \r and \t. Other control characters are written as spaces: their \xHH escape
// makes the OpenCV reader drop the next character, or refuse the file at the closing quote, and
// a raw one is refused. Bytes from 0x20 up (UTF-8) stay as they are.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\' || c == '\'') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out + '"';
}

void writeEntry(std::string& out, const ImageEntry& entry)
{
    const std::string item(kIndent, ' '), element(2 * kIndent, ' '), field(3 * kIndent, ' ');
    out += "-\n" + item + "cnt:\n";
    bool anyContour = false;
    for (const Contour& contour : entry.contours) {
        if (contour.points.size() < 2)
            continue;
        anyContour = true;
        out += element + "-\n" + field + "id: " + std::to_string(contour.colour) + '\n';
        std::vector<std::string> coordinates;
        coordinates.reserve(2 * contour.points.size());
        for (const cv::Point& p : contour.points) {
            coordinates.push_back(std::to_string(p.x));
            coordinates.push_back(std::to_string(p.y));
        }
        writeFlowSequence(out, field + "vtx: ", coordinates);
    }
    if (!anyContour)
        out += element + "[]\n";
    if (entry.labels.empty())
        return;
    out += item + "lab:\n";
    for (const Label& label : entry.labels)
        writeFlowSequence(out, element + "- ", {std::to_string(label.x), std::to_string(label.y), quoted(label.text)});
}

// An integer node gives its value, a real one its value rounded half to even (clamped to the
// int range), anything else INT_MAX, as the stored files were read.
int integerOf(const YamlNode& node)
{
    if (node.kind == YamlNode::Kind::Integer)
        return node.integer;
    if (node.kind == YamlNode::Kind::Real) {
        if (std::isnan(node.real))
            return INT_MAX;
        return static_cast<int>(std::nearbyint(std::clamp(node.real, double{INT_MIN}, double{INT_MAX})));
    }
    return INT_MAX;
}

std::optional<std::vector<Contour>> readContours(const YamlNode& cnt)
{
    if (cnt.kind != YamlNode::Kind::Sequence)
        return std::nullopt;
    std::vector<Contour> chain;
    for (const YamlNode& item : cnt.items) {
        if (item.kind != YamlNode::Kind::Map)
            return std::nullopt;
        const YamlNode *id = findKey(item, "id"), *vtx = findKey(item, "vtx");
        if (!id || !vtx || vtx->kind != YamlNode::Kind::Sequence)
            return std::nullopt;
        Contour contour;
        contour.colour = integerOf(*id);
        // An odd last value has no partner and is dropped.
        contour.points.reserve(vtx->items.size() / 2);
        for (size_t k = 0; k + 1 < vtx->items.size(); k += 2)
            contour.points.emplace_back(integerOf(vtx->items[k]), integerOf(vtx->items[k + 1]));
        chain.push_back(std::move(contour));
    }
    return chain;
}

std::optional<std::vector<Label>> readLabels(const YamlNode& lab, size_t& labelsCut)
{
    if (lab.kind != YamlNode::Kind::Sequence)
        return std::nullopt;
    std::vector<Label> labels;
    for (const YamlNode& item : lab.items) {
        if (item.kind != YamlNode::Kind::Sequence || item.items.size() < 3 ||
            item.items[2].kind != YamlNode::Kind::String)
            return std::nullopt;
        Label label{integerOf(item.items[0]), integerOf(item.items[1]), item.items[2].text};
        labelsCut += fitLabelText(label.text);
        labels.push_back(std::move(label));
    }
    return labels;
}

bool readItem(const YamlNode& item, ImageEntry& entry, size_t& labelsCut)
{
    if (item.kind != YamlNode::Kind::Map)
        return false;
    std::optional<std::vector<Contour>> contours;
    std::optional<std::vector<Label>> labels;
    if (const YamlNode* cnt = findKey(item, "cnt"); cnt && !(contours = readContours(*cnt)))
        return false;
    if (const YamlNode* lab = findKey(item, "lab"); lab && !(labels = readLabels(*lab, labelsCut)))
        return false;
    if (contours) {
        entry.contours = std::move(*contours);
        entry.selectedContour = 0;
        keepContoursInRaster(entry);
    }
    if (labels)
        entry.labels = std::move(*labels);
    return true;
}

}  // namespace

std::string yamlAnnotationText(const std::vector<std::unique_ptr<ImageEntry>>& images)
{
    std::string out = "%YAML:1.0\n";
    for (const auto& entry : images)
        writeEntry(out, *entry);
    return out;
}

bool readYamlAnnotation(std::string_view text, const std::vector<std::unique_ptr<ImageEntry>>& images,
                        size_t* labelsCut)
{
    size_t cut = 0;
    std::optional<YamlNode> root = parseYaml(text);
    if (!root || root->kind != YamlNode::Kind::Sequence || root->items.empty())
        return false;
    for (size_t i = 0; i < root->items.size(); ++i)
        if (i >= images.size() || !readItem(root->items[i], *images[i], cut))
            return false;
    if (labelsCut)
        *labelsCut = cut;
    return true;
}

}  // namespace tarkel
