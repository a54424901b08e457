#include "document/bmp_codec.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <optional>

#include "document/file_bytes.h"
#include "document/raster_limits.h"

namespace tarkel {

namespace {

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// One colour channel of a 16 or 32-bit pixel: where its bits are and their largest value.
struct ChannelMask {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
};

struct BmpLayout {
    int width = 0;
    int height = 0;  // always positive; topDown says the row order
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kRgb;
    std::array<ChannelMask, 3> masks;      // red, green, blue
    std::array<cv::Vec3b, 256> palette{};  // blue-green-red; missing entries stay black
    std::array<std::uint8_t, 256> grey{};  // the nearest grey of each palette entry
    std::size_t pixelOffset = 0;
};

std::uint32_t get16(std::span<const std::uint8_t> f, std::size_t at) { return f[at] | f[at + 1] << 8; }

std::uint32_t get32(std::span<const std::uint8_t> f, std::size_t at) { return get16(f, at) | get16(f, at + 2) << 16; }

ChannelMask channelMask(std::uint32_t mask)
{
    ChannelMask m;
    m.mask = mask;
    m.shift = mask ? std::countr_zero(mask) : 0;
    m.max = mask >> m.shift;
    return m;
}

// Channels of fewer than 8 bits are widened by repeating their bits (5-bit 10000 becomes
// 10000100), so that the largest value becomes 255; wider channels keep their top 8 bits.
std::uint8_t channelValue(const ChannelMask& m, std::uint32_t pixel)
{
    const int bits = std::bit_width(m.max);
    if (bits == 0)
        return 0;
    const std::uint32_t v = (pixel & m.mask) >> m.shift;
    if (bits >= 8)
        return static_cast<std::uint8_t>(v >> (bits - 8));
    std::uint32_t widened = 0;
    int filled = 0;
    for (; filled < 8; filled += bits)
        widened = widened << bits | v;
    return static_cast<std::uint8_t>(widened >> (filled - 8));
}

// The grey nearest to a colour in RGB distance: the channel mean, rounded.
std::uint8_t nearestGrey(const cv::Vec3b& c) { return static_cast<std::uint8_t>((c[0] + c[1] + c[2] + 1) / 3); }

bool validDepth(int bitCount, std::uint32_t compression)
{
    switch (compression) {
    case kRgb:
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
    case kRle8: return bitCount == 8;
    case kRle4: return bitCount == 4;
    case kBitFields:
    case kAlphaBitFields: return bitCount == 16 || bitCount == 32;
    default: return false;
    }
}

std::optional<BmpLayout> parseLayout(std::span<const std::uint8_t> f)
{
    if (f.size() < 18 || f[0] != 'B' || f[1] != 'M')
        return std::nullopt;
    const std::uint32_t headerSize = get32(f, 14);
    if (headerSize > f.size() - 14)
        return std::nullopt;
    BmpLayout l;
    std::int64_t height = 0;
    std::uint32_t colorsUsed = 0;
    std::size_t paletteEntrySize = 4;
    if (headerSize == 12) {  // OS/2 1.x: 16-bit unsigned sizes, 3-byte palette entries
        l.width = static_cast<int>(get16(f, 18));
        height = get16(f, 20);
        l.bitCount = static_cast<int>(get16(f, 24));
        paletteEntrySize = 3;
    } else if ((headerSize >= 16 && headerSize <= 64) || headerSize == 108 || headerSize == 124) {
        // OS/2 2.x headers may stop after any field; the fields left out read as zero.
        auto field = [&](std::size_t at, std::size_t size) -> std::uint32_t {
            if (at + size > 14 + headerSize)
                return 0;
            return size == 2 ? get16(f, at) : get32(f, at);
        };
        l.width = static_cast<std::int32_t>(field(18, 4));
        height = static_cast<std::int32_t>(field(22, 4));
        l.bitCount = static_cast<int>(field(28, 2));
        l.compression = field(30, 4);
        colorsUsed = field(46, 4);
        // The 64-byte OS/2 header gives 3 and 4 to Huffman 1D and RLE24, which are not read.
        if (headerSize == 64 && (l.compression == 3 || l.compression == 4))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!validDepth(l.bitCount, l.compression))
        return std::nullopt;
    l.topDown = height < 0;
    height = std::abs(height);
    if (l.topDown && (l.compression == kRle4 || l.compression == kRle8))
        return std::nullopt;
    if (!rasterSizeAllowed(l.width, height))
        return std::nullopt;
    l.height = static_cast<int>(height);

    std::size_t paletteOffset = 14 + headerSize;
    if (l.compression == kBitFields || l.compression == kAlphaBitFields) {
        std::size_t masksAt = paletteOffset;
        if (headerSize >= 52 && headerSize != 64) {
            masksAt = 54;
        } else {
            paletteOffset += l.compression == kAlphaBitFields ? 16 : 12;
            if (paletteOffset > f.size())
                return std::nullopt;
        }
        for (std::size_t c = 0; c < 3; ++c)
            l.masks[c] = channelMask(get32(f, masksAt + 4 * c));
    } else if (l.bitCount == 16) {
        l.masks = {channelMask(0x7C00), channelMask(0x03E0), channelMask(0x001F)};
    } else if (l.bitCount == 32) {
        l.masks = {channelMask(0xFF0000), channelMask(0xFF00), channelMask(0xFF)};
    }

    if (l.bitCount <= 8) {
        std::size_t entries = std::size_t{1} << l.bitCount;
        if (colorsUsed != 0 && colorsUsed < entries)
            entries = colorsUsed;
        if (entries * paletteEntrySize > f.size() - paletteOffset)
            return std::nullopt;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = &f[paletteOffset + i * paletteEntrySize];
            l.palette[i] = cv::Vec3b(e[0], e[1], e[2]);
        }
        for (std::size_t i = 0; i < 256; ++i)
            l.grey[i] = nearestGrey(l.palette[i]);
    }

    // Pixel data inside the headers, or beyond the end, marks a damaged file.
    l.pixelOffset = get32(f, 10);
    if (l.pixelOffset < 14 + headerSize || l.pixelOffset >= f.size())
        return std::nullopt;
    return l;
}

// Writes the pixel of a palette index at column x: its grey on a grey raster, else its colour.
void putIndexed(const BmpLayout& l, std::uint8_t* row, bool grey, std::int64_t x, std::uint8_t index)
{
    if (grey) {
        row[x] = l.grey[index];
    } else {
        const cv::Vec3b& c = l.palette[index];
        std::copy(&c[0], &c[0] + 3, row + 3 * x);
    }
}

bool decodeRows(std::span<const std::uint8_t> f, const BmpLayout& l, cv::Mat& raster)
{
    const std::uint64_t stride = (static_cast<std::uint64_t>(l.width) * l.bitCount + 31) / 32 * 4;
    if (stride * static_cast<std::uint64_t>(l.height) > f.size() - l.pixelOffset)
        return false;
    for (int fileRow = 0; fileRow < l.height; ++fileRow) {
        const std::uint8_t* in = &f[l.pixelOffset + fileRow * stride];
        const int row = l.topDown ? fileRow : l.height - 1 - fileRow;
        std::uint8_t* out = raster.ptr(row);
        switch (l.bitCount) {
        case 1:
        case 4:
        case 8: {
            const int perByte = 8 / l.bitCount;
            const int mask = (1 << l.bitCount) - 1;
            for (int x = 0; x < l.width; ++x) {
                const int shift = (perByte - 1 - x % perByte) * l.bitCount;
                putIndexed(l, out, raster.channels() == 1, x,
                           static_cast<std::uint8_t>(in[x / perByte] >> shift & mask));
            }
            break;
        }
        case 24: std::copy(in, in + 3 * static_cast<std::size_t>(l.width), out); break;
        default: {  // 16 and 32 bits, through the channel masks
            const std::size_t bytes = static_cast<std::size_t>(l.bitCount / 8);
            for (int x = 0; x < l.width; ++x) {
                const std::size_t at = l.pixelOffset + fileRow * stride + x * bytes;
                const std::uint32_t pixel = bytes == 2 ? get16(f, at) : get32(f, at);
                out[3 * x] = channelValue(l.masks[2], pixel);
                out[3 * x + 1] = channelValue(l.masks[1], pixel);
                out[3 * x + 2] = channelValue(l.masks[0], pixel);
            }
            break;
        }
        }
    }
    return true;
}

// Pixels the run-length data skips (delta moves, early line and bitmap ends) take palette entry
// 0; pixels a run puts past the row's end are dropped. The raster is filled once and then only
// the coded pixels are written, so the work follows the size of the data, not the declared size.
bool decodeRle(std::span<const std::uint8_t> f, const BmpLayout& l, cv::Mat& raster)
{
    const bool four = l.compression == kRle4;
    const bool grey = raster.channels() == 1;
    if (grey)
        raster.setTo(cv::Scalar(l.grey[0]));
    else
        raster.setTo(cv::Scalar(l.palette[0][0], l.palette[0][1], l.palette[0][2]));
    const std::size_t end = f.size();
    std::size_t pos = l.pixelOffset;
    std::int64_t x = 0;
    std::int64_t y = 0;  // file row, counted from the bottom
    auto put = [&](std::int64_t count, auto indexAt) {
        if (y < l.height) {
            std::uint8_t* row = raster.ptr(static_cast<int>(l.height - 1 - y));
            for (std::int64_t i = 0; i < count && x + i < l.width; ++i)
                putIndexed(l, row, grey, x + i, indexAt(i));
        }
        x += count;
    };
    bool ended = false;
    while (!ended && y < l.height) {
        if (end - pos < 2)
            return false;  // cut short: the end-of-bitmap code is missing
        const std::uint8_t n = f[pos];
        const std::uint8_t c = f[pos + 1];
        pos += 2;
        if (n > 0) {
            put(n, [&](std::int64_t i) -> std::uint8_t { return four ? (i % 2 ? c & 15 : c >> 4) : c; });
        } else if (c == 0) {
            x = 0;
            ++y;
        } else if (c == 1) {
            ended = true;
        } else if (c == 2) {
            if (end - pos < 2)
                return false;
            x += f[pos];
            y += f[pos + 1];
            pos += 2;
        } else {
            const std::size_t bytes = four ? (c + 1u) / 2 : c;
            if (end - pos < bytes)
                return false;
            const std::uint8_t* run = &f[pos];
            put(c, [&](std::int64_t i) -> std::uint8_t {
                return four ? (i % 2 ? run[i / 2] & 15 : run[i / 2] >> 4) : run[i];
            });
            // Absolute runs are padded to a 16-bit boundary.
            pos += std::min(end - pos, bytes + bytes % 2);
        }
    }
    return true;
}

}  // namespace

cv::Mat decodeBmp(std::span<const std::uint8_t> file)
{
    std::optional<BmpLayout> layout = parseLayout(file);
    if (!layout)
        return {};
    cv::Mat raster(layout->height, layout->width, layout->bitCount == 8 ? CV_8UC1 : CV_8UC3);
    const bool rle = layout->compression == kRle4 || layout->compression == kRle8;
    const bool ok = rle ? decodeRle(file, *layout, raster) : decodeRows(file, *layout, raster);
    return ok ? raster : cv::Mat();
}

cv::Mat readBmpFile(const std::string& path)
{
    std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path);
    return bytes ? decodeBmp(*bytes) : cv::Mat();
}

}  // namespace tarkel
