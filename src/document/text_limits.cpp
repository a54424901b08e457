/*
 * Counts and cuts UTF-8 text by characters, taking each byte that is not a continuation byte
 * (10xxxxxx) as the start of one.
 */
#include "document/text_limits.h"

namespace tarkel {

namespace {

bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

const char* const kLabelsCut = "Labels longer than 71 characters were cut to 71!";

size_t characterCount(std::string_view text)
{
    size_t count = 0;
    for (char c : text)
        count += !continues(c);
    return count;
}

bool cutToCharacters(std::string& text, size_t characters)
{
    size_t seen = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (continues(text[at]))
            continue;
        // seen counts the lead bytes before this one. At the limit, this byte starts the first
        // character to drop: cutting "héllo" to 2 resizes to 3 bytes, "hé".
        if (seen++ == characters) {
            text.resize(at);
            return true;
        }
    }
    return false;
}

bool fitLabelText(std::string& text) { return cutToCharacters(text, kMaxLabelCharacters); }

}  // namespace tarkel
