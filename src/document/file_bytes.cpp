#include "document/file_bytes.h"

#include <cstdio>
#include <sys/stat.h>

#include "document/raster_limits.h"

namespace tarkel {

namespace {

// Four bytes per pixel of the largest raster, plus room for headers and palettes.
constexpr std::int64_t kMaxFileBytes = 4 * kMaxRasterPixels + (std::int64_t{1} << 20);

}  // namespace

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> result;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxFileBytes) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
        // One byte more than expected must hit the end: the file did not grow while we read it.
        std::uint8_t extra;
        if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fread(&extra, 1, 1, file) == 0 &&
            !std::ferror(file))
            result = std::move(bytes);
    }
    std::fclose(file);
    return result;
}

}  // namespace tarkel
