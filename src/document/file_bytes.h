// Whole-file reads for the image readers, which parse from memory so that every offset can be
// checked against the real size of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarkel {

// The file's bytes, or nothing when it cannot be opened or read, is not a regular file, or is
// larger than any raster the readers would accept could need.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path);

}  // namespace tarkel
