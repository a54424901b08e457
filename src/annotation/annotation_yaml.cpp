#include "annotation/annotation_yaml.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>

#include "document/app_state.h"

namespace tarkel {

namespace {

// Layout constants of the first OpenCV file storage: block levels are indented by 3, a flow
// sequence's continuation lines by 4 more, and a flow item that would end past column 71
// starts a new line unless that gains 10 columns or fewer.
constexpr int kIndent = 3;
constexpr size_t kWrapMargin = 71;
constexpr size_t kWrapGain = 10;
constexpr size_t kMaxLabelText = 71;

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
        writeFlowSequence(out, element + "- ",
                          {std::to_string(label.x), std::to_string(label.y), quoted(label.text)});
}

// An integer node gives its value, a real one its value rounded half to even (clamped to the
// int range), anything else INT_MAX, as the stored files were read.
int integerOf(const cv::FileNode& node)
{
    if (node.isInt())
        return static_cast<int>(node);
    if (node.isReal()) {
        double value = node.real();
        if (std::isnan(value))
            return INT_MAX;
        return static_cast<int>(std::nearbyint(std::clamp(value, double{INT_MIN}, double{INT_MAX})));
    }
    return INT_MAX;
}

std::optional<std::vector<Contour>> readContours(const cv::FileNode& cnt)
{
    if (!cnt.isSeq())
        return std::nullopt;
    std::vector<Contour> chain;
    for (const cv::FileNode& item : cnt) {
        if (!item.isMap())
            return std::nullopt;
        cv::FileNode id = item["id"], vtx = item["vtx"];
        if (id.empty() || !vtx.isSeq())
            return std::nullopt;
        Contour contour;
        contour.colour = integerOf(id);
        contour.points.reserve(vtx.size() / 2);
        // An odd last value has no partner and is dropped.
        for (auto it = vtx.begin(); it != vtx.end();) {
            int x = integerOf(*it);
            if (++it == vtx.end())
                break;
            contour.points.emplace_back(x, integerOf(*it));
            ++it;
        }
        chain.push_back(std::move(contour));
    }
    return chain;
}

std::optional<std::vector<Label>> readLabels(const cv::FileNode& lab)
{
    if (!lab.isSeq())
        return std::nullopt;
    std::vector<Label> labels;
    for (const cv::FileNode& item : lab) {
        if (!item.isSeq() || item.size() < 3)
            return std::nullopt;
        auto it = item.begin();
        Label label;
        label.x = integerOf(*it);
        label.y = integerOf(*++it);
        cv::FileNode text = *++it;
        if (!text.isString())
            return std::nullopt;
        label.text = static_cast<std::string>(text).substr(0, kMaxLabelText);
        labels.push_back(std::move(label));
    }
    return labels;
}

bool readItem(const cv::FileNode& item, ImageEntry& entry)
{
    if (!item.isMap())
        return false;
    std::optional<std::vector<Contour>> contours;
    std::optional<std::vector<Label>> labels;
    if (cv::FileNode cnt = item["cnt"]; !cnt.empty() && !(contours = readContours(cnt)))
        return false;
    if (cv::FileNode lab = item["lab"]; !lab.empty() && !(labels = readLabels(lab)))
        return false;
    if (contours) {
        entry.contours = std::move(*contours);
        entry.selectedContour = 0;
    }
    if (labels)
        entry.labels = std::move(*labels);
    return true;
}

// True when the first line with content after the "%YAML" line (past blank and comment lines
// and a "---" document start) opens a block sequence at the first column, as every annotation
// file does. OpenCV's parser can loop for ever on some other starts (an indented root map
// followed by a "--" line), so nothing else reaches it.
bool startsAsRootSequence(std::string_view text)
{
    if (!text.starts_with("%YAML"))
        return false;
    size_t lineEnd = text.find('\n');
    while (lineEnd != std::string_view::npos) {
        size_t start = lineEnd + 1;
        lineEnd = text.find('\n', start);
        std::string_view line = text.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t content = line.find_first_not_of(' ');
        if (content == std::string_view::npos || line[content] == '#' || line == "---")
            continue;
        return line == "-" || line.starts_with("- ");
    }
    return false;
}

}  // namespace

std::string yamlAnnotationText(const std::vector<std::unique_ptr<ImageEntry>>& images)
{
    std::string out = "%YAML:1.0\n";
    for (const auto& entry : images)
        writeEntry(out, *entry);
    return out;
}

bool readYamlAnnotation(std::string_view text, const std::vector<std::unique_ptr<ImageEntry>>& images)
{
    if (!startsAsRootSequence(text))
        return false;
    try {
        cv::FileStorage storage(std::string(text), cv::FileStorage::READ | cv::FileStorage::MEMORY);
        cv::FileNode root = storage.root();
        if (!root.isSeq() || root.size() == 0)
            return false;
        size_t index = 0;
        for (const cv::FileNode& item : root) {
            if (index >= images.size() || !readItem(item, *images[index]))
                return false;
            ++index;
        }
        return true;
    } catch (const std::exception&) {
        // The storage throws on text it cannot parse.
        return false;
    }
}

}  // namespace tarkel
