/*
 * Tests the GIF decoder on files assembled byte by byte here. gifFile writes the header, the
 * screen descriptor, an optional global map, one graphic control extension and one image
 * descriptor per GifImage, with pixel data packed by lzwLiterals. gifCases pairs each file with
 * the raster that through() builds from the same indices and map. Those cases drive plain
 * decoding, refusal at every truncation, and agreement with ImageMagick's convert; the singleImage
 * and ourChoice flags pick which cases the last two may use.
 */
#include "document/gif_reader.h"

#include <gtest/gtest.h>

#include "image_test_support.h"

namespace tarkel {
namespace {

using test::sameRaster;

using test::ScratchFolder;
using Bytes = std::vector<std::uint8_t>;

// One image descriptor; left and top are written to the file, but the expected raster has only the
// image's own width and height.
struct GifImage {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<cv::Vec3b> localMap;  // blue-green-red, a power of two entries, or none
    Bytes indices;                    // row by row, top to bottom
};

// Little-endian 16-bit field; any bits above 16 are dropped.
void le16(Bytes& b, int v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Smallest exponent, at least 1, with 2^bits not below entries: 4 entries give 2, 3 give 2, 2 give
// 1. The file stores bits minus one.
int sizeBits(std::size_t entries)
{
    int bits = 1;
    while ((std::size_t{1} << bits) < entries)
        ++bits;
    return bits;
}

// GIF stores red, green, blue, so each OpenCV entry is written reversed.
void putMap(Bytes& b, const std::vector<cv::Vec3b>& map)
{
    for (const cv::Vec3b& c : map)
        b.insert(b.end(), {c[2], c[1], c[0]});
}

// LZW with 8-bit literals only: a clear code every 100 pixels keeps the code width at 9 bits,
// which any decoder must accept and which needs no string table on our side.
Bytes lzwLiterals(const Bytes& pixels)
{
    // Codes are packed least significant bit first, as GIF requires.
    Bytes packed;
    std::uint32_t bits = 0;
    int count = 0;
    // Ors the 9-bit code in above the count pending bits and flushes every full byte, so count
    // stays between 0 and 7. First call with 256: bits 256, count 9, byte 0x00 out, leaving count
    // 1 and bits 1.
    auto code = [&](int c) {
        bits |= static_cast<std::uint32_t>(c) << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            packed.push_back(static_cast<std::uint8_t>(bits));
    };
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // After a clear the table starts at 258 and gains at most 99 entries before the next
        // clear, so codes stay below 512.
        if (i % 100 == 0)
            code(256);
        code(pixels[i]);
    }
    // End-of-information code.
    code(257);
    // The last 1 to 7 pending bits fill a final byte, padded with zeros.
    if (count > 0)
        packed.push_back(static_cast<std::uint8_t>(bits));
    // Minimum code size 8, then sub-blocks of at most 255 bytes, each led by its length byte.
    Bytes blocks = {8};
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
        blocks.push_back(static_cast<std::uint8_t>(n));
        blocks.insert(blocks.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                      packed.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    // A zero-length sub-block ends the image data.
    blocks.push_back(0);
    return blocks;
}

Bytes gifFile(int screenWidth, int screenHeight, const std::vector<cv::Vec3b>& globalMap,
              const std::vector<GifImage>& images)
{
    Bytes f = {'G', 'I', 'F', '8', '9', 'a'};
    le16(f, screenWidth);
    le16(f, screenHeight);
    // 0x80 flags a global map, 0x70 sets colour resolution to 8 bits, and the low three bits hold
    // the map size exponent minus one; with no map only 0x70 is written.
    f.push_back(globalMap.empty() ? 0x70 : static_cast<std::uint8_t>(0xF0 | (sizeBits(globalMap.size()) - 1)));
    // Background colour index and pixel aspect ratio, both zero.
    f.insert(f.end(), {0, 0});
    putMap(f, globalMap);
    f.insert(f.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});  // a graphic control extension to skip
    for (const GifImage& image : images) {
        // Image separator.
        f.push_back(0x2C);
        le16(f, image.left);
        le16(f, image.top);
        le16(f, image.width);
        le16(f, image.height);
        // 0x40 flags interlaced rows; 0x80 and the low three bits describe a local map as in the
        // screen descriptor.
        std::uint8_t packed = image.interlaced ? 0x40 : 0;
        if (!image.localMap.empty())
            packed |= static_cast<std::uint8_t>(0x80 | (sizeBits(image.localMap.size()) - 1));
        f.push_back(packed);
        putMap(f, image.localMap);
        Bytes stored;
        std::vector<int> rows;
        if (image.interlaced) {
            // The four GIF interlace passes; for height 10 the stored row order is 0, 8, 4, 2, 6,
            // 1, 3, 5, 7, 9.
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < image.height; y += step[pass])
                    rows.push_back(y);
        } else {
            for (int y = 0; y < image.height; ++y)
                rows.push_back(y);
        }
        // indices must hold width times height entries, row by row.
        for (int y : rows)
            stored.insert(stored.end(), image.indices.begin() + y * image.width,
                          image.indices.begin() + (y + 1) * image.width);
        Bytes data = lzwLiterals(stored);
        f.insert(f.end(), data.begin(), data.end());
    }
    // Trailer.
    f.push_back(0x3B);
    return f;
}

// Four entries, so the map fills the size sizeBits gives exactly.
const std::vector<cv::Vec3b> kMap = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {10, 20, 30}};

// An index past the map's end gives black, which the reader is expected to match.
cv::Mat through(const std::vector<cv::Vec3b>& map, int rows, int cols, const Bytes& indices)
{
    cv::Mat m(rows, cols, CV_8UC3);
    for (int i = 0; i < rows * cols; ++i)
        m.at<cv::Vec3b>(i / cols, i % cols) = indices[i] < map.size() ? map[indices[i]] : cv::Vec3b(0, 0, 0);
    return m;
}

struct GifCase {
    const char* name;
    Bytes file;
    cv::Mat expected;
    bool singleImage = true;  // every byte but the trailer holds pixels we need
    bool ourChoice = false;   // pixels whose value the format leaves to the reader
};

std::vector<GifCase> gifCases()
{
    // tall gives each two-pixel row one value, cycling 0 to 3 down the rows, so rows in the wrong
    // order show. big has 851 pixels, so 9 clear codes; 861 codes of 9 bits make 969 bytes, split
    // into sub-blocks of 255, 255, 255 and 204.
    const Bytes six = {0, 1, 2, 3, 2, 1};
    Bytes tall(2 * 10);
    for (std::size_t i = 0; i < tall.size(); ++i)
        tall[i] = static_cast<std::uint8_t>(i / 2 % 4);
    Bytes big(37 * 23);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7 % 4);
    const std::vector<cv::Vec3b> local = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    // The offset case places a 3×2 image at (4,5) on a 10×10 screen and still expects a 3×2
    // raster. The two-image case is not singleImage, since its second image is not needed; index 5
    // in a two-colour map is ourChoice, because the format leaves that pixel to the reader.
    return {
        {"global map", gifFile(3, 2, kMap, {{0, 0, 3, 2, false, {}, six}}), through(kMap, 2, 3, six)},
        {"local map before the global one", gifFile(3, 2, kMap, {{0, 0, 3, 2, false, local, six}}),
         through(local, 2, 3, six)},
        {"local map alone", gifFile(3, 2, {}, {{0, 0, 3, 2, false, local, six}}), through(local, 2, 3, six)},
        {"the image's own size, not the screen's", gifFile(10, 10, kMap, {{4, 5, 3, 2, false, {}, six}}),
         through(kMap, 2, 3, six)},
        {"first image only", gifFile(4, 4, kMap, {{0, 0, 3, 2, false, {}, six}, {0, 0, 4, 4, false, {}, Bytes(16, 1)}}),
         through(kMap, 2, 3, six), false},
        {"interlaced rows", gifFile(2, 10, kMap, {{0, 0, 2, 10, true, {}, tall}}), through(kMap, 10, 2, tall)},
        {"many clear codes and sub-blocks", gifFile(37, 23, kMap, {{0, 0, 37, 23, false, {}, big}}),
         through(kMap, 23, 37, big)},
        {"index beyond a 2-colour map is black",
         gifFile(3, 1, {{9, 9, 9}, {8, 8, 8}}, {{0, 0, 3, 1, false, {}, {1, 5, 0}}}),
         through({{9, 9, 9}, {8, 8, 8}}, 1, 3, {1, 5, 0}), true, true},
    };
}

TEST(GifRead, DecodesTheFirstImage)
{
    for (const GifCase& c : gifCases()) {
        const cv::Mat got = decodeGif(c.file);
        EXPECT_TRUE(sameRaster(got, c.expected)) << c.name;
    }
}

// An empty raster is the refusal; the first file has neither a global nor a local map.
TEST(GifRead, RefusesFilesWithoutPixelsOrColours)
{
    const Bytes six = {0, 1, 2, 3, 2, 1};
    Bytes noImage = gifFile(3, 2, kMap, {});
    Bytes notGif = gifFile(3, 2, kMap, {{0, 0, 3, 2, false, {}, six}});
    // Only the signature is broken; the rest of the file is valid.
    notGif[0] = 'J';
    EXPECT_TRUE(decodeGif(gifFile(3, 2, {}, {{0, 0, 3, 2, false, {}, six}})).empty()) << "no colour map";
    EXPECT_TRUE(decodeGif(noImage).empty()) << "no image";
    EXPECT_TRUE(decodeGif(notGif).empty()) << "not a GIF";
    EXPECT_TRUE(decodeGif({}).empty()) << "empty";
}

TEST(GifRead, EveryTruncationBeforeTheTrailerIsRefused)
{
    for (const GifCase& c : gifCases()) {
        if (!c.singleImage)
            continue;
        // Lengths run from 0 to two short of the full size, so every cut drops at least the final
        // zero block and the trailer.
        for (std::size_t length = 0; length + 1 < c.file.size(); ++length) {
            const Bytes cut(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_TRUE(decodeGif(cut).empty()) << c.name << " cut to " << length;
        }
    }
}

class GifWithConvert : public test::WithConvert {};

TEST_F(GifWithConvert, AgreesOnOurHandMadeFiles)
{
    for (const GifCase& c : gifCases()) {
        if (c.ourChoice)
            continue;
        // The same scratch files are overwritten for each case.
        const std::string path = folder.file("case.gif");
        test::writeContents(path, c.file);
        // "[0]" has convert decode only the first frame, which is what decodeGif returns.
        const cv::Mat theirs = test::decodedByConvert(path + "[0]", folder.file("case.ppm"));
        EXPECT_TRUE(sameRaster(decodeGif(c.file), theirs)) << c.name;
    }
}

// The opposite direction: convert turns a generated PPM into GIFs with its defaults, with
// interlacing and with a five-colour map, and readGifFile must match convert's own decoding of
// each.
TEST_F(GifWithConvert, WeReadTheFilesItMakes)
{
    cv::Mat source(21, 34, CV_8UC3);
    for (int r = 0; r < source.rows; ++r)
        for (int x = 0; x < source.cols; ++x)
            source.at<cv::Vec3b>(r, x) =
                cv::Vec3b(std::uint8_t(x * 7), std::uint8_t(r * 12), std::uint8_t((x * r) % 256));
    const std::string ppm = folder.file("source.ppm");
    test::writePnm(ppm, source);
    for (const char* options : {"", "-interlace GIF", "-colors 5"}) {
        const std::string gif = folder.file("theirs.gif");
        // Paths are quoted for the shell that runs convert.
        ASSERT_TRUE(test::runConvert("'" + ppm + "' " + options + " '" + gif + "'")) << options;
        const cv::Mat theirs = test::decodedByConvert(gif, folder.file("theirs.ppm"));
        EXPECT_TRUE(sameRaster(readGifFile(gif), theirs)) << options;
    }
}

}  // namespace
}  // namespace tarkel
