// TIFF files as other programs write them, read here and compared with ImageMagick's own 8-bit
// rendering of the same page.
#include "document/tiff_reader.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <string>
#include <vector>

#include "document/tiff_codec.h"
#include "image_test_support.h"

namespace tarkel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Samples in 112..3870, both ends present: a 12-bit camera in a 16-bit file.
cv::Mat cameraSamples(int rows, int cols, int channels, unsigned seed)
{
    cv::Mat m(rows, cols, CV_16UC(channels));
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 112, 3871);
    m.ptr<std::uint16_t>(0)[0] = 112;
    m.ptr<std::uint16_t>(rows - 1)[cols * channels - 1] = 3870;
    return m;
}

// Flips the bytes of the first strip of a file convert wrote, which lies right after the header.
void damageFirstStrip(Bytes& file)
{
    for (std::size_t i = 8; i < 72 && i < file.size(); ++i)
        file[i] = 0xFF;
}

// Sets the width of the first page of a little-endian file to 25001; the strips stay as they are.
void widen(Bytes& file)
{
    auto number = [&](std::size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = v << 8 | file[at + i];
        return v;
    };
    const std::size_t directory = number(4, 4);
    for (std::uint32_t i = 0; i < number(directory, 2); ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (number(entry, 2) == 256) {
            file[entry + 8] = 25001 & 0xFF;
            file[entry + 9] = 25001 >> 8;
        }
    }
}

struct TiffVariant {
    const char* name;
    // Shell commands making {out}. Sources: {grey} and {colour} as 8-bit PNM, {grey16} and
    // {colour16} as 16-bit PNM (samples 112..3870), {tif} the colour source as our own
    // uncompressed TIFF; {work} a scratch name.
    std::string make;
    int pages;                                     // 0: the file must be refused
    int channels;                                  // of every page read here
    const char* rendered;                          // convert's options for its 8-bit rendering of a page
    int tolerance;                                 // largest difference from that rendering
    const char* mapped;                            // the depth the console line names, or nullptr when not mapped
    std::function<void(Bytes&)> damage = nullptr;  // done to the file after it was made
    const char* refusal = nullptr;                 // a word of the reason a refused file gives
};

class TiffVariants : public test::WithConvert {};

TEST_F(TiffVariants, EveryVariantReadsAsImageMagickShowsItOrStaysRefused)
{
    if (std::system("command -v tiffcp >/dev/null") != 0)
        GTEST_SKIP() << "tiffcp is not installed";
    const TiffVariant variants[] = {
        // compressed
        {"LZW grey", "convert {grey} -compress lzw {out}", 1, 1, "", 0, nullptr},
        {"Deflate colour", "convert {colour} -compress zip {out}", 1, 3, "", 0, nullptr},
        {"PackBits grey", "convert {grey} -compress rle {out}", 1, 1, "", 0, nullptr},
        {"LZW colour with the horizontal predictor", "tiffcp -c lzw:2 {tif} {out}", 1, 3, "", 0, nullptr},
        {"JPEG, stored as YCbCr", "tiffcp -c jpeg {tif} {out}", 1, 3, "", 3, nullptr},
        {"JPEG, stored as RGB", "convert {colour} -compress jpeg {out}", 1, 3, "", 1, nullptr},
        {"Group 4 fax, 1 bit, white is zero", "convert {grey} -monochrome -compress group4 {out}", 1, 3, "", 0,
         nullptr},
        // layouts
        {"tiles of 16 x 16, grey, LZW", "convert {grey} -define tiff:tile-geometry=16x16 -compress lzw {out}", 1, 1, "",
         0, nullptr},
        {"tiles of 16 x 32, colour, Deflate with predictor", "tiffcp -c zip:2 -t -w 16 -l 32 {tif} {out}", 1, 3, "", 0,
         nullptr},
        {"separate colour planes", "tiffcp -p separate {tif} {out}", 1, 3, "", 0, nullptr},
        {"separate planes in LZW tiles", "tiffcp -p separate -c lzw -t -w 16 -l 16 {tif} {out}", 1, 3, "", 0, nullptr},
        {"BigTIFF", "convert {colour} -compress lzw TIFF64:{out}", 1, 3, "", 0, nullptr},
        // the colour map's 16-bit entries give their high byte, as the codec reads them; convert rounds
        {"palette, LZW", "convert {colour} -type palette -compress lzw {out}", 1, 3, "", 1, nullptr},
        {"4 bits grey", "convert {grey} -depth 4 -compress zip {out}", 1, 1, "", 0, nullptr},
        {"2 bits grey", "convert {grey} -depth 2 {out}", 1, 1, "", 0, nullptr},
        // more samples than a raster holds
        {"colour with alpha", "convert {colour} -alpha set -channel A -evaluate set 40% +channel -compress lzw {out}",
         1, 3, "-alpha off", 0, nullptr},
        {"grey with alpha", "convert {grey} -alpha set -channel A -evaluate set 40% +channel {out}", 1, 1, "-alpha off",
         0, nullptr},
        {"CMYK", "convert {colour} -colorspace CMYK -compress lzw {out}", 1, 3, "", 1, nullptr},
        // deeper than 8 bits: mapped by the file's range, as convert's -auto-level does for a page
        // (the pages of the stack below are alike)
        {"16 bits grey, LZW", "convert {grey16} -compress lzw {out}", 1, 1, "-auto-level", 1, "16-bit"},
        {"16 bits colour, Deflate", "convert {colour16} -compress zip {out}", 1, 3, "-auto-level", 1, "16-bit"},
        {"16 bits grey, big-endian, uncompressed", "convert {grey16} -compress none {work} && tiffcp -B {work} {out}",
         1, 1, "-auto-level", 1, "16-bit"},
        {"16 bits grey in tiles", "convert {grey16} -define tiff:tile-geometry=32x16 {out}", 1, 1, "-auto-level", 1,
         "16-bit"},
        {"32-bit float, Deflate",
         "convert {grey16} -define quantum:format=floating-point -depth 32 -compress zip {out}", 1, 1, "-auto-level", 1,
         "32-bit float"},
        {"64-bit float colour, LZW",
         "convert {colour16} -define quantum:format=floating-point -depth 64 -compress lzw {out}", 1, 3, "-auto-level",
         1, "64-bit float"},
        // stacks
        {"three LZW pages", "convert {grey} {colour} {grey} -compress lzw {out}", 3, 0, "", 0, nullptr},
        {"plain, LZW and plain pages", "convert {colour} -compress lzw {work} && tiffcp {tif} {work} {tif} {out}", 3, 3,
         "", 0, nullptr},
        {"16-bit stack", "convert {grey16} {grey16} -compress lzw {out}", 2, 1, "-auto-level", 1, "16-bit"},
        // refused as before
        {"wider than 25000", "convert {grey} -compress lzw {out}", 0, 0, "", 0, nullptr, widen, "25000"},
        {"32-bit integer samples", "convert {grey16} -depth 32 -compress lzw {out}", 0, 0, "", 0, nullptr, nullptr,
         "32-bit"},
        {"LZW data damaged", "convert {grey} -compress lzw {out}", 0, 0, "", 0, nullptr, damageFirstStrip, "in table"},
        {"cut in half", "convert {grey} -compress lzw {out}", 0, 0, "", 0, nullptr,
         [](Bytes& file) { file.resize(file.size() / 2); }},
    };

    const cv::Mat grey = test::randomRaster(23, 37, CV_8UC1, 1);
    const cv::Mat colour = test::randomRaster(21, 29, CV_8UC3, 2);
    test::writePnm(folder.file("grey.pgm"), grey);
    test::writePnm(folder.file("colour.ppm"), colour);
    test::writePnm16(folder.file("grey16.pgm"), cameraSamples(23, 37, 1, 3));
    test::writePnm16(folder.file("colour16.ppm"), cameraSamples(21, 29, 3, 4));
    ASSERT_TRUE(writeTiffFile(folder.file("source.tif"), {colour}));

    for (const TiffVariant& v : variants) {
        SCOPED_TRACE(v.name);
        const std::string out = folder.file("variant.tif");
        std::string command = v.make;
        const std::pair<std::string, std::string> names[] = {{"{grey16}", folder.file("grey16.pgm")},
                                                             {"{colour16}", folder.file("colour16.ppm")},
                                                             {"{grey}", folder.file("grey.pgm")},
                                                             {"{colour}", folder.file("colour.ppm")},
                                                             {"{tif}", folder.file("source.tif")},
                                                             {"{work}", folder.file("work.tif")},
                                                             {"{out}", out}};
        for (const auto& [key, value] : names)
            for (std::size_t at; (at = command.find(key)) != std::string::npos;)
                command.replace(at, key.size(), "'" + value + "'");
        std::remove(out.c_str());
        ASSERT_EQ(std::system(("(" + command + ") >/dev/null 2>&1").c_str()), 0) << command;
        if (v.damage) {
            Bytes bytes = test::fileContents(out);
            v.damage(bytes);
            test::writeContents(out, bytes);
        }

        const TiffPages read = readTiffPages(out, true);
        if (v.pages == 0) {
            EXPECT_FALSE(read.ok);
            EXPECT_TRUE(read.pages.empty());
            EXPECT_FALSE(read.error.empty());
            if (v.refusal) {
                EXPECT_NE(read.error.find(v.refusal), std::string::npos) << read.error;
            }
            continue;
        }
        ASSERT_TRUE(read.ok) << read.error;
        ASSERT_EQ(read.pages.size(), std::size_t(v.pages));
        // The same bytes in memory read the same.
        const TiffPages inMemory = readTiffPagesInMemory(test::fileContents(out), true);
        ASSERT_EQ(inMemory.pages.size(), read.pages.size()) << inMemory.error;
        // The deep pages of a file share one mapping.
        ASSERT_EQ(read.mappings.size(), v.mapped ? 1u : 0u);
        if (v.mapped) {
            EXPECT_EQ(read.mappings[0].page, 0u);
            EXPECT_EQ(read.mappings[0].pages, std::size_t(v.pages));
            EXPECT_EQ(read.mappings[0].depth, v.mapped);
        }

        for (int k = 0; k < v.pages; ++k) {
            SCOPED_TRACE("page " + std::to_string(k));
            const cv::Mat& page = read.pages[k];
            if (v.channels) {
                EXPECT_EQ(page.channels(), v.channels);
            }
            EXPECT_TRUE(test::sameRaster(page, inMemory.pages[k]));
            const std::string ppm = folder.file("theirs.ppm");
            ASSERT_TRUE(test::runConvert("'" + out + "[" + std::to_string(k) + "]' " + v.rendered +
                                         " -type TrueColor -depth 8 PPM:'" + ppm + "'"));
            const cv::Mat theirs = test::readPnm(ppm);
            cv::Mat ours = page;
            if (ours.channels() == 1)
                cv::cvtColor(page, ours, cv::COLOR_GRAY2BGR);
            ASSERT_EQ(ours.size(), theirs.size());
            EXPECT_LE(test::maxDifference(ours, theirs), v.tolerance);
        }
    }
}

// The console line names the file, the depth, the page and the range that became 0..255.
TEST_F(TiffVariants, SixteenBitPagesReportTheirOwnRange)
{
    test::writePnm16(folder.file("cells.pgm"), cameraSamples(20, 30, 1, 5));
    const std::string path = folder.file("cells.tif");
    ASSERT_TRUE(test::runConvert("'" + folder.file("cells.pgm") + "' -compress lzw '" + path + "'"));
    const TiffPages read = readTiffPages(path, true);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.mappings.size(), 1u);
    EXPECT_EQ(depthMappingLine(path, read.mappings[0]), "cells.tif: 16-bit page 0 mapped 112..3870 to 0..255");
    double low = 0, high = 0;
    cv::minMaxLoc(read.pages[0], &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
}

TEST(TiffReaderFallback, FilesTheCodecReadsAreReadByTheCodec)
{
    test::ScratchFolder folder;
    const std::vector<cv::Mat> pages = {test::randomRaster(5, 7, CV_8UC1, 6), test::randomRaster(4, 3, CV_8UC3, 7)};
    const std::string path = folder.file("ours.tif");
    ASSERT_TRUE(writeTiffFile(path, pages));
    const TiffPages first = readTiffPages(path, false);
    ASSERT_TRUE(first.ok);
    ASSERT_EQ(first.pages.size(), 1u);
    EXPECT_TRUE(test::sameRaster(first.pages[0], pages[0]));
    const TiffPages all = readTiffPages(path, true);
    ASSERT_EQ(all.pages.size(), 2u);
    EXPECT_TRUE(test::sameRaster(all.pages[1], pages[1]));
    EXPECT_TRUE(all.mappings.empty());
    EXPECT_FALSE(readTiffPages(folder.file("absent.tif"), true).ok);
}

}  // namespace
}  // namespace tarkel
