/*
 * Decodes PNG bytes held in memory into OpenCV rasters through libpng, and writes 8-bit grey or
 * colour rasters to files. decodePng creates the libpng structures with the error and warning
 * callbacks, then runDecoder reads through a MemoryInput cursor, sets the transforms, checks the
 * size and points libpng at each row of the raster. A libpng error jumps back to runDecoder's
 * setjmp, which makes it return false. Samples that are still 16-bit are narrowed by
 * mapToEightBits, and writePngFile checks the raster before runEncoder streams its rows into the
 * file from writeFileReplacing.
 */
#include "document/png_codec.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "document/file_bytes.h"
#include "document/file_replace.h"
#include "document/raster_limits.h"

namespace tarkel {

namespace {

// The read cursor that readFromMemory advances; pos never passes file.size(), because the length
// is checked before each copy.
struct MemoryInput {
    std::span<const std::uint8_t> file;
    std::size_t pos = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    MemoryInput& input = *static_cast<MemoryInput*>(png_get_io_ptr(png));
    // Comparing against the bytes that remain means pos + length cannot overflow. A request past
    // the end calls png_error, which jumps out, and the decode fails.
    if (length > input.file.size() - input.pos)
        png_error(png, "the file ends early");
    std::memcpy(out, input.file.data() + input.pos, length);
    input.pos += length;
}

// libpng reports errors by calling this, which must not return; the functions holding the
// setjmp keep only trivially destructible locals, so the jump skips no destructor. Warnings
// (unknown chunks, bad gamma) change nothing we show and are dropped.
[[noreturn]] void jumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void ignoreWarning(png_structp, png_const_charp) {}

// Drives the decoder into `samples`, which is the caller's so that it survives a jump out.
bool runDecoder(png_structp png, png_infop info, MemoryInput& input, cv::Mat& samples, std::vector<png_bytep>& rows)
{
    // Nonzero when jumpOnError later longjmps here from a libpng call; samples and rows may then
    // hold partial data, which decodePng discards.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &input, readFromMemory);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    // Checked before anything is allocated: each side must be positive and at most
    // kMaxRasterPixels, and so must their product.
    if (!rasterSizeAllowed(width, height))
        return false;
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);  // spread over 0..255: a 1-bit image shows black and white
    // Palette expansion turns a transparency chunk into alpha; it goes with any other alpha.
    if ((colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_strip_alpha(png);
    if (bitDepth == 16)
        png_set_swap(png);  // this machine's byte order
    // Colour then arrives in the blue-green-red order of OpenCV rasters.
    if (colourType & PNG_COLOR_MASK_COLOR)
        png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info) == 16 ? CV_16U : CV_8U;
    // For example, a 1000 x 1000 colour 8-bit image needs 3,000,000 bytes, so the file must be at
    // least 184 bytes long (3,000,000 / 16384, rounded up).
    const std::uint64_t sampleBytes = std::uint64_t(width) * height * channels * (depth == CV_16U ? 2 : 1);
    if ((channels != 1 && channels != 3) || sampleBytes > std::uint64_t(input.file.size()) * kMaxSampleBytesPerFileByte)
        return false;
    // An allocation failure throws here; decodePng catches it as a std::exception.
    samples.create(int(height), int(width), CV_MAKETYPE(depth, channels));
    // One pointer per raster row, so libpng writes the samples straight into the Mat.
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = samples.ptr(int(y));
    png_read_image(png, rows.data());
    return true;
}

bool runEncoder(std::FILE* out, const cv::Mat& raster)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // A libpng error while writing comes back here; the struct is freed, and false goes back
    // through writeFileReplacing.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    const bool grey = raster.channels() == 1;
    png_set_IHDR(png, info, png_uint_32(raster.cols), png_uint_32(raster.rows), 8,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (!grey)
        png_set_bgr(png);
    // Each row is taken through ptr(y), so a raster that is not continuous is written correctly.
    for (int y = 0; y < raster.rows; ++y)
        png_write_row(png, raster.ptr(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

cv::Mat decodePng(std::span<const std::uint8_t> file, std::optional<DepthMapping>& mapping)
{
    // Reset first so that every failure leaves mapping empty.
    mapping.reset();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, ignoreWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    MemoryInput input{file};
    cv::Mat samples;
    std::vector<png_bytep> rows;
    bool ok = false;
    try {
        // Testing info here lets a null info still reach png_destroy_read_struct below.
        ok = info && runDecoder(png, info, input, samples, rows);
    } catch (const std::exception&) {  // the raster could not be allocated
        ok = false;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        return {};
    if (samples.depth() == CV_8U)
        return samples;
    // Only 16-bit samples get this far; the mapping, marked "16-bit", is passed along with them to
    // mapToEightBits.
    mapping.emplace();
    mapping->depth = "16-bit";
    return mapToEightBits(samples, *mapping);
}

cv::Mat readPngFile(const std::string& path, std::optional<DepthMapping>& mapping)
{
    mapping.reset();
    std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path);
    return bytes ? decodePng(*bytes, mapping) : cv::Mat();
}

bool writePngFile(const std::string& path, const cv::Mat& raster)
{
    if (raster.empty() || raster.dims != 2 || (raster.type() != CV_8UC1 && raster.type() != CV_8UC3))
        return false;
    return writeFileReplacing(path, [&](std::FILE* out) { return runEncoder(out, raster); });
}

}  // namespace tarkel
