// Small text helpers every layer uses: printf into a string, and lower case.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarkel {

// printf's formatting into a string of whatever length the values need.
template <typename... Values>
std::string formatted(const char* format, Values... values)
{
    int length = std::snprintf(nullptr, 0, format, values...);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// ASCII letters in lower case; every other byte as it is.
inline std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace tarkel
