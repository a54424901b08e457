// The node tree of a YAML 1.0 text in the subset that OpenCV's file storage writes and reads:
// a "%YAML:1.x" first line, block and flow sequences and maps, plain, single- and double-quoted
// scalars, comments. Scalars are typed as that storage types them: a plain scalar that starts
// like a number is an integer (decimal, 0x hex or 0 octal) or, with a "." or "e" after its
// digits, a real; everything else is a string.
//
// The reader moves forward through the text on every step and nests no deeper than a fixed
// limit, so any input ends, in time linear in its length.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarkel {

struct YamlNode {
    enum class Kind { Integer, Real, String, Sequence, Map };
    Kind kind = Kind::String;
    int integer = 0;
    double real = 0;
    std::string text;               // a string's value
    std::vector<YamlNode> items;    // a sequence's items, a map's values
    std::vector<std::string> keys;  // a map's keys, one per value
};

// The root collection of the text's first document; nothing when the text is not such a
// document (a different first line, a syntax error, a tab, a nesting deeper than the limit).
std::optional<YamlNode> parseYaml(std::string_view text);

// The value of the first `key` of a map; null when the map has no such key.
const YamlNode* findKey(const YamlNode& map, std::string_view key);

}  // namespace tarkel
