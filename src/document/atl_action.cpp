/*
 * Helpers shared by atl's action rows: splitting a row's argument words and name spellings,
 * printing a running action's fault after its name, and reading a whole argument as a non-negative
 * count.
 */
#include "document/atl_action.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tarkel {

namespace {

// Splits at each occurrence of the separator. An empty text gives no parts, and a separator at the
// very end adds no empty last part: "a, b, " with ", " gives "a" and "b". Two separators in a row
// still give an empty part between them.
std::vector<std::string_view> split(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + separator.size());
    }
    return parts;
}

}  // namespace

std::vector<std::string_view> atlArgumentWords(const AtlAction& action) { return split(action.arguments, " "); }

std::vector<std::string_view> atlActionNames(const AtlAction& action) { return split(action.name, ", "); }

void atlFault(const AtlContext& context, const std::string& text)
{
    std::fprintf(stderr, "atl: %.*s%s\n", static_cast<int>(context.action.size()), context.action.data(),
                 text.c_str());
}

bool readAtlCount(const std::string& text, int& value)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // strtol skips leading blanks and takes a sign, so " 7" reads as 7 and "-0" as 0. The empty
    // text, trailing characters, overflow (errno) and negatives are refused.
    if (text.empty() || *end || errno || v < 0 || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace tarkel
