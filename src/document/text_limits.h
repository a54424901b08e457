// Texts counted and cut in characters: tags and labels are UTF-8, and the database columns that
// hold them (char(30), varchar(71)) count characters, not bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarkel {

// The number of characters: the bytes that do not continue a UTF-8 sequence.
size_t characterCount(std::string_view text);
// Cuts the text to at most `characters` characters, never inside one; true when it was longer.
bool cutToCharacters(std::string& text, size_t characters);

// The longest label text, on every way a label comes in (typed, annotation files, database).
constexpr size_t kMaxLabelCharacters = 71;
// Cuts a label's text to kMaxLabelCharacters; true when it was longer, which the caller says
// with kLabelsCut.
bool fitLabelText(std::string& text);
extern const char* const kLabelsCut;

}  // namespace tarkel
