/*
 * Checks the BMP reader and writer by building BMP files byte by byte with little-endian helpers
 * and comparing what decodeBmp makes of them with expected rasters. Each supported header, depth,
 * bit-field and run-length form is decoded; damaged fields and every truncated prefix must yield
 * an empty raster. The written grey and colour layouts are checked byte by byte and round-tripped,
 * and the file-replacing writer is exercised on failure, pipes, permissions and symbolic links.
 * ImageMagick's convert, when present, cross-checks both directions.
 */
#include "document/bmp_codec.h"

#include <climits>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "document/file_replace.h"
#include "image_test_support.h"

namespace tarkel {
namespace {

using test::colour;
using test::grey;
using test::sameRaster;

using test::ScratchFolder;
using Bytes = std::vector<std::uint8_t>;

void le16(Bytes& b, std::uint32_t v)
{
    // Low byte first, each cut to 8 bits, as BMP stores its fields.
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void le32(Bytes& b, std::uint32_t v)
{
    le16(b, v);
    le16(b, v >> 16);
}

std::uint32_t at32(const Bytes& b, std::size_t at)
{
    // The top byte is widened to 32 unsigned bits before the shift by 24, so a byte of 0x80 or
    // more is not shifted into the sign of an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint32_t at16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// A 40-byte Windows header, padded with zeros to `size` (52, 56, 64, 108 or 124).
Bytes infoHeader(std::int32_t width, std::int32_t height, int bitCount, std::uint32_t compression,
                 std::uint32_t colorsUsed = 0, std::uint32_t size = 40)
{
    Bytes h;
    le32(h, size);
    // Widths and heights are stored as their 32-bit two's complement, so a negative height
    // (top-down rows) goes in as written.
    le32(h, static_cast<std::uint32_t>(width));
    le32(h, static_cast<std::uint32_t>(height));
    le16(h, 1);
    le16(h, static_cast<std::uint32_t>(bitCount));
    le32(h, compression);
    // The five fields after compression are image size, the two resolutions, colours used and
    // colours important; only colours used is set.
    for (std::uint32_t field : {0u, 0u, 0u, colorsUsed, 0u})
        le32(h, field);
    // For 40 the fields already fill the header; larger sizes get zero bytes, where a case may
    // place masks.
    h.resize(size, 0);
    return h;
}

// The 12-byte OS/2 1.x header.
Bytes coreHeader(int width, int height, int bitCount)
{
    Bytes h;
    le32(h, 12);
    // The OS/2 1.x header holds width and height in 16 bits.
    le16(h, static_cast<std::uint32_t>(width));
    le16(h, static_cast<std::uint32_t>(height));
    le16(h, 1);
    le16(h, static_cast<std::uint32_t>(bitCount));
    return h;
}

// File header + info header + masks and palette + pixel data, with the pixel offset right
// after the palette.
Bytes bmpFile(const Bytes& info, const Bytes& tables, const Bytes& pixels)
{
    Bytes f = {'B', 'M'};
    // The 14-byte file header: "BM", the total size, a zero reserved word, and the pixel offset
    // that puts the pixels right after the tables.
    le32(f, static_cast<std::uint32_t>(14 + info.size() + tables.size() + pixels.size()));
    le32(f, 0);
    le32(f, static_cast<std::uint32_t>(14 + info.size() + tables.size()));
    f.insert(f.end(), info.begin(), info.end());
    f.insert(f.end(), tables.begin(), tables.end());
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

// Palette entries given as blue-green-red, stored with 4 bytes (Windows) or 3 (OS/2 1.x).
Bytes palette(std::initializer_list<cv::Vec3b> colours, bool os2 = false)
{
    // Each entry is stored as blue, green, red, plus a zero reserved byte unless the entry is in
    // the 3-byte OS/2 form.
    Bytes p;
    for (const cv::Vec3b& c : colours) {
        p.insert(p.end(), {c[0], c[1], c[2]});
        if (!os2)
            p.push_back(0);
    }
    return p;
}

Bytes masks(std::initializer_list<std::uint32_t> values)
{
    Bytes m;
    for (std::uint32_t v : values)
        le32(m, v);
    return m;
}

// Gives the size, channel count and every value, so a failed comparison shows both rasters in
// full.
std::string describe(const cv::Mat& m)
{
    std::ostringstream out;
    out << m.cols << "x" << m.rows << "x" << m.channels() << "\n" << m;
    return out.str();
}

// Components are in OpenCV's blue-green-red order.
const cv::Vec3b kRed(0, 0, 255), kGreen(0, 255, 0), kBlue(255, 0, 0), kBlack(0, 0, 0);

struct ReadCase {
    const char* name;
    Bytes file;
    cv::Mat expected;
};

std::vector<ReadCase> readCases()
{
    // The 4-bit case reads 0x12 0x50 as indices 1, 2 and 5; 5 lies past this three-entry palette
    // and decodes as black.
    const Bytes tiny4 = palette({{0, 0, 0}, {1, 2, 3}, {4, 5, 6}});
    Bytes palette16;
    // Entry i is (i, 2i, 3i) as blue, green, red, which p(i) rebuilds. In the RLE4 case "4 0x12"
    // writes 1 2 1 2 on the bottom row, "0 0" ends it, the delta "0 2 2 1" moves right 2 and up 1
    // to x 2 of the top row, and "0 3 0x34 0x50" writes 3 4 5; the middle row and skipped pixels
    // stay p(0).
    for (int i = 0; i < 16; ++i)
        palette16.insert(palette16.end(), {std::uint8_t(i), std::uint8_t(2 * i), std::uint8_t(3 * i), 0});
    // In the odd-width RLE8 case "2 7" gives 70 70, "0 3 1 2 3" an absolute run of three plus one
    // pad byte, and "5 9" five 90s. In the cut case "5 4" on a 3-wide row yields three 40s and
    // drops the rest, then "1 6" puts one 60 on the top row.
    Bytes greyRamp;  // index i -> grey 10 i
    for (int i = 0; i < 256; ++i)
        greyRamp.insert(greyRamp.end(), {std::uint8_t(10 * i), std::uint8_t(10 * i), std::uint8_t(10 * i), 0});
    // In the 8-bit case each palette colour becomes the rounded mean of its channels:
    // (0+0+255+1)/3 = 85, (31+20+10+1)/3 = 20, (1+1+0+1)/3 = 1, 200 stays 200.
    auto p = [](int i) { return cv::Vec3b(std::uint8_t(i), std::uint8_t(2 * i), std::uint8_t(3 * i)); };

    // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes plus 3. In RGB555, 0x7C00 is
    // red 31 of 31, so 255, and 0x4210 holds 16 in each field, 16*255/31 ≈ 131.6, so 132; in
    // RGB565, 0x0400 holds 32 of 63 in green, 32*255/63 ≈ 129.5, so 130.
    return {
        {"24-bit bottom-up, rows padded",
         bmpFile(infoHeader(3, 2, 24, 0), {}, {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,  //
                                               10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}),
         colour(2, 3, {{10, 11, 12}, {13, 14, 15}, {16, 17, 18}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}})},
        {"24-bit top-down", bmpFile(infoHeader(1, -2, 24, 0), {}, {1, 2, 3, 0, 4, 5, 6, 0}),
         colour(2, 1, {{1, 2, 3}, {4, 5, 6}})},
        {"32-bit, fourth byte ignored", bmpFile(infoHeader(2, 1, 32, 0), {}, {1, 2, 3, 99, 4, 5, 6, 99}),
         colour(1, 2, {{1, 2, 3}, {4, 5, 6}})},
        {"16-bit RGB555 without masks",
         bmpFile(infoHeader(3, 1, 16, 0), {}, {0x00, 0x7C, 0xE0, 0x03, 0x10, 0x42, 0, 0}),
         colour(1, 3, {kRed, kGreen, {132, 132, 132}})},
        {"16-bit RGB565 through masks after the header",
         bmpFile(infoHeader(3, 1, 16, 3), masks({0xF800, 0x07E0, 0x001F}), {0x00, 0xF8, 0xE0, 0x07, 0x00, 0x04, 0, 0}),
         colour(1, 3, {kRed, kGreen, {0, 130, 0}})},
        {"32-bit masks inside a 124-byte header",
         [] {
             Bytes info = infoHeader(1, 1, 32, 3, 0, 124);
             Bytes m = masks({0x0000FF00, 0x00FF0000, 0xFF000000});
             // Masks at offset 40 replace the zero padding; pixel bytes 44 33 22 11 read as
             // 0x11223344, giving red 0x33, green 0x22, blue 0x11.
             std::copy(m.begin(), m.end(), info.begin() + 40);
             return bmpFile(info, {}, {0x44, 0x33, 0x22, 0x11});
         }(),
         colour(1, 1, {{0x11, 0x22, 0x33}})},
        {"1-bit palette",
         bmpFile(infoHeader(10, 1, 1, 0), palette({{30, 20, 10}, {50, 100, 200}}), {0b10100000, 0b11000000, 0, 0}),
         colour(1, 10,
                {{50, 100, 200},
                 {30, 20, 10},
                 {50, 100, 200},
                 {30, 20, 10},
                 {30, 20, 10},
                 {30, 20, 10},
                 {30, 20, 10},
                 {30, 20, 10},
                 {50, 100, 200},
                 {50, 100, 200}})},
        {"4-bit, index beyond a 3-colour palette is black",
         bmpFile(infoHeader(3, 1, 4, 0, 3), tiny4, {0x12, 0x50, 0, 0}), colour(1, 3, {{1, 2, 3}, {4, 5, 6}, kBlack})},
        {"8-bit palette maps to the nearest grey",
         bmpFile(infoHeader(4, 1, 8, 0, 4), palette({{0, 0, 255}, {31, 20, 10}, {1, 1, 0}, {200, 200, 200}}),
                 {0, 1, 2, 3}),
         grey(1, 4, {85, 20, 1, 200})},
        {"OS/2 1.x 24-bit", bmpFile(coreHeader(2, 2, 24), {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}),
         colour(2, 2, {{7, 8, 9}, {10, 11, 12}, {1, 2, 3}, {4, 5, 6}})},
        {"OS/2 1.x 1-bit with 3-byte palette entries",
         bmpFile(coreHeader(2, 1, 1), palette({kBlue, kGreen}, true), {0b01000000, 0, 0, 0}),
         colour(1, 2, {kBlue, kGreen})},
        {"OS/2 2.x 64-byte header, 8-bit",
         bmpFile(infoHeader(2, 1, 8, 0, 2, 64), palette({{10, 10, 10}, {90, 90, 90}}), {1, 0, 0, 0}),
         grey(1, 2, {90, 10})},
        {"RLE8 of odd width: absolute run padded to 16 bits",
         bmpFile(infoHeader(5, 2, 8, 1), greyRamp,
                 {2, 7, 0, 3, 1, 2, 3, 0, 0, 0,  // bottom row: run of 7s, absolute 1 2 3 + pad, end of line
                  5, 9, 0, 0, 0, 1}),            // top row: run of 9s, end of line, end of bitmap
         grey(2, 5, {90, 90, 90, 90, 90, 70, 70, 10, 20, 30})},
        {"RLE4 with delta: skipped pixels take palette entry 0",
         bmpFile(infoHeader(6, 3, 4, 2), palette16,
                 {4, 0x12, 0, 0,     // bottom row: 1 2 1 2, end of line
                  0, 2, 2, 1,        // delta: right 2, up 1 (to the top row)
                  0, 3, 0x34, 0x50,  // absolute 3 4 5
                  0, 1}),
         colour(3, 6,
                {p(0), p(0), p(3), p(4), p(5), p(0),  //
                 p(0), p(0), p(0), p(0), p(0), p(0),  //
                 p(1), p(2), p(1), p(2), p(0), p(0)})},
        {"RLE8 run past the row end is cut, not wrapped",
         bmpFile(infoHeader(3, 2, 8, 1), greyRamp, {5, 4, 0, 0, 1, 6, 0, 1}), grey(2, 3, {60, 0, 0, 40, 40, 40})},
    };
}

TEST(BmpRead, DecodesEachSupportedForm)
{
    for (const ReadCase& c : readCases()) {
        // An unsupported or damaged file decodes empty, so an empty result fails the comparison
        // too.
        cv::Mat got = decodeBmp(c.file);
        EXPECT_TRUE(sameRaster(got, c.expected))
            << c.name << "\ngot " << describe(got) << "\nexpected " << describe(c.expected);
    }
}

TEST(BmpRead, RefusesDamagedAndUnsupportedFiles)
{
    const Bytes valid = bmpFile(infoHeader(3, 2, 24, 0), {}, Bytes(24, 7));
    const Bytes rle = bmpFile(infoHeader(5, 2, 8, 1), Bytes(1024, 0), {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 5, 9, 0, 0, 0, 1});
    // Overwrites size bytes at offset at with value, low byte first.
    auto patched = [](Bytes f, std::size_t at, std::uint32_t value, int size = 4) {
        for (int i = 0; i < size; ++i)
            f[at + i] = static_cast<std::uint8_t>(value >> 8 * i);
        return f;
    };
    // Both unpatched files must decode, so each refusal below comes from its single change.
    ASSERT_FALSE(decodeBmp(valid).empty());
    ASSERT_FALSE(decodeBmp(rle).empty());
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"pixel data one byte short", Bytes(valid.begin(), valid.end() - 1)},
        {"not BM", patched(valid, 0, 'B' | 'A' << 8, 2)},
        {"header size 0", patched(valid, 14, 0)},
        {"header size 13", patched(valid, 14, 13)},
        {"header size past the file", patched(valid, 14, 0x80000000u)},
        {"width 0", patched(valid, 18, 0)},
        {"negative width", patched(valid, 18, static_cast<std::uint32_t>(-3))},
        {"height 0", patched(valid, 22, 0)},
        {"height INT_MIN", patched(valid, 22, 0x80000000u)},
        {"pixel offset 0", patched(valid, 10, 0)},
        {"pixel offset past the end", patched(valid, 10, static_cast<std::uint32_t>(valid.size()))},
        {"7 bits per pixel", patched(valid, 28, 7, 2)},
        {"JPEG compression", patched(valid, 30, 4)},
        {"RLE8 on 24 bits", patched(valid, 30, 1)},
        {"bit fields on 24 bits", patched(valid, 30, 3)},
        {"size beyond any raster we make", patched(patched(rle, 18, 70000), 22, 70000)},
        {"top-down RLE", patched(rle, 22, static_cast<std::uint32_t>(-2))},
        {"RLE absolute run cut by the end of the file", bmpFile(infoHeader(5, 2, 8, 1), Bytes(1024, 0), {0, 5, 1, 2})},
        {"RLE data ending before the last row", bmpFile(infoHeader(5, 2, 8, 1), Bytes(1024, 0), {5, 1, 0, 0})},
        {"RLE delta cut by the end of the file", bmpFile(infoHeader(5, 2, 8, 1), Bytes(1024, 0), {0, 2, 1})},
        {"palette past the end of the file", bmpFile(infoHeader(2, 1, 8, 0, 200), Bytes(100, 0), {})},
        {"bit-field masks past the end of the file", bmpFile(infoHeader(1, 1, 16, 3), {}, {})},
        {"OS/2 2.x Huffman compression",
         patched(bmpFile(infoHeader(8, 1, 1, 0, 0, 64), Bytes(8, 0), Bytes(4, 0)), 30, 3)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(decodeBmp(c.file).empty()) << c.name;
}

TEST(BmpRead, EveryTruncationOfAFileIsRefused)
{
    for (const ReadCase& c : readCases()) {
        // Every prefix shorter than the whole file, from empty upward, must be refused.
        for (std::size_t length = 0; length < c.file.size(); ++length) {
            Bytes cut(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(length));
            // A run-length file whose last row ends with an end-of-line code loses no pixel
            // when its end-of-bitmap code goes missing.
            const std::size_t size = c.file.size();
            // OS/2 1.x headers have no compression field; any other header with non-zero
            // compression counts, which also takes in the bit-field cases, but their last pixel
            // bytes are not "0 0", so they stay checked.
            const bool rle = at32(c.file, 14) != 12 && at32(c.file, 30) != 0;
            // Only when the data ends with end-of-line "0 0" then end-of-bitmap, and at most the
            // final two bytes are cut, may the prefix decode.
            const bool onlyEndCodeLost = rle && c.file[size - 4] == 0 && c.file[size - 3] == 0 && length + 2 >= size;
            if (!onlyEndCodeLost) {
                EXPECT_TRUE(decodeBmp(cut).empty()) << c.name << " cut to " << length;
            }
        }
    }
}

// The fields every written header holds: file size, pixel offset, info size, width, height,
// planes, bits, no compression and the pixel bytes.
void expectHeader(const Bytes& f, std::uint32_t pixelOffset, std::uint32_t width, std::uint32_t height,
                  std::uint16_t bits, std::size_t pixelBytes)
{
    // Written files are bottom-up, so the height is positive, with a 40-byte header and no
    // compression.
    EXPECT_EQ(at32(f, 2), f.size());
    EXPECT_EQ(at32(f, 10), pixelOffset);
    EXPECT_EQ(at32(f, 14), 40u);
    EXPECT_EQ(at32(f, 18), width);
    EXPECT_EQ(at32(f, 22), height);
    EXPECT_EQ(at16(f, 26), 1u);
    EXPECT_EQ(at16(f, 28), bits);
    EXPECT_EQ(at32(f, 30), 0u);
    EXPECT_EQ(at32(f, 34), pixelBytes);
}

TEST(BmpWrite, GreyLayoutIsExact)
{
    const cv::Mat raster = grey(2, 3, {1, 2, 3, 4, 5, 6});
    const Bytes f = encodeBmp(raster);
    // Three grey bytes per row pad to 4.
    const std::size_t rowSize = 4, height = 2;
    // The pixels start at 1080, after the 256-entry grey palette that begins at 54.
    ASSERT_EQ(f.size(), 1080 + height * rowSize);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(at32(f, 6), 0u);
    expectHeader(f, 1080, 3, 2, 8, height * rowSize);
    // Bytes 38 to 53 are the resolutions and colour counts, all zero.
    EXPECT_EQ(Bytes(f.begin() + 38, f.begin() + 54), Bytes(16, 0));
    for (std::uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(at32(f, 54 + 4 * i), i | i << 8 | i << 16) << "palette entry " << i;
    // Bottom row first, each row padded with zeros.
    EXPECT_EQ(Bytes(f.begin() + 1080, f.end()), (Bytes{4, 5, 6, 0, 1, 2, 3, 0}));
}

TEST(BmpWrite, ColourLayoutIsExact)
{
    const cv::Mat raster = colour(2, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}});
    const Bytes f = encodeBmp(raster);
    const std::size_t rowSize = 12, height = 2;
    // Nine bytes per row pad to 12, and the pixels start at 56.
    ASSERT_EQ(f.size(), 56 + height * rowSize);
    expectHeader(f, 56, 3, 2, 24, height * rowSize);
    // Bytes 38 to 55 are all zero, covering the last four header fields and the two bytes up to
    // the pixel offset.
    EXPECT_EQ(Bytes(f.begin() + 38, f.begin() + 56), Bytes(18, 0));
    EXPECT_EQ(Bytes(f.begin() + 56, f.end()),
              (Bytes{10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
}

TEST(BmpWrite, RoundTripsGreyAndColourOfEveryPadding)
{
    ScratchFolder folder;
    for (int type : {CV_8UC1, CV_8UC3}) {
        for (int width = 1; width <= 5; ++width) {
            // Seeded with the width, so every run draws the same rasters.
            const cv::Mat raster = test::randomRaster(3, width, type, static_cast<unsigned>(width));
            const std::string path = folder.file("round.bmp");
            ASSERT_TRUE(writeBmpFile(path, raster));
            const std::size_t header = type == CV_8UC1 ? 1080 : 56;
            // Rounded up to a multiple of 4: a colour row 5 wide takes 15 bytes, so 16.
            const std::size_t rowSize = (static_cast<std::size_t>(width) * raster.channels() + 3) / 4 * 4;
            EXPECT_EQ(test::fileContents(path).size(), header + 3 * rowSize);
            EXPECT_TRUE(sameRaster(readBmpFile(path), raster)) << "type " << type << " width " << width;
        }
    }
}

TEST(BmpWrite, WritesARegionOfALargerRaster)
{
    const cv::Mat whole = test::randomRaster(6, 7, CV_8UC3, 3);
    // The region is a view whose row step is that of the 7-wide raster, so the encoder must follow
    // the row step and not assume packed rows.
    const cv::Mat region = whole(cv::Rect(1, 2, 3, 3));
    EXPECT_TRUE(sameRaster(decodeBmp(encodeBmp(region)), region));
}

TEST(BmpWrite, RefusesRastersThatAreNotGreyOrColourBytes)
{
    ScratchFolder folder;
    for (const cv::Mat& raster : {cv::Mat(), cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(1)),
                                  cv::Mat(2, 2, CV_16UC1, cv::Scalar::all(1)), cv::Mat(2, 2, CV_8UC2)}) {
        EXPECT_TRUE(encodeBmp(raster).empty());
        EXPECT_FALSE(writeBmpFile(folder.file("x.bmp"), raster));
    }
    // No refused raster leaves a file behind.
    EXPECT_EQ(folder.entryCount(), 0u);
}

TEST(BmpWrite, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    ScratchFolder folder;
    const std::string path = folder.file("keep.bmp");
    test::writeContents(path, {'o', 'l', 'd'});
    // A refused raster and a writer callback that fails after writing both keep the old contents,
    // and no temporary file stays in the folder.
    EXPECT_FALSE(writeBmpFile(path, cv::Mat(2, 2, CV_16UC1)));
    EXPECT_FALSE(writeFileReplacing(path, [](std::FILE* out) {
        std::fputs("partial", out);
        return false;
    }));
    EXPECT_EQ(test::fileContents(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(folder.entryCount(), 1u);

    // A folder in the way of the name: the rename fails and the temporary file goes.
    const std::string blocked = folder.file("blocked.bmp");
    // The folder holds a file, so it cannot be replaced; afterwards the folder has only keep.bmp
    // and blocked.bmp.
    std::filesystem::create_directory(blocked);
    std::filesystem::create_directory(blocked + "/inside");
    EXPECT_FALSE(writeBmpFile(blocked, grey(1, 1, {5})));
    EXPECT_EQ(folder.entryCount(), 2u);

    // A missing parent folder makes the write fail.
    EXPECT_FALSE(writeBmpFile(folder.file("missing/x.bmp"), grey(1, 1, {5})));
}

// Saving to a pipe or a device (/dev/null, /dev/stdout) writes into it and leaves it what it
// was: replacing it by a plain file would, as root, take /dev/null from the whole machine.
TEST(BmpWrite, APipeIsWrittenIntoNotReplaced)
{
    ScratchFolder folder;
    const std::string pipe = folder.file("pipe.bmp");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Held open for reading and writing, so the writer's open does not wait for a reader.
    const int reader = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(writeFileReplacing(pipe, [](std::FILE* out) { return std::fputs("figures", out) >= 0; }));
    char got[16] = {};
    // The reader gets exactly the 7 bytes written into the pipe.
    EXPECT_EQ(read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "figures");
    close(reader);
    struct stat info;
    // lstat shows the name is still a FIFO, not a regular file put in its place.
    ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(folder.entryCount(), 1u);
}

TEST(BmpWrite, ReplacingKeepsPermissionsAndFollowsLinks)
{
    ScratchFolder folder;
    const std::string target = folder.file("target.bmp");
    test::writeContents(target, {'o', 'l', 'd'});
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string link = folder.file("link.bmp");
    std::filesystem::create_symlink(target, link);
    const cv::Mat raster = grey(1, 2, {9, 8});
    ASSERT_TRUE(writeBmpFile(link, raster));
    // Writing through the link keeps the link, puts the raster into its target, and keeps the
    // target's 0640 mode; no temporary file remains.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(sameRaster(readBmpFile(target), raster));
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.entryCount(), 2u);
}

// ImageMagick as a second opinion: what we write, it reads; what it writes, we read.
class BmpWithConvert : public test::WithConvert {};

TEST_F(BmpWithConvert, ReadsOurFiles)
{
    for (int type : {CV_8UC1, CV_8UC3}) {
        for (int width : {1, 6, 7}) {
            const cv::Mat raster = test::randomRaster(4, width, type, 10u + static_cast<unsigned>(width));
            const std::string path = folder.file("ours.bmp");
            ASSERT_TRUE(writeBmpFile(path, raster));
            cv::Mat expected;
            // convert's output has three channels, so a grey raster is compared as three equal
            // channels.
            if (type == CV_8UC1)
                cv::merge(std::vector<cv::Mat>{raster, raster, raster}, expected);
            else
                expected = raster;
            cv::Mat theirs = test::decodedByConvert(path, folder.file("theirs.ppm"));
            EXPECT_TRUE(sameRaster(theirs, expected)) << "type " << type << " width " << width;
        }
    }
}

TEST_F(BmpWithConvert, WeReadTheFilesItMakes)
{
    // 23 colours: more than a 4-bit palette holds, few enough for an 8-bit one.
    cv::Mat source(9, 13, CV_8UC3);
    for (int r = 0; r < source.rows; ++r)
        for (int x = 0; x < source.cols; ++x) {
            // i runs over 23 values, making the 23 distinct colours.
            const int i = (r * 3 + x * 5 + r * x) % 23;
            source.at<cv::Vec3b>(r, x) =
                cv::Vec3b(std::uint8_t(11 * i), std::uint8_t(255 - 7 * i), std::uint8_t(i * i % 256));
        }
    const std::string ppm = folder.file("source.ppm");
    test::writePnm(ppm, source);
    const struct {
        const char* options;
        int channels;
        int bitCount;
    } forms[] = {
        {"BMP3:", 3, 24},
        {"BMP2:", 3, 24},  // OS/2 1.x header
        {"-type Palette BMP3:", 1, 8},
        {"-type Palette -compress RLE BMP3:", 1, 8},
        {"-type Palette -compress RLE BMP:", 1, 8},
        {"-colors 4 -type Palette BMP3:", 3, 4},
        {"-type Bilevel BMP3:", 3, 1},
        {"-define bmp:subtype=RGB565 BMP:", 3, 16},
        {"-define bmp:subtype=RGB555 BMP:", 3, 16},
        {"-alpha set -define bmp:subtype=ARGB8888 BMP:", 3, 32},
        {"-flip -define bmp:top-down=true BMP:", 3, 24},
    };
    for (const auto& form : forms) {
        const std::string bmp = folder.file("theirs.bmp");
        ASSERT_TRUE(test::runConvert("'" + ppm + "' " + form.options + "'" + bmp + "'")) << form.options;
        const Bytes file = test::fileContents(bmp);
        // In a 12-byte OS/2 1.x header the bit count sits at 24, after 16-bit width and height; in
        // every other header it sits at 28.
        const int bitCount = at32(file, 14) == 12 ? static_cast<int>(at16(file, 24)) : static_cast<int>(at16(file, 28));
        // A form that did not come out at the expected depth is reported and skipped rather than
        // compared.
        if (bitCount != form.bitCount) {
            ADD_FAILURE() << form.options << " made a " << bitCount << "-bit file";
            continue;
        }
        const cv::Mat ours = decodeBmp(file);
        cv::Mat theirs = test::decodedByConvert(bmp, folder.file("theirs.ppm"));
        ASSERT_FALSE(theirs.empty()) << form.options;
        // The 8-bit palette forms decode to grey, so convert's colours are reduced with the same
        // rounded channel mean, (sum + 1) / 3.
        if (form.channels == 1) {
            cv::Mat nearest(theirs.size(), CV_8UC1);
            for (int r = 0; r < theirs.rows; ++r)
                for (int x = 0; x < theirs.cols; ++x) {
                    const cv::Vec3b c = theirs.at<cv::Vec3b>(r, x);
                    nearest.at<std::uint8_t>(r, x) = static_cast<std::uint8_t>((c[0] + c[1] + c[2] + 1) / 3);
                }
            theirs = nearest;
        }
        EXPECT_TRUE(sameRaster(ours, theirs))
            << form.options << "\nours " << describe(ours) << "\ntheirs " << describe(theirs);
    }
}

}  // namespace
}  // namespace tarkel
