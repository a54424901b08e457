/*
 * Checks reading and writing of images by extension letter. Each read case writes given bytes
 * under a name and compares the size readOtherImageFile returns, an empty size meaning the file is
 * not read here. JPEG and PNG contents come from writeOtherImageFile itself, the BMP from
 * encodeBmp and the table from a short text, and writing is expected to succeed for JPEG, BMP and
 * PNG names only.
 */
#include "document/image_files.h"

#include <gtest/gtest.h>

#include "document/bmp_codec.h"
#include "image_test_support.h"

namespace tarkel {
namespace {

using test::ScratchFolder;
using Bytes = std::vector<std::uint8_t>;

// The letter alone chooses the reader: ".fpx" reads JPEG bytes, ".c" reads the table, ".p" reads
// PNG, while ".tif", ".gif" and BMP bytes under ".png" or ".jpg" give nothing.
TEST(ImageFiles, ReadsByTheFirstLetterOfTheExtension)
{
    ScratchFolder folder;
    const cv::Mat raster = test::randomRaster(3, 4, CV_8UC3, 1);
    std::string error;
    ASSERT_TRUE(writeOtherImageFile(folder.file("source.jpg"), raster, error));
    const Bytes jpeg = test::fileContents(folder.file("source.jpg"));
    const Bytes bmp = encodeBmp(raster);
    const Bytes table = {'1', ' ', '2', '\n'};
    ASSERT_TRUE(writeOtherImageFile(folder.file("source.png"), raster, error));
    const Bytes png = test::fileContents(folder.file("source.png"));
    const struct {
        const char* name;
        Bytes content;
        // cv::Size is width first, so {4, 3} is the 3-row, 4-column raster and {2, 1} the one line
        // "1 2".
        cv::Size size;  // empty when the file must not be read here
    } cases[] = {
        {"a.JPEG", jpeg, {4, 3}}, {"a.fpx", jpeg, {4, 3}}, {"a.Bmp", bmp, {4, 3}}, {"a.csv", table, {2, 1}},
        {"a.c", table, {2, 1}},   {"a.tif", bmp, {}},      {"a.png", bmp, {}},     {"noextension", bmp, {}},
        {"a.jpg", bmp, {}},       {"a.PNG", png, {4, 3}},  {"a.p", png, {4, 3}},   {"a.gif", png, {}},
    };
    // One ReadNotes serves every read; the JPEG error is checked after re-reading the "a.jpg" file
    // left holding BMP bytes.
    ReadNotes notes;
    for (const auto& c : cases) {
        const std::string path = folder.file(c.name);
        test::writeContents(path, c.content);
        EXPECT_EQ(readOtherImageFile(path, notes).size(), c.size) << c.name;
    }
    // A damaged JPEG brings the codec's own message back.
    readOtherImageFile(folder.file("a.jpg"), notes);
    EXPECT_FALSE(notes.codecError.empty());
    EXPECT_TRUE(readOtherImageFile(folder.file("missing.bmp"), notes).empty());
}

// Checks each format by a sure byte: JPEG starts 0xFF, PNG's second byte is 'P', and the BMP
// equals encodeBmp's output. The refused names leave no file, so the folder holds exactly three
// entries.
TEST(ImageFiles, WritesJpegBmpAndPngOnly)
{
    ScratchFolder folder;
    const cv::Mat raster = test::randomRaster(3, 4, CV_8UC1, 2);
    std::string error;
    ASSERT_TRUE(writeOtherImageFile(folder.file("out.JPG"), raster, error));
    ASSERT_TRUE(writeOtherImageFile(folder.file("out.bmp"), raster, error));
    ASSERT_TRUE(writeOtherImageFile(folder.file("out.png"), raster, error));
    EXPECT_EQ(test::fileContents(folder.file("out.JPG"))[0], 0xFF);
    EXPECT_EQ(test::fileContents(folder.file("out.bmp")), encodeBmp(raster));
    EXPECT_EQ(test::fileContents(folder.file("out.png"))[1], 'P');
    for (const char* name : {"out.tif", "out.fpx", "out.gif", "out.csv", "out"})
        EXPECT_FALSE(writeOtherImageFile(folder.file(name), raster, error)) << name;
    EXPECT_EQ(folder.entryCount(), 3u);
}

}  // namespace
}  // namespace tarkel
