#include "document/number_table.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <vector>

#include "document/depth_mapping.h"
#include "document/file_bytes.h"
#include "document/raster_limits.h"

namespace tarkel {

namespace {

// Carriage returns count as white space so that tables with Windows line ends read the same.
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isWhiteSpace(char c) { return isSeparator(c) || c == '\v' || c == '\f'; }

bool isDataLine(std::string_view line)
{
    if (line.empty())
        return true;
    char c = line.front();
    return isWhiteSpace(c) || (c >= '0' && c <= '9') || c == '-' || c == '+';
}

// The standard text-to-number conversion (the longest number the piece begins with, 0 when it
// begins with none), but always in the C locale: a decimal-comma locale must not change what a
// table means.
double pieceValue(std::string_view piece)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string text(piece);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

cv::Mat decodeNumberTable(std::string_view text)
{
    std::vector<float> values;
    std::size_t columns = 0;
    std::size_t rows = 0;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!isDataLine(line))
            continue;
        std::size_t count = 0;
        for (std::size_t at = 0; at < line.size();) {
            if (isSeparator(line[at])) {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < line.size() && !isSeparator(line[end]))
                ++end;
            double value = pieceValue(line.substr(at, end - at));
            float stored = static_cast<float>(value);
            if (!std::isfinite(value) || !std::isfinite(stored))
                return {};
            if (values.size() == static_cast<std::size_t>(kMaxRasterPixels))
                return {};
            values.push_back(stored);
            ++count;
            at = end;
        }
        if (rows == 0 && count == 0)
            continue;  // a blank line before the first values
        if (rows == 0)
            columns = count;
        else if (count != columns)
            return {};
        ++rows;
    }
    if (rows == 0 || !rasterSizeAllowed(static_cast<std::int64_t>(columns), static_cast<std::int64_t>(rows)))
        return {};

    cv::Mat table(static_cast<int>(rows), static_cast<int>(columns), CV_32FC1, values.data());
    DepthMapping mapping;
    return mapToEightBits(table, mapping);
}

cv::Mat readNumberTableFile(const std::string& path)
{
    std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path);
    if (!bytes)
        return {};
    return decodeNumberTable(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace tarkel
