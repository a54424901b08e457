#include "document/tiff_codec.h"

#include "document/file_replace.h"
#include "document/raster_limits.h"
#include "document/raster_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <unordered_set>

namespace tarkel {
namespace {

constexpr uint32_t kShort = 3;
constexpr uint32_t kLong = 4;
constexpr size_t kChunkBytes = 256 << 10;  // staging for colour rows: stays in the cache

enum TagNumber : uint32_t {
    kNewSubfileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanarConfiguration = 284,
    kColorMap = 320,
    kTileWidth = 322,
    kTileLength = 323,
    kTileOffsets = 324,
    kTileByteCounts = 325,
};

// One parsed directory entry. dataOffset is where its values lie: inside the entry itself when
// they fit in its four value bytes (as TIFF stores them), else at the offset the entry gives.
struct TiffTag {
    uint32_t tag;
    uint32_t type;
    uint32_t count;
    uint32_t value;  // the 16-bit value of a single SHORT, else the value field as a whole
    uint64_t dataOffset;
};

struct TiffDirectories {
    std::vector<uint32_t> entriesPerPage;
    std::vector<TiffTag> tags;  // every page's entries, page after page
};

// The file being read, in memory or open on a descriptor, and its byte order. A file on disk is
// read piece by piece, so that pixel bytes go straight from it into the rasters, copied once.
struct TiffSource {
    std::span<const uint8_t> memory;  // the whole file, when fd < 0
    int fd = -1;
    uint64_t size = 0;
    bool bigEndian = false;

    bool holds(uint64_t pos, uint64_t length) const { return pos <= size && length <= size - pos; }
    // Copies length bytes from pos on; false when they are not all in the file.
    bool read(uint64_t pos, size_t length, uint8_t* out) const
    {
        if (!holds(pos, length))
            return false;
        if (length == 0)
            return true;
        if (fd < 0) {
            std::memcpy(out, memory.data() + pos, length);
            return true;
        }
        for (size_t done = 0; done < length;) {
            const ssize_t n = pread(fd, out + done, length - done, off_t(pos + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;  // the file shrank under us
            done += size_t(n);
        }
        return true;
    }
    uint32_t u16(const uint8_t* p) const { return bigEndian ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0]; }
    uint32_t u32(const uint8_t* p) const
    {
        return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                         : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};

using Palette = std::array<cv::Vec3b, 256>;  // blue, green, red

// Closes the descriptor it holds when it goes out of scope.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

std::optional<TiffDirectories> parseTiffDirectories(const TiffSource& file, uint32_t first, std::string& error)
{
    TiffDirectories dirs;
    std::unordered_set<uint32_t> visited;
    std::vector<uint8_t> dir;
    for (uint32_t at = first; at != 0;) {
        if (!visited.insert(at).second) {
            error = "the directory chain loops";
            return std::nullopt;
        }
        uint8_t countBytes[2];
        if (!file.read(at, 2, countBytes)) {
            error = "a directory lies outside the file";
            return std::nullopt;
        }
        const uint32_t entries = file.u16(countBytes);
        dir.resize(12 * size_t(entries) + 4);
        if (!file.read(at + 2ull, dir.size(), dir.data())) {
            error = "a directory lies outside the file";
            return std::nullopt;
        }
        dirs.entriesPerPage.push_back(entries);
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* entry = dir.data() + 12 * size_t(i);
            TiffTag tag{file.u16(entry), file.u16(entry + 2), file.u32(entry + 4), 0, 0};
            tag.value = tag.type == kShort && tag.count == 1 ? file.u16(entry + 8) : file.u32(entry + 8);
            const uint64_t valueBytes = uint64_t(tag.count) * (tag.type == kShort ? 2 : 4);
            tag.dataOffset = valueBytes <= 4 ? at + 2ull + 12ull * i + 8 : file.u32(entry + 8);
            dirs.tags.push_back(tag);
        }
        at = file.u32(dir.data() + 12 * size_t(entries));
    }
    if (dirs.entriesPerPage.empty()) {
        error = "the file has no page";
        return std::nullopt;
    }
    return dirs;
}

// The values of a SHORT or LONG entry; nothing for other types or values outside the file.
std::optional<std::vector<uint32_t>> tagValues(const TiffSource& file, const TiffTag& tag)
{
    if (tag.type != kShort && tag.type != kLong)
        return std::nullopt;
    const uint32_t size = tag.type == kShort ? 2 : 4;
    if (!file.holds(tag.dataOffset, uint64_t(tag.count) * size))
        return std::nullopt;
    std::vector<uint8_t> bytes(size_t(tag.count) * size);
    if (!file.read(tag.dataOffset, bytes.size(), bytes.data()))
        return std::nullopt;
    std::vector<uint32_t> values(tag.count);
    for (uint32_t i = 0; i < tag.count; ++i) {
        const uint8_t* p = bytes.data() + size_t(i) * size;
        values[i] = size == 2 ? file.u16(p) : file.u32(p);
    }
    return values;
}

std::optional<uint32_t> singleValue(const TiffTag& tag)
{
    if (tag.count != 1 || (tag.type != kShort && tag.type != kLong))
        return std::nullopt;
    return tag.value;
}

Palette invertedGreyPalette()
{
    Palette palette;
    for (int k = 0; k < 256; ++k)
        palette[k] = cv::Vec3b::all(uint8_t(255 - k));
    return palette;
}

// A ColorMap holds all reds, then all greens, then all blues, as 16-bit values.
std::optional<Palette> colorMapPalette(const TiffSource& file, const TiffTag& tag)
{
    const auto values = tagValues(file, tag);
    if (!values || values->size() < 3)
        return std::nullopt;
    const size_t m = std::min<size_t>(values->size() / 3, 256);
    Palette palette{};  // values past a short map show black
    for (size_t i = 0; i < m; ++i) {
        palette[i] =
            cv::Vec3b(uint8_t((*values)[2 * m + i] >> 8), uint8_t((*values)[m + i] >> 8), uint8_t((*values)[i] >> 8));
    }
    return palette;
}

cv::Mat applyPalette(const cv::Mat& indices, const Palette& palette)
{
    cv::Mat colour(indices.size(), CV_8UC3);
    for (int y = 0; y < indices.rows; ++y) {
        const uint8_t* in = indices.ptr<uint8_t>(y);
        cv::Vec3b* out = colour.ptr<cv::Vec3b>(y);
        for (int x = 0; x < indices.cols; ++x)
            out[x] = palette[in[x]];
    }
    return colour;
}

// The pixel bytes of a page's strips as one stream: a row may span strips, and a strip need not
// end on a row or pixel boundary.
struct StripReader {
    const TiffSource& file;
    const std::vector<uint32_t>& offsets;
    const std::vector<uint32_t>& counts;
    size_t strip = 0;
    uint32_t used = 0;  // bytes of the current strip already taken

    // The next length bytes of the stream; past the last strip they are zero (black rows).
    bool next(uint8_t* out, size_t length)
    {
        while (length) {
            if (strip == offsets.size()) {
                std::memset(out, 0, length);
                return true;
            }
            const size_t piece = std::min<size_t>(counts[strip] - used, length);
            if (!file.read(uint64_t(offsets[strip]) + used, piece, out))
                return false;
            out += piece;
            length -= piece;
            used += uint32_t(piece);
            if (used == counts[strip]) {
                ++strip;
                used = 0;
            }
        }
        return true;
    }
};

// What a page's tags say about its pixels.
struct PageLayout {
    uint32_t width = 0, height = 0, channels = 0, samples = 0;
    bool separatePlanes = false, plainGrey = false;
    const TiffTag* offsetsTag = nullptr;
    const TiffTag* countsTag = nullptr;
    std::optional<Palette> palette;
};

// Reads the tags of one page into the layout; the reason when a tag holds what is not read.
const char* readPageTags(const TiffSource& file, std::span<const TiffTag> tags, PageLayout& page)
{
    for (const TiffTag& tag : tags) {
        switch (tag.tag) {
        case kImageWidth:
        case kImageLength: {
            const auto side = singleValue(tag);
            if (!side || *side < 1 || *side > kMaxTiffSide)
                return "width or height outside 1..25000";
            (tag.tag == kImageWidth ? page.width : page.height) = *side;
            break;
        }
        case kBitsPerSample: {
            const auto bits = tagValues(file, tag);
            if (!bits || (bits->size() != 1 && bits->size() != 3) ||
                std::any_of(bits->begin(), bits->end(), [](uint32_t b) { return b != 8; }))
                return "only 8 bits per sample are read";
            page.channels = uint32_t(bits->size());
            break;
        }
        case kCompression:
            if (singleValue(tag) != 1u)
                return "compressed pages are not read";
            break;
        case kPhotometric: {
            // 0..3 are grey or colour as stored; the others (CMYK, YCbCr, Lab...) would show wrong.
            const auto photometric = singleValue(tag);
            if (!photometric || *photometric > 3)
                return "photometric interpretation not read";
            if (*photometric == 0)
                page.palette = invertedGreyPalette();
            if (*photometric == 1)
                page.plainGrey = true;
            break;
        }
        case kStripOffsets: page.offsetsTag = &tag; break;
        case kSamplesPerPixel:
            page.samples = singleValue(tag).value_or(0);
            if (page.samples != 1 && page.samples != 3)
                return "samples per pixel must be 1 or 3";
            break;
        case kStripByteCounts: page.countsTag = &tag; break;
        case kPlanarConfiguration: page.separatePlanes = singleValue(tag) != 1u; break;
        case kColorMap:
            page.palette = colorMapPalette(file, tag);
            if (!page.palette)
                return "the colour map is unreadable";
            break;
        case kTileWidth:
        case kTileLength:
        case kTileOffsets:
        case kTileByteCounts: return "tiled pages are not read";
        }
    }
    return nullptr;
}

// Checks that the tags read together describe pixels that are read; the reason when not.
const char* checkPageLayout(PageLayout& page)
{
    if (!page.width || !page.height || !page.channels)
        return "width, height or bits per sample missing";
    // One BitsPerSample value stands for every sample, so 3 samples of 8 bits are colour pixels.
    if (page.samples == 3 && page.channels == 1)
        page.channels = 3;
    if (page.samples && page.samples != page.channels)
        return "samples per pixel disagree with bits per sample";
    if (page.channels == 3 && page.separatePlanes)
        return "separate colour planes are not read";
    if (!page.offsetsTag)
        return "the page has no strips";
    return nullptr;
}

// Finds the page's strips, each inside the file, and charges the page's pixel bytes against the
// budget; the reason when they cannot hold the page.
const char* locateStrips(const TiffSource& file, const PageLayout& page, uint64_t& pixelBudget,
                         std::vector<uint32_t>& offsets, std::vector<uint32_t>& counts)
{
    auto declaredOffsets = tagValues(file, *page.offsetsTag);
    if (!declaredOffsets || declaredOffsets->empty())
        return "the strip offsets are unreadable";
    offsets = std::move(*declaredOffsets);
    const uint64_t needed = uint64_t(page.width) * page.height * page.channels;
    if (needed > pixelBudget)
        return "the declared size cannot be in the file";
    pixelBudget -= needed;

    if (page.countsTag) {
        auto declared = tagValues(file, *page.countsTag);
        if (!declared || declared->size() != offsets.size())
            return "the strip byte counts do not match the strips";
        counts = std::move(*declared);
    } else {
        // Without byte counts the rows lie one after another from the first strip on.
        offsets.resize(1);
        counts.assign(1, uint32_t(needed));
    }
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (!file.holds(offsets[i], counts[i]))
            return "a strip lies outside the file";
    }
    return nullptr;
}

// Reads the page's pixels from its strips: grey through the palette when it has one, colour
// turned from red-green-blue into blue-green-red. Empty when a strip cannot be read.
cv::Mat readPagePixels(const PageLayout& page, StripReader& strips)
{
    cv::Mat raster = newLargeRaster(int(page.height), int(page.width), CV_8UC(int(page.channels)));
    if (page.channels == 1) {
        if (!strips.next(raster.data, raster.total()))
            return cv::Mat();
        if (page.palette && !page.plainGrey)
            return applyPalette(raster, *page.palette);
        return raster;
    }
    // Colour goes through a small buffer that stays in the cache, so that red-green-blue turns
    // into blue-green-red while copying, in one pass over the raster.
    const size_t rowBytes = size_t(page.width) * 3;
    const int rowsPerChunk = std::min(raster.rows, int(std::max<size_t>(1, kChunkBytes / rowBytes)));
    std::vector<uint8_t> chunk(rowsPerChunk * rowBytes);
    for (int y = 0; y < raster.rows; y += rowsPerChunk) {
        const int rows = std::min(rowsPerChunk, raster.rows - y);
        if (!strips.next(chunk.data(), rows * rowBytes))
            return cv::Mat();
        swapRedAndBlue(chunk.data(), raster.ptr(y), size_t(rows) * page.width);
    }
    return raster;
}

// Decodes one page, or returns an empty Mat with the reason in error. pixelBudget is what is left
// of the file size for pixel data: no page, and no set of pages sharing strips, may claim more
// pixel bytes than the file holds, so a small hostile file cannot make huge rasters.
cv::Mat decodeTiffPage(const TiffSource& file, std::span<const TiffTag> tags, uint64_t& pixelBudget, std::string& error)
{
    PageLayout page;
    std::vector<uint32_t> offsets, counts;
    const char* refusal = readPageTags(file, tags, page);
    if (!refusal)
        refusal = checkPageLayout(page);
    if (!refusal)
        refusal = locateStrips(file, page, pixelBudget, offsets, counts);
    if (refusal) {
        error = refusal;
        return cv::Mat();
    }
    StripReader strips{file, offsets, counts};
    cv::Mat raster = readPagePixels(page, strips);
    if (raster.empty())
        error = "a strip cannot be read";
    return raster;
}

// Buffered output to a descriptor; remembers the first failure.
struct TiffOutput {
    int fd;
    std::vector<uint8_t> buffer;
    size_t used = 0;
    bool ok = true;

    size_t spare() const { return buffer.size() - used; }
    uint8_t* end() { return buffer.data() + used; }
    void writeAll(const uint8_t* bytes, size_t size)
    {
        for (size_t done = 0; ok && done < size;) {
            const ssize_t n = ::write(fd, bytes + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ok = false;
            else
                done += size_t(n);
        }
    }
    void flush()
    {
        writeAll(buffer.data(), used);
        used = 0;
    }
    // Pieces larger than the buffer go out directly, without a copy.
    void put(const uint8_t* bytes, size_t size)
    {
        if (spare() < size)
            flush();
        if (size > buffer.size()) {
            writeAll(bytes, size);
            return;
        }
        std::memcpy(end(), bytes, size);
        used += size;
    }
};

void putLE16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putLE32(uint8_t* p, uint32_t v)
{
    putLE16(p, v);
    putLE16(p + 2, v >> 16);
}

uint64_t pixelBytes(const cv::Mat& raster) { return uint64_t(raster.cols) * raster.rows * raster.channels(); }

uint64_t pageBytes(const cv::Mat& raster) { return pixelBytes(raster) + 126 + (raster.channels() == 1 ? 0 : 6); }

// One page at file offset pageOffset: its directory, the three 8s of a colour page, then the
// pixel rows in red-green-blue order without padding. The writer's caller has checked that every
// offset fits in 32 bits.
void writeTiffPage(const cv::Mat& raster, TiffOutput& out, uint32_t pageOffset, bool last)
{
    const uint32_t channels = uint32_t(raster.channels());
    const uint32_t width = uint32_t(raster.cols), height = uint32_t(raster.rows);
    const uint32_t dataBytes = uint32_t(pixelBytes(raster));
    const uint32_t dataOffset = pageOffset + (channels == 1 ? 126 : 132);
    struct Entry {
        uint32_t tag, type, count, value;
    };
    const Entry entries[10] = {
        {kNewSubfileType, kLong, 1, 0},        {kImageWidth, kLong, 1, width},
        {kImageLength, kLong, 1, height},      {kBitsPerSample, kShort, channels, channels == 1 ? 8 : pageOffset + 126},
        {kCompression, kShort, 1, 1},          {kPhotometric, kShort, 1, channels == 1 ? 1u : 2u},
        {kStripOffsets, kLong, 1, dataOffset}, {kSamplesPerPixel, kShort, 1, channels},
        {kRowsPerStrip, kLong, 1, height},     {kStripByteCounts, kLong, 1, dataBytes},
    };
    uint8_t head[132] = {};
    putLE16(head, 10);
    for (int i = 0; i < 10; ++i) {
        uint8_t* entry = head + 2 + 12 * i;
        putLE16(entry, entries[i].tag);
        putLE16(entry + 2, entries[i].type);
        putLE32(entry + 4, entries[i].count);
        putLE32(entry + 8, entries[i].value);  // a SHORT lands in the first two bytes
    }
    putLE32(head + 122, last ? 0 : dataOffset + dataBytes);
    if (channels == 3) {
        for (int i = 0; i < 3; ++i)
            putLE16(head + 126 + 2 * i, 8);
    }
    out.put(head, dataOffset - pageOffset);
    if (channels == 1 && raster.isContinuous()) {
        out.put(raster.data, dataBytes);
        return;
    }

    const size_t rowBytes = size_t(width) * channels;
    for (int y = 0; y < raster.rows;) {
        if (out.spare() < rowBytes)
            out.flush();
        const int rows = int(std::min<size_t>(raster.rows - y, out.spare() / rowBytes));
        for (int k = 0; k < rows; ++k) {
            uint8_t* packed = out.end() + k * rowBytes;
            if (channels == 3)
                swapRedAndBlue(raster.ptr(y + k), packed, width);
            else
                std::memcpy(packed, raster.ptr(y + k), rowBytes);
        }
        out.used += rows * rowBytes;
        y += rows;
    }
}

TiffReadResult readTiff(TiffSource file, bool allPages)
{
    TiffReadResult result;
    uint8_t header[8];
    if (!file.read(0, 8, header) || (header[0] != 'I' && header[0] != 'M')) {
        result.error = "not a TIFF file";
        return result;
    }
    file.bigEndian = header[0] == 'M';
    if (file.u16(header + 2) != 42) {
        result.error = "not a TIFF file";
        return result;
    }
    const auto dirs = parseTiffDirectories(file, file.u32(header + 4), result.error);
    if (!dirs)
        return result;

    uint64_t pixelBudget = file.size;
    const size_t pageCount = allPages ? dirs->entriesPerPage.size() : 1;
    size_t first = 0;
    for (size_t k = 0; k < pageCount; ++k) {
        const uint32_t entries = dirs->entriesPerPage[k];
        std::string why;
        cv::Mat page;
        try {
            page = decodeTiffPage(file, std::span(dirs->tags).subspan(first, entries), pixelBudget, why);
        } catch (const cv::Exception&) {
            why = "out of memory";
        } catch (const std::bad_alloc&) {
            why = "out of memory";
        }
        if (page.empty()) {
            result.error = "page " + std::to_string(k) + ": " + why;
            return result;
        }
        result.pages.push_back(std::move(page));
        first += entries;
    }
    result.ok = true;
    return result;
}

}  // namespace

TiffReadResult readTiffBytes(std::span<const uint8_t> data, bool allPages)
{
    return readTiff(TiffSource{data, -1, data.size()}, allPages);
}

TiffReadResult readTiffFile(const std::string& path, bool allPages)
{
    FileDescriptor in{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info;
    if (in.fd < 0 || fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        TiffReadResult result;
        result.error = "cannot open the file";
        return result;
    }
    return readTiff(TiffSource{{}, in.fd, uint64_t(info.st_size)}, allPages);
}

bool writeTiffFile(const std::string& path, const std::vector<cv::Mat>& pages)
{
    if (pages.empty())
        return false;
    uint64_t total = 8;
    size_t widestRow = 0;
    for (const cv::Mat& raster : pages) {
        if (raster.dims != 2 || raster.empty() || (raster.type() != CV_8UC1 && raster.type() != CV_8UC3))
            return false;
        total += pageBytes(raster);
        widestRow = std::max(widestRow, size_t(raster.cols) * raster.channels());
    }
    if (total > std::numeric_limits<uint32_t>::max())
        return false;  // offsets are 32-bit

    return writeFileReplacing(path, [&](std::FILE* file) {
        try {
            TiffOutput out{fileno(file), std::vector<uint8_t>(std::max(widestRow, kChunkBytes))};
            uint8_t header[8] = {'I', 'I'};
            putLE16(header + 2, 42);
            putLE32(header + 4, 8);
            out.put(header, sizeof header);
            uint32_t pageOffset = 8;
            for (size_t k = 0; k < pages.size(); ++k) {
                writeTiffPage(pages[k], out, pageOffset, k + 1 == pages.size());
                pageOffset += uint32_t(pageBytes(pages[k]));
            }
            out.flush();
            return out.ok;
        } catch (const cv::Exception&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    });
}

std::string tiffPageName(const std::string& path, size_t page)
{
    if (page == 0)
        return path;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%05zu.Tif", page);
    // Only a '.' in the file name starts the extension; one in a folder name is kept.
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return path.substr(0, hasExtension ? dot : path.size()) + suffix;
}

}  // namespace tarkel
