#include "annotation/yaml_tree.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdlib>

namespace tarkel {

namespace {

// Deep enough for any file the storage writes (an annotation nests five levels), shallow
// enough that no input can exhaust the stack.
constexpr int kMaxDepth = 64;

// Thrown at the first thing the reader refuses; caught in parseYaml only.
struct Refused {};

[[noreturn]] void refuse() { throw Refused{}; }

struct Reader {
    std::string_view text;
    size_t pos = 0;
    size_t lineStart = 0;
};

bool atEnd(const Reader& r) { return r.pos >= r.text.size(); }
char peek(const Reader& r, size_t ahead = 0) { return r.pos + ahead < r.text.size() ? r.text[r.pos + ahead] : '\0'; }
size_t column(const Reader& r) { return r.pos - r.lineStart; }
bool at(const Reader& r, std::string_view s) { return r.text.substr(r.pos).starts_with(s); }

// Bytes from the blank up (UTF-8 included) may stand in scalars; tabs and other control
// characters may not stand anywhere, as in the storage.
bool printable(char c) { return static_cast<unsigned char>(c) >= 0x20; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int hexValue(char c)
{
    return isDigit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Moves past blanks, comments and line ends to the next content; false at the end of the text.
// Content left of `minIndent` refuses the text.
bool skipSpaces(Reader& r, size_t minIndent)
{
    while (!atEnd(r)) {
        char c = r.text[r.pos];
        if (c == ' ') {
            ++r.pos;
        } else if (c == '#') {
            size_t end = r.text.find('\n', r.pos);
            r.pos = end == std::string_view::npos ? r.text.size() : end;
        } else if (c == '\n' || (c == '\r' && peek(r, 1) == '\n')) {
            r.pos += c == '\r' ? 2 : 1;
            r.lineStart = r.pos;
        } else if (printable(c)) {
            if (column(r) < minIndent)
                refuse();
            return true;
        } else {
            refuse();
        }
    }
    return false;
}

// A key up to its colon on the same line, blanks before the colon dropped.
std::string readKey(Reader& r)
{
    if (peek(r) == '-')
        refuse();
    size_t start = r.pos;
    while (!atEnd(r) && printable(r.text[r.pos]) && r.text[r.pos] != ':')
        ++r.pos;
    if (peek(r) != ':')
        refuse();
    size_t end = r.pos++;
    while (end > start && r.text[end - 1] == ' ')
        --end;
    if (end == start)
        refuse();
    return std::string(r.text.substr(start, end - start));
}

bool startsNumber(char c, char d)
{
    return isDigit(c) || ((c == '-' || c == '+') && (isDigit(d) || d == '.')) || (c == '.' && isAlnum(d));
}

// Digits, then "." or "e" make a real; otherwise an integer in C notation, wrapped to 32 bits.
YamlNode readNumber(Reader& r)
{
    // strtol and strtod need a terminated text: give them the longest run they could read.
    size_t end = r.pos;
    while (end < r.text.size() &&
           (isAlnum(r.text[end]) || r.text[end] == '.' || r.text[end] == '+' || r.text[end] == '-'))
        ++end;
    std::string token(r.text.substr(r.pos, end - r.pos));
    size_t digits = token[0] == '-' || token[0] == '+' ? 1 : 0;
    while (digits < token.size() && isDigit(token[digits]))
        ++digits;
    YamlNode node;
    char* stop = nullptr;
    if (digits < token.size() && (token[digits] == '.' || token[digits] == 'e')) {
        // The file's decimal point is a dot whatever the user's locale.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        node.kind = YamlNode::Kind::Real;
        node.real = strtod_l(token.c_str(), &stop, cLocale);
    } else {
        node.kind = YamlNode::Kind::Integer;
        node.integer = static_cast<int>(std::strtoll(token.c_str(), &stop, 0));
    }
    if (stop == token.c_str())
        refuse();
    r.pos += stop - token.c_str();
    return node;
}

// After a backslash in double quotes: \" \' \\ \n \r \t, \xHH and octal \ooo; any other
// escaped character is dropped, as the storage drops it.
void readEscape(Reader& r, std::string& out)
{
    char d = peek(r);
    if (atEnd(r) || !printable(d))
        refuse();
    ++r.pos;
    switch (d) {
    case '"':
    case '\'':
    case '\\': out += d; return;
    case 'n': out += '\n'; return;
    case 'r': out += '\r'; return;
    case 't': out += '\t'; return;
    default: break;
    }
    if (d == 'x') {
        int value = 0, count = 0;
        for (; count < 2 && hexValue(peek(r)) >= 0; ++count, ++r.pos)
            value = value * 16 + hexValue(peek(r));
        out += count ? static_cast<char>(value) : 'x';
    } else if (d >= '0' && d <= '7') {
        int value = d - '0';
        for (int count = 1; count < 3 && peek(r) >= '0' && peek(r) <= '7'; ++count, ++r.pos)
            value = value * 8 + (peek(r) - '0');
        out += static_cast<char>(value);
    }
}

// A quoted scalar on one line: '' stands for ' in single quotes, backslash escapes work in
// double quotes.
YamlNode readQuoted(Reader& r)
{
    char quote = r.text[r.pos++];
    YamlNode node;
    for (;;) {
        char c = peek(r);
        if (atEnd(r) || !printable(c))
            refuse();
        ++r.pos;
        if (c == quote && !(quote == '\'' && peek(r) == '\''))
            return node;
        if (c == quote)
            ++r.pos;  // the second of two single quotes
        if (c == '\\' && quote == '"')
            readEscape(r, node.text);
        else
            node.text += c;
    }
}

YamlNode readValue(Reader& r, size_t minIndent, bool inFlow, int depth);

// "[ a, b ]" or "{ k: a, l: b }", possibly over several lines indented past the parent.
YamlNode readFlow(Reader& r, size_t minIndent, bool inFlow, int depth)
{
    bool map = r.text[r.pos++] == '{';
    char close = map ? '}' : ']';
    size_t indent = minIndent + (inFlow ? 0 : 1);
    YamlNode node;
    node.kind = map ? YamlNode::Kind::Map : YamlNode::Kind::Sequence;
    for (;;) {
        if (!skipSpaces(r, indent))
            refuse();
        char c = peek(r);
        if (c == ']' || c == '}') {
            if (c != close)
                refuse();
            ++r.pos;
            return node;
        }
        if (!node.items.empty()) {
            if (c != ',')
                refuse();
            ++r.pos;
            if (!skipSpaces(r, indent) || peek(r) == close)
                refuse();  // a trailing comma
        }
        if (map) {
            node.keys.push_back(readKey(r));
            if (!skipSpaces(r, indent))
                refuse();
        }
        node.items.push_back(readValue(r, indent, true, depth + 1));
    }
}

// Items that start with "-", or keys, all at the column of the first; the collection ends at a
// line indented less, at "..." or at the end of the text.
YamlNode readBlock(Reader& r, bool sequence, int depth)
{
    size_t indent = column(r);
    YamlNode node;
    node.kind = sequence ? YamlNode::Kind::Sequence : YamlNode::Kind::Map;
    for (;;) {
        if (!sequence)
            node.keys.push_back(readKey(r));
        else if (peek(r) == '-')
            ++r.pos;
        else
            refuse();
        if (!skipSpaces(r, indent + 1))
            refuse();
        node.items.push_back(readValue(r, indent + 1, false, depth + 1));
        if (!skipSpaces(r, 0) || column(r) < indent)
            return node;
        if (column(r) > indent)
            refuse();
        if (at(r, "..."))
            return node;
    }
}

// A plain scalar runs to the end of the line, or in a flow to the next ",", "]" or "}"; outside
// a flow, a colon on the line makes it the first key of a block map.
YamlNode readPlainOrBlock(Reader& r, bool inFlow, int depth)
{
    char c = peek(r);
    if (!inFlow && c == '-')
        return readBlock(r, true, depth);
    if (!inFlow && (c == '?' || c == '|' || c == '>'))
        refuse();  // complex keys and multi-line literals
    size_t end = r.pos;
    auto ends = [&](char e) { return inFlow ? e == ',' || e == ']' || e == '}' : e == ':'; };
    while (end < r.text.size() && printable(r.text[end]) && !ends(r.text[end]))
        ++end;
    if (end == r.pos)
        refuse();
    if (!inFlow && end < r.text.size() && r.text[end] == ':')
        return readBlock(r, false, depth);
    size_t last = end;
    while (last > r.pos && r.text[last - 1] == ' ')
        --last;
    YamlNode node;
    node.text = r.text.substr(r.pos, last - r.pos);
    r.pos = end;
    return node;
}

YamlNode readValue(Reader& r, size_t minIndent, bool inFlow, int depth)
{
    if (depth > kMaxDepth)
        refuse();
    char c = peek(r), d = peek(r, 1);
    if (c == '!')
        refuse();  // type tags: no annotation file has them
    if (startsNumber(c, d))
        return readNumber(r);
    if (c == '\'' || c == '"')
        return readQuoted(r);
    if (c == '[' || c == '{')
        return readFlow(r, minIndent, inFlow, depth);
    return readPlainOrBlock(r, inFlow, depth);
}

bool supportedVersion(const Reader& r) { return at(r, "%YAML:1.") || at(r, "%YAML 1."); }

}  // namespace

std::optional<YamlNode> parseYaml(std::string_view text)
{
    Reader r{text};
    if (!supportedVersion(r))
        return std::nullopt;
    try {
        // Directive lines and a "---" come before the root, which is a block collection.
        for (;;) {
            if (!skipSpaces(r, 0))
                return std::nullopt;
            if (peek(r) == '%') {
                if (at(r, "%YAML") && !supportedVersion(r))
                    return std::nullopt;
                size_t end = text.find('\n', r.pos);
                r.pos = end == std::string_view::npos ? text.size() : end;
            } else if (at(r, "---")) {
                r.pos += 3;
            } else {
                break;
            }
        }
        char c = peek(r);
        if (!(c == '-' || c == '_' || isAlnum(c)))
            return std::nullopt;
        YamlNode root = readValue(r, 0, false, 0);
        if (root.kind != YamlNode::Kind::Sequence && root.kind != YamlNode::Kind::Map)
            return std::nullopt;
        // Whatever follows a "..." belongs to later documents.
        if (skipSpaces(r, 0) && !at(r, "..."))
            return std::nullopt;
        return root;
    } catch (const Refused&) {
        return std::nullopt;
    }
}

const YamlNode* findKey(const YamlNode& map, std::string_view key)
{
    for (size_t i = 0; i < map.keys.size(); ++i)
        if (map.keys[i] == key)
            return &map.items[i];
    return nullptr;
}

}  // namespace tarkel
