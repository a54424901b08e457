// Tables of numbers in text, read as grey images: one text line per image row.
#pragma once

#include <string>
#include <string_view>

#include <opencv2/core.hpp>

namespace tarkel {

// Reads a table whose values are separated by blanks, tabs and line ends (commas do not
// separate). A line whose first character is not white space, a digit, '-' or '+' is a header
// and is skipped. Blank lines before the first line with values are ignored; after it, every
// data line, a blank one included, must hold as many values as the first. Each piece is read as
// the longest number it begins with (0 when it begins with none). The values are stretched
// onto 0..255, the smallest to 0 and the largest to 255; a table whose values are all equal gives
// a black raster. The raster is columns wide and rows high. An empty or uneven table, or one
// holding a value that is not a finite 32-bit float, gives an empty Mat.
cv::Mat decodeNumberTable(std::string_view text);

// decodeNumberTable on the named file; an empty Mat when it cannot be read.
cv::Mat readNumberTableFile(const std::string& path);

}  // namespace tarkel
