// The YAML reader under the annotation files: how scalars are typed and unescaped, and which
// layouts of the storage it takes.
#include <gtest/gtest.h>

#include <string>

#include "annotation/yaml_tree.h"

namespace tarkel {
namespace {

using Kind = YamlNode::Kind;

// The one value of "- [ <value> ]".
std::optional<YamlNode> flowValue(const std::string& value)
{
    // The value goes into a one-item flow sequence inside a block sequence; a failed parse or any
    // other shape gives nullopt, which is how the refused values show.
    std::optional<YamlNode> root = parseYaml("%YAML:1.0\n- [ " + value + " ]\n");
    if (!root || root->items.size() != 1 || root->items[0].items.size() != 1)
        return std::nullopt;
    return root->items[0].items[0];
}

TEST(YamlTree, ScalarsAreTypedAndUnescapedAsTheStorageDoes)
{
    struct Case {
        const char* value;
        Kind kind;
        // Only Integer and Real cases read number, and only String cases read text.
        double number;  // an integer's or a real's value
        std::string text;
    } cases[] = {
        {"13160664", Kind::Integer, 13160664, ""},
        {"-7", Kind::Integer, -7, ""},
        {"+7", Kind::Integer, 7, ""},
        {"0x1F", Kind::Integer, 31, ""},
        {"010", Kind::Integer, 8, ""},
        {"99999999999", Kind::Integer, 1215752191, ""},  // wrapped to 32 bits
        {"12.5", Kind::Real, 12.5, ""},
        {"1.2500000000000000e+01", Kind::Real, 12.5, ""},
        {"-.5", Kind::Real, -0.5, ""},
        {"1e30", Kind::Real, 1e30, ""},
        {"plain words  ", Kind::String, 0, "plain words"},
        {"e5", Kind::String, 0, "e5"},
        {"a # not a comment", Kind::String, 0, "a # not a comment"},
        {"\"42\"", Kind::String, 0, "42"},
        {"\"q\\\" a\\' b\\\\ n\\n r\\r t\\t\"", Kind::String, 0, "q\" a' b\\ n\n r\r t\t"},
        {"\"\\x07bell \\101\\q\"", Kind::String, 0,
         "\x07"
         "bell A"},
        {"'it''s \\n'", Kind::String, 0, "it's \\n"},
        {"\"\xc3\xa9t\xc3\xa9\"", Kind::String, 0, "\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases) {
        // Integers take hex (0x1F is 31) and leading-zero octal (010 is 8), and 99999999999 is
        // taken modulo 2^32 to 1215752191. Trailing spaces are trimmed, "e5" stays a string and a
        // '#' inside the flow is kept as text. In double quotes \101 is 'A' and the unknown \q
        // yields nothing; in single quotes '' is an apostrophe and a backslash stays literal.
        std::optional<YamlNode> node = flowValue(c.value);
        ASSERT_TRUE(node) << c.value;
        EXPECT_EQ(node->kind, c.kind) << c.value;
        if (c.kind == Kind::Integer)
            EXPECT_EQ(node->integer, c.number) << c.value;
        else if (c.kind == Kind::Real)
            EXPECT_DOUBLE_EQ(node->real, c.number) << c.value;
        else
            EXPECT_EQ(node->text, c.text) << c.value;
    }
    // Refused: unclosed quotes, a tab inside quotes, a tag, and numbers that stop partway.
    for (const char* refused : {"\"open", "'open", "\"tab\tin quotes\"", "!!str x", "1.5.5", "12abc", "0x"})
        EXPECT_FALSE(flowValue(refused)) << refused;
}

TEST(YamlTree, TakesTheLayoutsOfTheStorage)
{
    // Comments, CRLF line ends, a flow map over two lines, a block map in a block sequence,
    // and a document end after which anything may follow.
    std::optional<YamlNode> root = parseYaml(
        "%YAML 1.0\r\n# a comment\r\n---\r\n"
        "- { id:1, vtx:[ 1,\r\n     2 ] }  # the first\r\n"
        "-\r\n   id: 2\r\n   id: 3\r\n   vtx:\r\n      [ ]\r\n"
        "...\r\n--- whatever\r\n\t");
    // The root is a sequence of two maps: the first a flow map broken across a CRLF, the second a
    // block map whose vtx takes an empty flow sequence from the deeper next line. Everything after
    // "..." is ignored.
    ASSERT_TRUE(root);
    ASSERT_EQ(root->kind, Kind::Sequence);
    ASSERT_EQ(root->items.size(), 2u);
    const YamlNode& first = root->items[0];
    ASSERT_EQ(first.kind, Kind::Map);
    ASSERT_TRUE(findKey(first, "vtx"));
    EXPECT_EQ(findKey(first, "vtx")->items.size(), 2u);
    // With a repeated key, findKey returns the first value, 2 and not 3.
    EXPECT_EQ(findKey(root->items[1], "id")->integer, 2);  // the first of two equal keys
    EXPECT_TRUE(findKey(root->items[1], "vtx")->items.empty());
    EXPECT_FALSE(findKey(first, "lab"));

    struct Case {
        const char* what;
        std::string text;
    } refused[] = {
        {"another version", "%YAML:2.0\n- 1\n"},
        {"no version line", "- 1\n"},
        {"a scalar root", "%YAML:1.0\nplain\n"},
        {"a flow root", "%YAML:1.0\n[ 1 ]\n"},
        {"nothing after the version", "%YAML:1.0\n# only a comment\n"},
        {"a value indented less than its key", "%YAML:1.0\n-\n   cnt:\n   []\n"},
        {"an item indented more than the one before", "%YAML:1.0\n- 1\n - 2\n"},
        {"a key without a value", "%YAML:1.0\n-\n   cnt:\n"},
        {"a wrong closing bracket", "%YAML:1.0\n- [ 1 }\n"},
        {"a missing comma", "%YAML:1.0\n- [ 1 2 ]\n"},
        {"a multi-line literal", "%YAML:1.0\n- |\n   text\n"},
        {"a NUL byte", std::string("%YAML:1.0\n- [ 1, \0 ]\n", 21)},
    };
    // The NUL case builds its string with an explicit length of 21 so that the embedded zero byte
    // is kept instead of ending the literal.
    for (const Case& c : refused)
        EXPECT_FALSE(parseYaml(c.text)) << c.what;
}

}  // namespace
}  // namespace tarkel
