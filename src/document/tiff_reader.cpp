#include "document/tiff_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <optional>

#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include "document/cmyk_colour.h"
#include "document/raster_limits.h"
#include "document/tiff_codec.h"

namespace tarkel {

namespace {

// More samples per pixel than any picture needs; the rest would only be dropped.
constexpr std::uint16_t kMaxSamples = 64;
// libtiff's own allocations (strip arrays, tables) stay below this.
constexpr tmsize_t kMaxLibtiffAlloc = tmsize_t{1} << 30;

// ---- libtiff on a file in memory ----

struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    std::uint64_t pos = 0;
};

tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    if (size <= 0 || file.pos >= file.bytes.size())
        return 0;
    const std::uint64_t n = std::min<std::uint64_t>(file.bytes.size() - file.pos, std::uint64_t(size));
    std::memcpy(buffer, file.bytes.data() + file.pos, n);
    file.pos += n;
    return tmsize_t(n);
}

tmsize_t memoryWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t memorySeek(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? file.pos : whence == SEEK_END ? file.bytes.size() : 0;
    file.pos = base + offset;
    return file.pos;
}

int memoryClose(thandle_t) { return 0; }

toff_t memorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }

// Lets libtiff read strips in place, as it does with a mapped file on disk.
int memoryMap(thandle_t handle, void** base, toff_t* size)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    *base = const_cast<std::uint8_t*>(file.bytes.data());
    *size = file.bytes.size();
    return 1;
}

void memoryUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages: the first error is kept as the reason a page failed, warnings (unknown
// tags and the like) are dropped. Nothing goes to standard error.
int keepFirstError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    std::string& error = *static_cast<std::string*>(user);
    if (error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        error = std::string(module ? module : "libtiff") + ": " + text;
    }
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffHandle {
    TIFF* tif = nullptr;
    TiffHandle() = default;
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
    ~TiffHandle()
    {
        if (tif)
            TIFFClose(tif);
    }
};

// ---- one page ----

struct PageLayout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE, inkSet = INKSET_CMYK;
    int depth = -1;              // OpenCV depth of one sample, -1 when not read
    int planes = 1;              // sample planes stored apart
    int perPlane = 1;            // samples in each plane
    std::uint64_t rowBytes = 0;  // one row of one plane, packed as the file packs it
};

// How the samples become a picture.
enum class PageKind { grey, inverted, colour, palette, cmyk, other };

struct SampleType {
    std::uint16_t format;
    std::uint16_t bits;
    int depth;
    const char* name;  // as the console names a mapped depth
};

constexpr SampleType kSampleTypes[] = {
    {SAMPLEFORMAT_UINT, 1, CV_8U, "1-bit"},
    {SAMPLEFORMAT_UINT, 2, CV_8U, "2-bit"},
    {SAMPLEFORMAT_UINT, 4, CV_8U, "4-bit"},
    {SAMPLEFORMAT_UINT, 8, CV_8U, "8-bit"},
    {SAMPLEFORMAT_UINT, 16, CV_16U, "16-bit"},
    {SAMPLEFORMAT_INT, 8, CV_8S, "8-bit signed"},
    {SAMPLEFORMAT_INT, 16, CV_16S, "16-bit signed"},
    {SAMPLEFORMAT_IEEEFP, 32, CV_32F, "32-bit float"},
    {SAMPLEFORMAT_IEEEFP, 64, CV_64F, "64-bit float"},
};

const SampleType* sampleTypeOf(std::uint16_t format, std::uint16_t bits)
{
    if (format == SAMPLEFORMAT_VOID)
        format = SAMPLEFORMAT_UINT;
    for (const SampleType& type : kSampleTypes)
        if (type.format == format && type.bits == bits)
            return &type;
    return nullptr;
}

// Samples each kind needs from the front of every pixel; the rest (alpha, extra samples) is dropped.
int samplesUsed(PageKind kind)
{
    switch (kind) {
    case PageKind::colour: return 3;
    case PageKind::cmyk: return 4;
    default: return 1;
    }
}

struct PageReader {
    TIFF* tif;
    std::uint64_t& budget;  // sample bytes the rest of the file may still decode
    std::string& error;     // libtiff's first message

    cv::Mat refuse(const std::string& why)
    {
        if (error.empty())
            error = why;
        return {};
    }

    bool spend(std::uint64_t bytes)
    {
        if (bytes > budget)
            return false;
        budget -= bytes;
        return true;
    }
};

std::optional<PageKind> kindOf(const PageLayout& page)
{
    switch (page.photometric) {
    case PHOTOMETRIC_MINISBLACK: return PageKind::grey;
    case PHOTOMETRIC_MINISWHITE: return PageKind::inverted;
    case PHOTOMETRIC_RGB: return page.samples >= 3 ? std::optional(PageKind::colour) : std::nullopt;
    case PHOTOMETRIC_PALETTE:
        return page.depth == CV_8U && page.bits <= 8 ? std::optional(PageKind::palette) : std::nullopt;
    case PHOTOMETRIC_SEPARATED:
        return page.samples >= 4 && page.inkSet == INKSET_CMYK ? std::optional(PageKind::cmyk) : std::nullopt;
    default: return PageKind::other;
    }
}

// The planes of a page's strips, each `height` rows of rowBytes.
bool readStrips(PageReader& reader, const PageLayout& page, std::vector<cv::Mat>& planes)
{
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(reader.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, page.height);
    const std::uint32_t stripsPerPlane = (page.height - 1) / rowsPerStrip + 1;
    for (std::size_t plane = 0; plane < planes.size(); ++plane) {
        for (std::uint32_t strip = 0; strip < stripsPerPlane; ++strip) {
            const std::uint32_t first = strip * rowsPerStrip;
            const std::uint32_t rows = std::min(rowsPerStrip, page.height - first);
            const tmsize_t want = tmsize_t(rows * page.rowBytes);
            const std::uint32_t index = std::uint32_t(plane * stripsPerPlane + strip);
            if (TIFFReadEncodedStrip(reader.tif, index, planes[plane].ptr(int(first)), want) != want)
                return false;
        }
    }
    return true;
}

// The planes of a tiled page: each tile's visible part copied to its place.
bool readTiles(PageReader& reader, const PageLayout& page, std::vector<cv::Mat>& planes)
{
    std::uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(reader.tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(reader.tif, TIFFTAG_TILELENGTH, &tileLength);
    const std::uint64_t tileRowBytes = TIFFTileRowSize64(reader.tif);
    const std::uint64_t tileBytes = TIFFTileSize64(reader.tif);
    // Tiles are 16-pixel multiples, so every tile starts on a whole byte of the row.
    if (tileWidth == 0 || tileLength == 0 || tileWidth % 16 || tileLength % 16 ||
        tileRowBytes != (std::uint64_t(tileWidth) * page.perPlane * page.bits + 7) / 8 ||
        tileBytes != tileRowBytes * tileLength || !reader.spend(tileBytes))
        return false;
    std::vector<std::uint8_t> tile(tileBytes);
    for (std::size_t plane = 0; plane < planes.size(); ++plane) {
        for (std::uint32_t y = 0; y < page.height; y += tileLength) {
            for (std::uint32_t x = 0; x < page.width; x += tileWidth) {
                const std::uint32_t index = TIFFComputeTile(reader.tif, x, y, 0, std::uint16_t(plane));
                if (TIFFReadEncodedTile(reader.tif, index, tile.data(), tmsize_t(tileBytes)) != tmsize_t(tileBytes))
                    return false;
                const std::uint64_t start = std::uint64_t(x) * page.perPlane * page.bits / 8;
                const std::uint64_t copy = std::min(tileRowBytes, page.rowBytes - start);
                const std::uint32_t rows = std::min(tileLength, page.height - y);
                for (std::uint32_t r = 0; r < rows; ++r)
                    std::memcpy(planes[plane].ptr(int(y + r)) + start, tile.data() + r * tileRowBytes, copy);
            }
        }
    }
    return true;
}

// Samples of fewer than 8 bits, one byte each, at their stored value.
cv::Mat unpackBits(const cv::Mat& packed, const PageLayout& page)
{
    cv::Mat values(int(page.height), int(page.width), CV_8UC(page.perPlane));
    const int perRow = int(page.width) * page.perPlane;
    const unsigned mask = (1u << page.bits) - 1;
    for (int y = 0; y < values.rows; ++y) {
        const std::uint8_t* in = packed.ptr(y);
        std::uint8_t* out = values.ptr(y);
        for (int i = 0; i < perRow; ++i) {
            const std::size_t bit = std::size_t(i) * page.bits;
            out[i] = std::uint8_t(in[bit / 8] >> (8 - page.bits - bit % 8) & mask);
        }
    }
    return values;
}

// The page's samples at their own depth, `used` channels of them.
cv::Mat readSamples(PageReader& reader, const PageLayout& page, int used)
{
    const int planeCount = page.planes == 1 ? 1 : used;
    if (TIFFScanlineSize64(reader.tif) != page.rowBytes || page.rowBytes > std::uint64_t(INT32_MAX))
        return reader.refuse("the rows are not laid out as their samples say");
    // Charged as unpacked: a 1-bit page becomes a byte a pixel.
    const std::uint64_t sampleBytes = std::max<std::uint64_t>(page.bits / 8, 1);
    if (!reader.spend(std::uint64_t(page.width) * page.height * page.perPlane * planeCount * sampleBytes))
        return reader.refuse("the page claims more samples than its file can hold");
    // Whole-byte samples are read straight into rasters of their depth (libtiff puts them in this
    // machine's byte order); smaller ones are unpacked after.
    std::vector<cv::Mat> planes;
    for (int p = 0; p < planeCount; ++p) {
        if (page.bits < 8)
            planes.emplace_back(int(page.height), int(page.rowBytes), CV_8UC1);
        else
            planes.emplace_back(int(page.height), int(page.width), CV_MAKETYPE(page.depth, page.perPlane));
    }
    const bool read = TIFFIsTiled(reader.tif) ? readTiles(reader, page, planes) : readStrips(reader, page, planes);
    if (!read)
        return reader.refuse("the pixel data cannot be decoded");

    std::vector<cv::Mat> channels;
    for (cv::Mat& plane : planes)
        channels.push_back(page.bits < 8 ? unpackBits(plane, page) : plane);
    cv::Mat samples;
    if (channels.size() == 1)
        samples = channels[0];
    else
        cv::merge(channels, samples);
    if (samples.channels() == used)
        return samples;
    cv::Mat front(samples.size(), CV_MAKETYPE(page.depth, used));
    std::vector<int> pairs;
    for (int c = 0; c < used; ++c) {
        pairs.push_back(c);
        pairs.push_back(c);
    }
    cv::mixChannels(&samples, 1, &front, 1, pairs.data(), std::size_t(used));
    return front;
}

cv::Mat applyColorMap(TIFF* tif, const cv::Mat& indices)
{
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
        return {};
    // libtiff holds 2^bits entries; the codec takes the high byte of each, and so do we.
    cv::Mat colour(indices.size(), CV_8UC3);
    for (int y = 0; y < indices.rows; ++y) {
        const std::uint8_t* in = indices.ptr(y);
        cv::Vec3b* out = colour.ptr<cv::Vec3b>(y);
        for (int x = 0; x < indices.cols; ++x)
            out[x] = cv::Vec3b(std::uint8_t(blue[in[x]] >> 8), std::uint8_t(green[in[x]] >> 8),
                               std::uint8_t(red[in[x]] >> 8));
    }
    return colour;
}

// Layouts libtiff knows only as colour pictures (YCbCr with subsampling, CIE L*a*b*, LogLuv...).
cv::Mat readAsRgba(PageReader& reader, const PageLayout& page)
{
    char message[1024] = "";
    if (!TIFFRGBAImageOK(reader.tif, message))
        return reader.refuse(message);
    if (!reader.spend(std::uint64_t(page.width) * page.height * 4))
        return reader.refuse("the page claims more samples than its file can hold");
    cv::Mat rgba(int(page.height), int(page.width), CV_8UC4);
    if (!TIFFReadRGBAImageOriented(reader.tif, page.width, page.height, rgba.ptr<std::uint32_t>(), ORIENTATION_TOPLEFT,
                                   1))
        return reader.refuse("the pixel data cannot be decoded");
    cv::Mat colour;
    cv::cvtColor(rgba, colour, cv::COLOR_RGBA2BGR);  // libtiff packs red in the lowest byte
    return colour;
}

// A page deeper than 8 bits, read but not yet made a raster: the stack's range is known only
// when every page is read.
struct DeepPage {
    std::size_t index;
    PageKind kind;
    const char* depthName;
};

// An 8-bit page of the given kind as a raster.
cv::Mat rasterOfKind(const cv::Mat& eight, PageKind kind)
{
    cv::Mat raster;
    switch (kind) {
    case PageKind::grey: return eight;
    case PageKind::inverted:  // as the codec shows white-is-zero pages: inverted, in colour
        cv::cvtColor(255 - eight, raster, cv::COLOR_GRAY2BGR);
        return raster;
    case PageKind::colour: cv::cvtColor(eight, raster, cv::COLOR_RGB2BGR); return raster;
    case PageKind::cmyk:
        raster.create(eight.size(), CV_8UC3);
        for (int y = 0; y < eight.rows; ++y)
            cmykRowToBgr(eight.ptr(y), raster.ptr(y), eight.cols, false);
        return raster;
    default: return {};
    }
}

// The page's samples; a deep page's stay as they are, noted in `deep`.
cv::Mat decodePage(PageReader& reader, std::size_t index, std::vector<DeepPage>& deep)
{
    TIFF* tif = reader.tif;
    PageLayout page;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &page.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &page.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &page.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &page.inkSet);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &page.photometric))
        page.photometric = page.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (page.width < 1 || page.height < 1 || page.width > kMaxTiffSide || page.height > kMaxTiffSide ||
        !rasterSizeAllowed(page.width, page.height))
        return reader.refuse("width or height outside 1..25000");
    if (page.samples < 1 || page.samples > kMaxSamples)
        return reader.refuse("samples per pixel outside 1..64");

    // JPEG-compressed YCbCr comes out as red-green-blue when libtiff is asked to convert it.
    if (page.photometric == PHOTOMETRIC_YCBCR && page.compression == COMPRESSION_JPEG &&
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        page.photometric = PHOTOMETRIC_RGB;

    const SampleType* type = sampleTypeOf(page.format, page.bits);
    std::optional<PageKind> kind;
    if (type) {
        page.depth = type->depth;
        kind = kindOf(page);
    }
    if (!type || !kind || *kind == PageKind::other) {
        if (page.bits > 16 && page.format != SAMPLEFORMAT_IEEEFP)
            return reader.refuse(std::to_string(page.bits) + "-bit samples are not read");
        return readAsRgba(reader, page);
    }
    const int used = samplesUsed(*kind);
    page.planes = page.planar == PLANARCONFIG_SEPARATE ? page.samples : 1;
    page.perPlane = page.planes == 1 ? page.samples : 1;
    page.rowBytes = (std::uint64_t(page.width) * page.perPlane * page.bits + 7) / 8;
    cv::Mat samples = readSamples(reader, page, used);
    if (samples.empty())
        return {};

    if (*kind == PageKind::palette) {
        cv::Mat colour = applyColorMap(tif, samples);
        return colour.empty() ? reader.refuse("the colour map is missing") : colour;
    }
    if (page.depth != CV_8U) {
        deep.push_back({index, *kind, type->name});
        return samples;
    }
    // Fewer bits spread over the grey scale: a 1-bit page shows black and white.
    if (page.bits < 8)
        samples *= 255 / ((1 << page.bits) - 1);
    cv::Mat raster = rasterOfKind(samples, *kind);
    return raster.empty() ? reader.refuse("the page's layout is not read") : raster;
}

// The deep pages mapped to 8 bits through one range, that of all of them, told in one line; or,
// with `keepDepth`, left in their own values (colour in blue-green-red order).
void finishDeepPages(const std::vector<DeepPage>& deep, bool keepDepth, TiffPages& result)
{
    if (deep.empty())
        return;
    if (keepDepth) {
        for (const DeepPage& d : deep)
            if (d.kind == PageKind::colour)
                cv::cvtColor(result.pages[d.index], result.pages[d.index], cv::COLOR_RGB2BGR);
        return;
    }
    DepthMapping mapping;
    mapping.page = deep.front().index;
    mapping.pages = deep.back().index - deep.front().index + 1;
    mapping.depth = deep.front().depthName;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const DeepPage& d : deep)
        widenToFiniteRange(result.pages[d.index], low, high);
    if (low > high)
        low = high = 0;  // nothing finite
    mapping.low = low;
    mapping.high = high;
    for (const DeepPage& d : deep)
        result.pages[d.index] = rasterOfKind(mapRangeToEightBits(result.pages[d.index], low, high), d.kind);
    result.mappings.push_back(mapping);
}

// Pages from `first` on, read by libtiff, appended to `result`.
void readWithLibtiff(TIFF* tif, std::string& error, std::uint64_t fileSize, std::size_t first, bool allPages,
                     std::vector<DeepPage>& deep, TiffPages& result)
{
    if (first > 0 && !TIFFSetDirectory(tif, tdir_t(first)))
        return;
    std::uint64_t budget = fileSize * kMaxSampleBytesPerFileByte;
    for (std::size_t k = first;; ++k) {
        error.clear();
        PageReader reader{tif, budget, error};
        cv::Mat page;
        try {
            page = decodePage(reader, k, deep);
        } catch (const cv::Exception&) {
            reader.refuse("out of memory");
        } catch (const std::bad_alloc&) {
            reader.refuse("out of memory");
        }
        if (page.empty()) {
            result.error = "page " + std::to_string(k) + ": " + error;
            return;
        }
        result.pages.push_back(std::move(page));
        if (!allPages)
            break;
        error.clear();
        if (!TIFFReadDirectory(tif)) {
            if (!error.empty()) {
                result.error = "page " + std::to_string(k + 1) + ": " + error;
                return;
            }
            break;
        }
    }
    result.ok = true;
}

// The codec first; libtiff, opened by `open`, from the first page the codec refuses.
TiffPages readPages(TiffReadResult codec, std::uint64_t fileSize, bool allPages, bool keepDepth,
                    const std::function<TIFF*(TIFFOpenOptions*)>& open)
{
    TiffPages result;
    result.pages = std::move(codec.pages);
    if (codec.ok) {
        result.ok = true;
        return result;
    }
    std::string error;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        result.error = codec.error;
        return result;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffAlloc);
    TiffHandle handle;
    handle.tif = open(options);
    TIFFOpenOptionsFree(options);
    std::vector<DeepPage> deep;
    if (handle.tif)
        readWithLibtiff(handle.tif, error, fileSize, result.pages.size(), allPages, deep, result);
    finishDeepPages(deep, keepDepth, result);
    if (!result.ok && result.error.empty())
        result.error = codec.error + (error.empty() ? "" : "; " + error);
    return result;
}

}  // namespace

TiffPages readTiffPages(const std::string& path, bool allPages, bool keepDepth)
{
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    return readPages(readTiffFile(path, allPages), ec ? 0 : size, allPages, keepDepth,
                     [&](TIFFOpenOptions* options) { return TIFFOpenExt(path.c_str(), "r", options); });
}

TiffPages readTiffPagesInMemory(std::span<const std::uint8_t> file, bool allPages)
{
    MemoryFile memory{file};
    return readPages(readTiffBytes(file, allPages), file.size(), allPages, false, [&](TIFFOpenOptions* options) {
        return TIFFClientOpenExt("memory", "r", &memory, memoryRead, memoryWrite, memorySeek, memoryClose, memorySize,
                                 memoryMap, memoryUnmap, options);
    });
}

}  // namespace tarkel
