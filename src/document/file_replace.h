// Writing a file so that a failure never costs the file it was replacing.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace tarkel {

// Creates a temporary file in the folder of `path`, lets `write` fill it and, when `write`
// succeeds and the data reached the disk, renames it over `path`. On any failure the temporary
// file is removed and `path` is left as it was. A replaced file keeps its permissions; a
// symbolic link is followed, so the file it points to is the one replaced.
bool writeFileReplacing(const std::string& path, const std::function<bool(std::FILE*)>& write);

}  // namespace tarkel
