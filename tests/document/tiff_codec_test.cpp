/*
 * Tests a TIFF reader and writer for 8-bit grey and colour rasters, both in memory and on disk.
 * buildTiff makes hand-made files from FixturePage directories, entry by entry, in either byte
 * order. Each test can then change one field and check the pages the reader returns or the words
 * of its refusal. The disk tests run in a fresh temporary folder per test through TiffFiles. They
 * check that a write replaces a file whole, keeps its permissions, follows links and leaves
 * nothing behind. The last group checks our files with tiffinfo and convert and reads files made
 * by tiffcp and convert; it is skipped when those tools are not installed.
 */
#include "document/tiff_codec.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tarkel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// TIFF field types: SHORT values take two bytes, LONG values four. buildTiff tells value sizes
// apart by these alone and treats every other type as four bytes.
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

// ---- rasters ----

cv::Mat pattern(int width, int height, int type, uint64_t seed)
{
    // cv::Mat takes rows before columns. The fixed seed gives the same pattern on every run, so a
    // failing case can be reproduced.
    cv::Mat raster(height, width, type);
    cv::RNG rng(seed);
    // With bounds 0 and 256 on the 8-bit types used here, each channel byte takes any value from 0
    // to 255.
    rng.fill(raster, cv::RNG::UNIFORM, 0, 256);
    return raster;
}

// Type and size must agree before comparing. The infinity norm is the largest absolute difference
// of any element, so 0.0 means every byte matches.
void expectSameRaster(const cv::Mat& actual, const cv::Mat& expected)
{
    ASSERT_EQ(actual.type(), expected.type());
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0.0);
}

// The pixel bytes as a TIFF file holds them: rows without padding, colour as red-green-blue.
Bytes fileOrderPixels(const cv::Mat& raster)
{
    // Both cvtColor and clone give a newly allocated continuous Mat. The byte range below is then
    // rows with no stride padding, even when the raster is a region of a larger one.
    cv::Mat rgb;
    if (raster.channels() == 3)
        cv::cvtColor(raster, rgb, cv::COLOR_BGR2RGB);
    else
        rgb = raster.clone();
    return Bytes(rgb.data, rgb.data + rgb.total() * rgb.elemSize());
}

// ---- hand-made files ----

void putNumber(Bytes& bytes, size_t pos, uint32_t value, int size, bool bigEndian)
{
    // Writes the low size bytes of value at pos; those bytes must already exist. Example: 0x1234
    // with size 2 gives 12 34 big-endian and 34 12 little-endian.
    for (int i = 0; i < size; ++i) {
        const int shift = 8 * (bigEndian ? size - 1 - i : i);
        bytes[pos + i] = uint8_t(value >> shift);
    }
}

// Grows the vector first, so the position handed to putNumber is the old end.
void appendNumber(Bytes& bytes, uint32_t value, int size, bool bigEndian)
{
    bytes.resize(bytes.size() + size);
    putNumber(bytes, bytes.size() - size, value, size, bigEndian);
}

// Inverse of putNumber, using the same shift per byte. Example: bytes 34 12 read little-endian
// give 0x1234.
uint32_t getNumber(const Bytes& bytes, size_t pos, int size, bool bigEndian)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint32_t(bytes[pos + i]) << 8 * (bigEndian ? size - 1 - i : i);
    return value;
}

// One directory entry. Empty values on StripOffsets or StripByteCounts stand for the page's strips.
struct Field {
    uint16_t tag;
    uint16_t type;
    // Values are written inside the entry when count times value size is at most four bytes, and
    // out of line otherwise. An empty list on any tag other than the two strip tags gives an entry
    // of count 0.
    std::vector<uint32_t> values;
};

struct FixturePage {
    // Entries are written in this order, with no sorting by tag.
    std::vector<Field> fields;
    std::vector<Bytes> strips;

    // Drops any entry with this tag and appends the new one at the end. set therefore moves an
    // entry and shifts the indices of the entries after it.
    void set(uint16_t tag, uint16_t type, std::vector<uint32_t> values)
    {
        remove(tag);
        fields.push_back({tag, type, std::move(values)});
    }
    // Removes every entry with the tag; does nothing when the tag is absent.
    void remove(uint16_t tag)
    {
        std::erase_if(fields, [tag](const Field& f) { return f.tag == tag; });
    }
};

struct FixtureFile {
    Bytes bytes;
    // Byte position of each page's directory. Tests use these positions to patch entries and links
    // after building.
    std::vector<uint32_t> directories;
    bool bigEndian;
};

// Lays out each page as its strips, its out-of-line values, then its directory; values that
// fit in four bytes go inside the entry.
FixtureFile buildTiff(const std::vector<FixturePage>& pages, bool bigEndian = false)
{
    // The header holds two equal order bytes ('II' little-endian, 'MM' big-endian), then 42, then
    // the first directory's offset. That offset is written as 0 here and patched once it is known.
    FixtureFile file{{uint8_t(bigEndian ? 'M' : 'I'), uint8_t(bigEndian ? 'M' : 'I')}, {}, bigEndian};
    Bytes& b = file.bytes;
    appendNumber(b, 42, 2, bigEndian);
    appendNumber(b, 0, 4, bigEndian);
    // Position of the four-byte offset that must point at the next directory. It starts at the
    // header's offset and then moves to each directory's trailing link.
    size_t link = 4;
    for (const FixturePage& page : pages) {
        std::vector<uint32_t> offsets, counts;
        // Strips go first, so their offsets are known before the entries need them.
        for (const Bytes& strip : page.strips) {
            offsets.push_back(uint32_t(b.size()));
            counts.push_back(uint32_t(strip.size()));
            b.insert(b.end(), strip.begin(), strip.end());
        }
        std::vector<std::vector<uint32_t>> values;
        std::vector<uint32_t> valueField;
        for (const Field& field : page.fields) {
            std::vector<uint32_t> v = field.values;
            // StripOffsets (273) and StripByteCounts (279) given with empty values take the
            // positions and sizes of the strips just written.
            if (v.empty() && field.tag == 273)
                v = offsets;
            if (v.empty() && field.tag == 279)
                v = counts;
            const int size = field.type == kShort ? 2 : 4;
            uint32_t where = 0;
            // Example: three SHORTs take 6 bytes and go out of line, while two SHORTs take 4 bytes
            // and stay in the entry.
            if (v.size() * size > 4) {
                // Out-of-line values and directories start on even offsets, as TIFF's word
                // alignment asks.
                if (b.size() % 2)
                    b.push_back(0);
                where = uint32_t(b.size());
                for (uint32_t x : v)
                    appendNumber(b, x, size, bigEndian);
            }
            values.push_back(std::move(v));
            valueField.push_back(where);
        }
        if (b.size() % 2)
            b.push_back(0);
        // Records the directory position for tests, then points the previous link (or the header)
        // at it.
        file.directories.push_back(uint32_t(b.size()));
        putNumber(b, link, uint32_t(b.size()), 4, bigEndian);
        appendNumber(b, uint32_t(page.fields.size()), 2, bigEndian);
        for (size_t i = 0; i < page.fields.size(); ++i) {
            const Field& field = page.fields[i];
            const int size = field.type == kShort ? 2 : 4;
            appendNumber(b, field.tag, 2, bigEndian);
            appendNumber(b, field.type, 2, bigEndian);
            // The count is the number of values, not bytes.
            appendNumber(b, uint32_t(values[i].size()), 4, bigEndian);
            if (values[i].size() * size > 4) {
                appendNumber(b, valueField[i], 4, bigEndian);
            } else {
                for (uint32_t x : values[i])
                    appendNumber(b, x, size, bigEndian);
                // Inline values are left-aligned and padded with zero bytes to four. Example: one
                // SHORT writes 2 value bytes and 2 zero bytes.
                b.resize(b.size() + 4 - values[i].size() * size);
            }
        }
        // The 0 written next ends the chain unless the next page patches it. The last page
        // therefore keeps 0.
        link = b.size();
        appendNumber(b, 0, 4, bigEndian);
    }
    return file;
}

// Position of the value field of the entry with this tag in the page's directory.
size_t valueFieldOf(const FixtureFile& file, size_t page, uint16_t tag)
{
    // A directory is a two-byte entry count, then 12-byte entries of tag, type, count and value.
    // The value field is 8 bytes into its entry.
    const size_t dir = file.directories[page];
    const uint32_t entries = getNumber(file.bytes, dir, 2, file.bigEndian);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t entry = dir + 2 + 12 * i;
        if (getNumber(file.bytes, entry, 2, file.bigEndian) == tag)
            return entry + 8;
    }
    // ADD_FAILURE records the failure but lets the test go on, so a missing tag shows as a failure
    // rather than a crash.
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

size_t nextLinkOf(const FixtureFile& file, size_t page)
{
    const size_t dir = file.directories[page];
    // The link to the next directory follows the last entry.
    return dir + 2 + 12 * getNumber(file.bytes, dir, 2, file.bigEndian);
}

// An uncompressed page of the raster in strips of stripBytes bytes (not bound to rows or pixels).
FixturePage stripPage(const cv::Mat& raster, size_t stripBytes, uint16_t stripType = kLong)
{
    // Strips are cut at fixed byte counts, and the last strip holds the rest. Example: 54 bytes at
    // 7 per strip give seven strips of 7 and one of 5.
    const Bytes pixels = fileOrderPixels(raster);
    FixturePage page;
    for (size_t at = 0; at < pixels.size(); at += stripBytes)
        page.strips.emplace_back(pixels.begin() + at, pixels.begin() + std::min(at + stripBytes, pixels.size()));
    const uint32_t channels = uint32_t(raster.channels());
    // There is no RowsPerStrip entry. Photometric is 1 (BlackIsZero) for grey and 2 (RGB) for
    // colour, with compression 1 (none). StripOffsets sits at index 5, which one refusal case
    // edits directly.
    page.fields = {
        {256, kLong, {uint32_t(raster.cols)}},
        {257, kShort, {uint32_t(raster.rows)}},
        {258, kShort, channels == 1 ? std::vector<uint32_t>{8} : std::vector<uint32_t>{8, 8, 8}},
        {259, kShort, {1}},
        {262, kShort, {channels == 1 ? 1u : 2u}},
        {273, stripType, {}},
        {277, kShort, {channels}},
        {279, stripType, {}},
    };
    return page;
}

// One strip holding every pixel byte.
FixturePage onePage(const cv::Mat& raster) { return stripPage(raster, raster.total() * raster.elemSize()); }

// true asks for every page; false, as used further down, returns only the first page.
TiffReadResult readAll(const Bytes& bytes) { return readTiffBytes(bytes, true); }

// ---- files on disk ----

class TiffFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces XXXXXX in place with a unique name and creates the folder. Each test
        // gets its own empty folder, so dirEntries can show whether a write left anything else
        // behind.
        std::string pattern = (fs::temp_directory_path() / "tarkel-tiff-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    // Removes the folder and everything the test wrote into it.
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::vector<std::string> dirEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        // Sorted, so comparisons against an expected list do not depend on the order the directory
        // lists files in.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const Bytes& bytes)
{
    // The temporary stream is flushed and closed at the end of the statement, before the caller
    // reads the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---- writing and reading back ----

struct RoundTripCase {
    const char* name;
    std::vector<cv::Mat> pages;
};

TEST_F(TiffFiles, RoundTripGivesIdenticalRasters)
{
    // wide and greyWide outlive the cases, so the regions taken from them keep valid parents with
    // a row stride wider than their own rows.
    const cv::Mat wide = pattern(40, 30, CV_8UC3, 9), greyWide = pattern(40, 30, CV_8UC1, 10);
    const std::vector<RoundTripCase> cases = {
        {"grey page of odd width", {pattern(37, 23, CV_8UC1, 1)}},
        {"colour page of odd width", {pattern(29, 17, CV_8UC3, 2)}},
        {"three pages, grey and colour",
         {pattern(5, 3, CV_8UC1, 3), pattern(64, 48, CV_8UC3, 4), pattern(1, 1, CV_8UC1, 5)}},
        {"three colour pages", {pattern(8, 8, CV_8UC3, 6), pattern(3, 9, CV_8UC3, 7), pattern(11, 2, CV_8UC3, 8)}},
        {"regions of larger rasters", {wide(cv::Rect(3, 4, 21, 13)), greyWide(cv::Rect(1, 2, 17, 9))}},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is reused, so each case also replaces the file written by the case before.
        const std::string file = path("stack.tif");
        ASSERT_TRUE(writeTiffFile(file, c.pages));
        const TiffReadResult all = readTiffFile(file, true);
        ASSERT_TRUE(all.ok) << all.error;
        ASSERT_EQ(all.pages.size(), c.pages.size());
        for (size_t k = 0; k < c.pages.size(); ++k)
            expectSameRaster(all.pages[k], c.pages[k]);

        // With false, only the first page is read.
        const TiffReadResult first = readTiffFile(file, false);
        ASSERT_TRUE(first.ok) << first.error;
        ASSERT_EQ(first.pages.size(), 1u);
        expectSameRaster(first.pages[0], c.pages[0]);
    }
}

TEST_F(TiffFiles, PagesLieWhereTheLayoutPutsThem)
{
    cv::Mat grey = (cv::Mat_<uint8_t>(2, 3) << 1, 2, 3, 4, 5, 6);
    cv::Mat colour(2, 2, CV_8UC3);
    for (int i = 0; i < 4; ++i)
        colour.at<cv::Vec3b>(i / 2, i % 2) = cv::Vec3b(uint8_t(10 * i), uint8_t(10 * i + 1), uint8_t(10 * i + 2));
    const std::string file = path("layout.tif");
    ASSERT_TRUE(writeTiffFile(file, {grey, colour}));
    const Bytes b = readBytes(file);
    auto u16 = [&b](size_t pos) { return getNumber(b, pos, 2, false); };
    auto u32 = [&b](size_t pos) { return getNumber(b, pos, 4, false); };

    // A directory is 2 + 10 × 12 + 4 = 126 bytes. The first page's 3 × 2 grey bytes follow its
    // directory. The second directory is followed by its three BitsPerSample SHORTs (6 bytes), so
    // its pixels start at o2 + 132. That gives o1 8, d1 134, o2 140, d2 272, and 284 bytes in all.
    const uint32_t o1 = 8, d1 = o1 + 126, o2 = d1 + 6, d2 = o2 + 132;
    ASSERT_EQ(b.size(), size_t(d2 + 12));
    EXPECT_EQ(b[0], 'I');
    EXPECT_EQ(b[1], 'I');
    EXPECT_EQ(u16(2), 42u);
    EXPECT_EQ(u32(4), o1);

    struct Page {
        uint32_t offset, width, height, channels, bits, photometric, data, next;
    };
    // The colour page's BitsPerSample entry holds the offset of its out-of-line array, which lies
    // just after its directory. The grey page's single 8 sits inline.
    const Page pages[] = {{o1, 3, 2, 1, 8, 1, d1, o2}, {o2, 2, 2, 3, o2 + 126, 2, d2, 0}};
    for (const Page& p : pages) {
        SCOPED_TRACE("page at " + std::to_string(p.offset));
        EXPECT_EQ(u16(p.offset), 10u);
        // Each page is expected to have ten entries in tag order, including NewSubfileType 0.
        // Width and height are LONG, and there is one strip holding all rows.
        const uint32_t entries[10][4] = {
            {254, kLong, 1, 0},        {256, kLong, 1, p.width},
            {257, kLong, 1, p.height}, {258, kShort, p.channels, p.bits},
            {259, kShort, 1, 1},       {262, kShort, 1, p.photometric},
            {273, kLong, 1, p.data},   {277, kShort, 1, p.channels},
            {278, kLong, 1, p.height}, {279, kLong, 1, p.width * p.height * p.channels},
        };
        for (int i = 0; i < 10; ++i) {
            const size_t at = p.offset + 2 + 12 * i;
            EXPECT_EQ(u16(at), entries[i][0]) << "entry " << i;
            EXPECT_EQ(u16(at + 2), entries[i][1]) << "entry " << i;
            EXPECT_EQ(u32(at + 4), entries[i][2]) << "entry " << i;
            EXPECT_EQ(u32(at + 8), entries[i][3]) << "entry " << i;
        }
        // The link follows the 2-byte count and ten 12-byte entries, at offset 122.
        EXPECT_EQ(u32(p.offset + 122), p.next);
    }
    EXPECT_EQ(u16(o2 + 126), 8u);
    EXPECT_EQ(u16(o2 + 128), 8u);
    EXPECT_EQ(u16(o2 + 130), 8u);
    EXPECT_EQ(Bytes(b.begin() + d1, b.begin() + d1 + 6), Bytes({1, 2, 3, 4, 5, 6}));
    // The Mat stores blue, green, red, while the file holds red first. Pixel i's bytes 10i, 10i+1,
    // 10i+2 therefore appear as 10i+2, 10i+1, 10i.
    EXPECT_EQ(Bytes(b.begin() + d2, b.end()), Bytes({2, 1, 0, 12, 11, 10, 22, 21, 20, 32, 31, 30}));
}

TEST(TiffPageName, NamesPagesAfterTheFirstFromTheStem)
{
    // Page 0 keeps the path unchanged. Later pages drop the last extension and add an underscore,
    // the page number padded to five digits and ".Tif". Numbers with more digits are not cut.
    const struct {
        const char* path;
        size_t page;
        const char* name;
    } cases[] = {
        {"/data/cells.tif", 0, "/data/cells.tif"},
        {"/data/cells.tif", 1, "/data/cells_00001.Tif"},
        {"/data/cells.tif", 3, "/data/cells_00003.Tif"},
        {"/data/stack.v2.TIFF", 12, "/data/stack.v2_00012.Tif"},
        {"/data/stack.tif", 123456, "/data/stack_123456.Tif"},
        {"/data.d/cells", 2, "/data.d/cells_00002.Tif"},  // a dot in a folder name is not an extension
    };
    for (const auto& c : cases)
        EXPECT_EQ(tiffPageName(c.path, c.page), c.name) << c.path << " page " << c.page;
}

TEST_F(TiffFiles, ReplacingAFileKeepsItsPermissions)
{
    const std::string file = path("kept.tif");
    writeBytes(file, {1, 2, 3});
    // The mode set here must survive the replacement. The listing afterwards shows that no other
    // file was left next to it.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(writeTiffFile(file, {pattern(4, 4, CV_8UC1, 1)}));
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(readTiffFile(file, true).ok);
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"kept.tif"});
}

TEST_F(TiffFiles, WritingThroughALinkReplacesTheFileItNames)
{
    const std::string real = path("real.tif"), link = path("link.tif");
    writeBytes(real, {1, 2, 3});
    fs::create_symlink(real, link);
    const cv::Mat raster = pattern(4, 4, CV_8UC1, 2);
    ASSERT_TRUE(writeTiffFile(link, {raster}));
    // The link is still a link afterwards, and the file it names holds the new page.
    EXPECT_TRUE(fs::is_symlink(link));
    const TiffReadResult result = readTiffFile(real, true);
    ASSERT_TRUE(result.ok) << result.error;
    expectSameRaster(result.pages[0], raster);
}

// ---- failed writes ----

TEST_F(TiffFiles, RefusedRastersLeaveTheOldFileAlone)
{
    const Bytes old = {'o', 'l', 'd'};
    // A float page after a valid one must refuse the whole write rather than write the first page
    // alone.
    const std::vector<std::pair<const char*, std::vector<cv::Mat>>> cases = {
        {"no page", {}},
        {"empty raster", {cv::Mat()}},
        {"16-bit raster", {cv::Mat(4, 4, CV_16UC1, cv::Scalar(1))}},
        {"four channels", {cv::Mat(4, 4, CV_8UC4, cv::Scalar(1))}},
        {"a bad page after a good one", {pattern(4, 4, CV_8UC1, 1), cv::Mat(4, 4, CV_32FC1, cv::Scalar(1))}},
    };
    for (const auto& [name, pages] : cases) {
        SCOPED_TRACE(name);
        const std::string file = path("old.tif");
        writeBytes(file, old);
        EXPECT_FALSE(writeTiffFile(file, pages));
        EXPECT_EQ(readBytes(file), old);
        EXPECT_EQ(dirEntries(), std::vector<std::string>{"old.tif"});
    }
    // With the folder missing the write fails; there is no old file to compare.
    EXPECT_FALSE(writeTiffFile(path("missing/folder.tif"), {pattern(4, 4, CV_8UC1, 1)}));
}

// A write that fails part-way (here: the file-size limit, as a full disk would) must keep the old
// file and leave nothing else behind.
TEST_F(TiffFiles, WriteFailingPartWayKeepsTheOldFile)
{
    const std::string file = path("old.tif");
    const Bytes old(100, 7);
    writeBytes(file, old);

    // RLIMIT_FSIZE caps file size for this process at 64 KiB, while the 512 × 512 colour page
    // needs 786,432 pixel bytes. SIGXFSZ is ignored so that passing the limit makes the write call
    // fail instead of ending the test process.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeTiffFile(file, {pattern(512, 512, CV_8UC3, 1)});
    // The limit and the handler are restored before any check, so a failing assertion cannot leave
    // them in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"old.tif"});
}

// ---- reading layouts other writers use ----

struct LayoutCase {
    const char* name;
    bool bigEndian;
    // Values: 0 gives one strip, 2 gives two halves, and any other value is the strip size in
    // bytes.
    size_t stripBytes;  // 0: one strip
    uint16_t stripType;
    bool withByteCounts;
};

TEST(TiffReader, ReadsEveryStripLayoutInBothByteOrders)
{
    const LayoutCase cases[] = {
        {"one strip", false, 0, kLong, true},
        {"one strip, big-endian", true, 0, kLong, true},
        {"two strips with inline SHORT arrays", false, 2, kShort, true},
        {"two strips with inline SHORT arrays, big-endian", true, 2, kShort, true},
        {"strips cutting rows and pixels", false, 7, kLong, true},
        {"strips cutting rows and pixels, big-endian", true, 7, kShort, true},
        {"no byte counts", false, 0, kLong, false},
        {"no byte counts, big-endian", true, 0, kShort, false},
    };
    for (const cv::Mat& raster : {pattern(9, 6, CV_8UC1, 1), pattern(7, 5, CV_8UC3, 2)}) {
        for (const LayoutCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (raster.channels() == 1 ? ", grey" : ", colour"));
            const size_t total = raster.total() * raster.elemSize();
            // "two strips": split in half, so that the two offsets and counts fit inside the entry
            const size_t stripBytes = c.stripBytes == 0 ? total : c.stripBytes == 2 ? (total + 1) / 2 : c.stripBytes;
            FixturePage page = stripPage(raster, stripBytes, c.stripType);
            // Only the one-strip cases drop StripByteCounts, where the page size alone fixes the
            // strip's length.
            if (!c.withByteCounts)
                page.remove(279);
            const TiffReadResult result = readAll(buildTiff({page}, c.bigEndian).bytes);
            ASSERT_TRUE(result.ok) << result.error;
            ASSERT_EQ(result.pages.size(), 1u);
            expectSameRaster(result.pages[0], raster);
        }
    }
}

TEST(TiffReader, WhiteIsZeroOpensInvertedInColour)
{
    const cv::Mat stored = (cv::Mat_<uint8_t>(1, 4) << 0, 55, 200, 255);
    for (bool bigEndian : {false, true}) {
        FixturePage page = onePage(stored);
        // Photometric 0 is WhiteIsZero. The expected result is the inverse spread over three
        // channels: stored 0 comes back as 255 in each channel, and stored 200 as 55.
        page.set(262, kShort, {0});
        const TiffReadResult result = readAll(buildTiff({page}, bigEndian).bytes);
        ASSERT_TRUE(result.ok) << result.error;
        cv::Mat expected;
        cv::cvtColor(255 - stored, expected, cv::COLOR_GRAY2BGR);
        expectSameRaster(result.pages[0], expected);
    }
}

TEST(TiffReader, PalettePagesTakeTheirColoursFromTheColorMap)
{
    const cv::Mat indices = (cv::Mat_<uint8_t>(2, 2) << 5, 0, 2, 200);
    std::vector<uint32_t> full(768, 0);
    // ColorMap holds 16-bit values, all reds, then all greens, then all blues, and each is reduced
    // to its high byte. Example: 0xFF00 gives 0xFF, 0x12FF gives 0x12, 0x3400 gives 0x34.
    full[5] = 0xFF00;        // red of entry 5
    full[256 + 5] = 0x12FF;  // green: the high byte counts
    full[512 + 5] = 0x3400;  // blue
    full[2] = 0x0100;
    // a map of four entries: reds, greens, blues; value 200 lies beyond it and shows black
    const std::vector<uint32_t> shortMap = {0, 0, 0x4000, 0, 0, 0, 0x5000, 0, 0, 0, 0x6000, 0};

    // Expected colours are in BGR order. Index 5 gives (0x34, 0x12, 0xFF). Index 2's red 0x0100
    // gives 1. Indices 0 and 200 have all-zero entries and show black.
    cv::Mat expectedFull(2, 2, CV_8UC3, cv::Scalar(0, 0, 0));
    expectedFull.at<cv::Vec3b>(0, 0) = cv::Vec3b(0x34, 0x12, 0xFF);
    expectedFull.at<cv::Vec3b>(1, 0) = cv::Vec3b(0, 0, 1);
    cv::Mat expectedShort(2, 2, CV_8UC3, cv::Scalar(0, 0, 0));
    // The short map has 12 values, so 4 entries. Index 2 reads 0x40 red, 0x50 green and 0x60 blue.
    // Index 5 and index 200 lie past the map, and index 0 is all zeros, so all three show black.
    expectedShort.at<cv::Vec3b>(1, 0) = cv::Vec3b(0x60, 0x50, 0x40);

    for (bool bigEndian : {false, true}) {
        for (const auto& [map, expected] : {std::pair{full, expectedFull}, std::pair{shortMap, expectedShort}}) {
            FixturePage page = onePage(indices);
            // Photometric 3 is palette. Both maps are longer than four bytes, so buildTiff places
            // them out of line.
            page.set(262, kShort, {3});
            page.set(320, kShort, map);
            const TiffReadResult result = readAll(buildTiff({page}, bigEndian).bytes);
            ASSERT_TRUE(result.ok) << result.error;
            expectSameRaster(result.pages[0], expected);
        }
    }
}

TEST(TiffReader, BlackIsZeroKeepsAPageGreyDespiteAColorMap)
{
    const cv::Mat indices = (cv::Mat_<uint8_t>(1, 3) << 0, 1, 2);
    FixturePage page = onePage(indices);
    // The page keeps Photometric 1 from onePage, so the all-white map must not change its grey
    // values.
    page.set(320, kShort, std::vector<uint32_t>(768, 0xFFFF));
    const TiffReadResult result = readAll(buildTiff({page}).bytes);
    ASSERT_TRUE(result.ok) << result.error;
    expectSameRaster(result.pages[0], indices);
}

// TIFF lets one BitsPerSample value stand for every sample; reading such a page as grey would
// show three grey pixels for every colour one.
TEST(TiffReader, OneBitsValueWithThreeSamplesIsColour)
{
    const cv::Mat raster = pattern(6, 4, CV_8UC3, 3);
    FixturePage page = onePage(raster);
    // A single 8 replaces the three values while SamplesPerPixel stays 3.
    page.set(258, kShort, {8});
    const TiffReadResult result = readAll(buildTiff({page}).bytes);
    ASSERT_TRUE(result.ok) << result.error;
    expectSameRaster(result.pages[0], raster);
}

TEST(TiffReader, RowsBeyondTheLastStripStayBlack)
{
    cv::Mat raster = pattern(4, 4, CV_8UC1, 4);
    FixturePage page = onePage(raster);
    // The 16-byte strip is cut to 8 bytes, two rows of four. StripByteCounts follows the shorter
    // strip, and rows 2 and 3 are expected to be zero.
    page.strips[0].resize(8);
    const TiffReadResult result = readAll(buildTiff({page}).bytes);
    ASSERT_TRUE(result.ok) << result.error;
    raster.rowRange(2, 4) = 0;
    expectSameRaster(result.pages[0], raster);
}

// ---- refusals ----

struct PageRefusal {
    const char* name;
    std::function<void(FixturePage&)> change;
    const char* reason;
};

TEST(TiffReader, RefusesPagesItCannotShowFaithfully)
{
    // Each case changes one field of a valid 6 × 4 grey page and names a phrase the error must
    // contain. The ASCII case edits fields[5], StripOffsets in stripPage's order, which stays
    // there because that case calls no set first.
    const PageRefusal cases[] = {
        {"LZW compression", [](FixturePage& p) { p.set(259, kShort, {5}); }, "compressed"},
        {"16 bits per sample", [](FixturePage& p) { p.set(258, kShort, {16}); }, "8 bits"},
        {"two bits values",
         [](FixturePage& p) {
             p.set(258, kShort, {8, 8});
         },
         "8 bits"},
        {"colour of 16 bits",
         [](FixturePage& p) {
             p.set(258, kShort, {8, 16, 8});
         },
         "8 bits"},
        {"width 25001", [](FixturePage& p) { p.set(256, kLong, {25001}); }, "width or height"},
        {"height 0", [](FixturePage& p) { p.set(257, kShort, {0}); }, "width or height"},
        {"width of two values",
         [](FixturePage& p) {
             p.set(256, kShort, {6, 6});
         },
         "width or height"},
        {"four samples", [](FixturePage& p) { p.set(277, kShort, {4}); }, "samples per pixel"},
        {"one sample of three bits values",
         [](FixturePage& p) {
             // Three bits values on a page with one sample.
             p.set(258, kShort, {8, 8, 8});
         },
         "disagree"},
        {"no width", [](FixturePage& p) { p.remove(256); }, "missing"},
        {"no bits per sample", [](FixturePage& p) { p.remove(258); }, "missing"},
        {"YCbCr", [](FixturePage& p) { p.set(262, kShort, {6}); }, "photometric"},
        {"tiles", [](FixturePage& p) { p.set(322, kShort, {16}); }, "tiled"},
        {"no strips", [](FixturePage& p) { p.remove(273); }, "no strips"},
        {"strip offsets of type ASCII", [](FixturePage& p) { p.fields[5].type = 2; }, "strip offsets"},
        {"more byte counts than strips",
         [](FixturePage& p) {
             // Two byte counts against one strip offset.
             p.set(279, kLong, {12, 12});
         },
         "do not match"},
        {"strip beyond the end", [](FixturePage& p) { p.set(273, kLong, {1u << 30}); }, "strip lies outside"},
        {"strip running past the end", [](FixturePage& p) { p.set(279, kLong, {1u << 20}); }, "strip lies outside"},
        {"size larger than the file",
         [](FixturePage& p) {
             // 25000 × 25000 stays within the width and height limit that refuses 25001. It still
             // asks for 625,000,000 bytes, far more than the file holds.
             p.set(256, kLong, {25000});
             p.set(257, kLong, {25000});
         },
         "cannot be in the file"},
        {"colour map too short",
         [](FixturePage& p) {
             // Two values cannot hold three colour lists. The page is refused even though it stays
             // BlackIsZero.
             p.set(320, kShort, {0xFFFF, 0});
         },
         "colour map"},
    };
    for (const PageRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        FixturePage page = onePage(pattern(6, 4, CV_8UC1, 5));
        c.change(page);
        const TiffReadResult result = readAll(buildTiff({page}).bytes);
        EXPECT_FALSE(result.ok);
        // A refused single page yields no pages at all.
        EXPECT_TRUE(result.pages.empty());
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
    }

    FixturePage planes = onePage(pattern(6, 4, CV_8UC3, 6));
    // PlanarConfiguration 2 needs a three-sample page, so it is built apart from the grey cases.
    planes.set(284, kShort, {2});
    const TiffReadResult separate = readAll(buildTiff({planes}).bytes);
    EXPECT_FALSE(separate.ok);
    EXPECT_NE(separate.error.find("separate colour planes"), std::string::npos) << separate.error;
}

struct FileRefusal {
    const char* name;
    std::function<Bytes()> make;
    const char* reason;
};

TEST(TiffReader, RefusesDamagedFiles)
{
    const cv::Mat raster = pattern(6, 4, CV_8UC1, 7);
    // The raster is captured by value, so each call builds a fresh two-page file.
    auto twoPages = [raster](bool bigEndian) { return buildTiff({onePage(raster), onePage(raster)}, bigEndian); };
    auto patched = [&](bool bigEndian, std::function<void(FixtureFile&)> patch) {
        FixtureFile file = twoPages(bigEndian);
        patch(file);
        return file.bytes;
    };
    // The seven-byte case is one byte short of the eight-byte header.
    const FileRefusal cases[] = {
        {"empty file", [] { return Bytes(); }, "not a TIFF"},
        {"seven bytes", [] { return Bytes{'I', 'I', 42, 0, 8, 0, 0}; }, "not a TIFF"},
        {"wrong first byte", [&] { return patched(false, [](FixtureFile& f) { f.bytes[0] = 'X'; }); }, "not a TIFF"},
        {"magic 43", [&] { return patched(true, [](FixtureFile& f) { f.bytes[3] = 43; }); }, "not a TIFF"},
        {"no directory", [&] { return patched(false, [](FixtureFile& f) { putNumber(f.bytes, 4, 0, 4, false); }); },
         "no page"},
        {"directory beyond the end",
         [&] {
             // The first offset points at the first byte past the end.
             return patched(false, [](FixtureFile& f) { putNumber(f.bytes, 4, uint32_t(f.bytes.size()), 4, false); });
         },
         "outside the file"},
        {"entries running past the end",
         [&] { return patched(true, [](FixtureFile& f) { putNumber(f.bytes, f.directories[1], 500, 2, true); }); },
         "outside the file"},
        {"directory linked to itself",
         [&] {
             // The first directory's link points back at itself.
             return patched(false,
                            [](FixtureFile& f) { putNumber(f.bytes, nextLinkOf(f, 0), f.directories[0], 4, false); });
         },
         "loops"},
        {"second directory linked back to the first",
         [&] {
             // The second directory links back to the first, a loop of two.
             return patched(true,
                            [](FixtureFile& f) { putNumber(f.bytes, nextLinkOf(f, 1), f.directories[0], 4, true); });
         },
         "loops"},
        {"colour map values beyond the end",
         [&] {
             FixturePage page = onePage(raster);
             page.set(320, kShort, std::vector<uint32_t>(768, 0));
             FixtureFile file = buildTiff({page});
             // 768 SHORTs take 1536 bytes, but the offset points only 100 bytes before the end of
             // the file.
             putNumber(file.bytes, valueFieldOf(file, 0, 320), uint32_t(file.bytes.size() - 100), 4, false);
             return file.bytes;
         },
         "colour map"},
    };
    for (const FileRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        const TiffReadResult result = readAll(c.make());
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.pages.empty());
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
    }
}

TEST_F(TiffFiles, EveryTruncationOfAWrittenFileIsRefused)
{
    const std::string file = path("cut.tif");
    // Two pages, so a cut inside the second page can still leave the first readable.
    ASSERT_TRUE(writeTiffFile(file, {pattern(5, 4, CV_8UC3, 1), pattern(6, 3, CV_8UC1, 2)}));
    const Bytes whole = readBytes(file);
    // Every prefix is tried, from empty to one byte short of the whole file.
    for (size_t size = 0; size < whole.size(); ++size) {
        const TiffReadResult result = readAll(Bytes(whole.begin(), whole.begin() + size));
        EXPECT_FALSE(result.ok) << "cut at " << size;
        // Only the first page may survive a cut.
        EXPECT_LE(result.pages.size(), 1u) << "cut at " << size;
    }
}

TEST(TiffReader, AFailingPageEndsTheReadKeepingTheOnesBefore)
{
    const cv::Mat first = pattern(6, 4, CV_8UC1, 8);
    FixturePage compressed = onePage(pattern(6, 4, CV_8UC1, 9));
    compressed.set(259, kShort, {5});
    // The compressed page sits in the middle, so the third page is never reached.
    const Bytes bytes = buildTiff({onePage(first), compressed, onePage(first)}).bytes;

    const TiffReadResult all = readAll(bytes);
    EXPECT_FALSE(all.ok);
    ASSERT_EQ(all.pages.size(), 1u);
    expectSameRaster(all.pages[0], first);
    // Pages are counted from 0, so "page 1" names the compressed second page.
    EXPECT_NE(all.error.find("page 1"), std::string::npos) << all.error;

    // Reading only the first page stops before the bad page and succeeds.
    const TiffReadResult firstOnly = readTiffBytes(bytes, false);
    ASSERT_TRUE(firstOnly.ok) << firstOnly.error;
    expectSameRaster(firstOnly.pages[0], first);
}

// Many directories sharing one strip must not turn a small file into a huge set of rasters.
TEST(TiffReader, PagesSharingPixelDataCannotClaimMoreThanTheFile)
{
    const cv::Mat raster = pattern(64, 64, CV_8UC1, 10);
    FixtureFile file = buildTiff({onePage(raster)});
    const size_t firstDir = file.directories[0];
    // The single directory and its trailing link run to the end of the file. All of its values are
    // inline (one strip, one BitsPerSample), so every copy points at the same strip.
    const size_t dirBytes = file.bytes.size() - firstDir;
    for (int k = 1; k < 200; ++k) {
        const uint32_t at = uint32_t(file.bytes.size());
        // Points the current last link at the copy about to be appended, then clears the copy's
        // own link so the chain ends there.
        putNumber(file.bytes, file.bytes.size() - 4, at, 4, false);
        file.bytes.insert(file.bytes.end(), file.bytes.begin() + firstDir, file.bytes.begin() + firstDir + dirBytes);
        putNumber(file.bytes, file.bytes.size() - 4, 0, 4, false);
    }
    const TiffReadResult result = readAll(file.bytes);
    EXPECT_FALSE(result.ok);
    EXPECT_GE(result.pages.size(), 1u);
    // 200 pages of 4096 pixels would claim about 819,200 bytes. The file is 4104 + 200 × 102 =
    // 24,504 bytes, so at most 5 pages fit this bound.
    EXPECT_LE(result.pages.size() * raster.total(), file.bytes.size());
    EXPECT_NE(result.error.find("cannot be in the file"), std::string::npos) << result.error;
}

TEST_F(TiffFiles, ReadFailsOnMissingFilesAndFolders)
{
    EXPECT_FALSE(readTiffFile(path("absent.tif"), true).ok);
    // A folder path must fail like a missing file.
    EXPECT_FALSE(readTiffFile(dir.string(), true).ok);
}

// ---- second opinions from independent tools ----

// Runs a shell command; gives its exit status and standard output.
int run(const std::string& command, std::string* output = nullptr)
{
    // stderr is merged into stdout, so logs carry the tools' messages.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        text.append(chunk, n);
    const int status = pclose(pipe);
    if (output)
        *output = std::move(text);
    // Returns -1 when popen fails or the command ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// command -v exits non-zero for a missing name, and && stops at the first missing tool.
bool haveTools() { return run("command -v tiffinfo && command -v tiffcp && command -v convert") == 0; }

void writePnm(const std::string& path, const cv::Mat& raster)
{
    std::ofstream out(path, std::ios::binary);
    // P5 for grey, P6 for colour, maxval 255, then raw pixels in red-green-blue order.
    out << (raster.channels() == 1 ? "P5" : "P6") << "\n" << raster.cols << " " << raster.rows << "\n255\n";
    const Bytes pixels = fileOrderPixels(raster);
    out.write(reinterpret_cast<const char*>(pixels.data()), pixels.size());
}

TEST_F(TiffFiles, OtherToolsReadOurPages)
{
    if (!haveTools())
        GTEST_SKIP() << "tiffinfo, tiffcp or convert missing";
    const std::vector<cv::Mat> pages = {pattern(37, 23, CV_8UC1, 1), pattern(29, 17, CV_8UC3, 2),
                                        pattern(8, 8, CV_8UC1, 3)};
    const std::string file = path("ours.tif");
    ASSERT_TRUE(writeTiffFile(file, pages));

    std::string info;
    ASSERT_EQ(run("tiffinfo " + file, &info), 0) << info;
    // "rror" and "arning" match both capitalised and lower-case forms.
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    EXPECT_EQ(info.find("arning"), std::string::npos) << info;
    size_t directories = 0;
    // One heading per directory tiffinfo walks, so the count must equal the page count.
    for (size_t at = 0; (at = info.find("TIFF Directory at offset", at)) != std::string::npos; ++at)
        ++directories;
    EXPECT_EQ(directories, pages.size()) << info;

    for (size_t k = 0; k < pages.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k));
        const std::string raw = path("page.raw");
        const std::string format = pages[k].channels() == 1 ? "gray:" : "rgb:";
        std::string log;
        // [k] selects page k. gray: and rgb: write raw bytes with no header, comparable to
        // fileOrderPixels.
        ASSERT_EQ(run("convert '" + file + "[" + std::to_string(k) + "]' -depth 8 " + format + raw, &log), 0) << log;
        EXPECT_EQ(readBytes(raw), fileOrderPixels(pages[k]));
    }
}

struct ToolCase {
    const char* name;
    std::string command;  // {in}: our file of the raster, or {pnm}: the raster as PNM; {out}: the result
    bool colour;
    std::function<cv::Mat(const cv::Mat&)> expected;  // nullptr: must be refused
};

TEST_F(TiffFiles, FilesFromOtherToolsReadHere)
{
    if (!haveTools())
        GTEST_SKIP() << "tiffinfo, tiffcp or convert missing";
    const auto same = [](const cv::Mat& m) { return m; };
    // convert keeps the stored values and marks them white-is-zero, so it shows them inverted too
    const auto invertedAsColour = [](const cv::Mat& m) {
        cv::Mat colour;
        cv::cvtColor(255 - m, colour, cv::COLOR_GRAY2BGR);
        return colour;
    };
    // -r sets rows per strip: 23 rows at 12 per strip give two strips, and 1 gives 23.
    const ToolCase cases[] = {
        {"tiffcp big-endian", "tiffcp -B {in} {out}", false, same},
        {"tiffcp big-endian colour", "tiffcp -B {in} {out}", true, same},
        {"tiffcp one row per strip", "tiffcp -r 1 {in} {out}", true, same},
        {"tiffcp two strips, counts inside the entries", "tiffcp -r 12 {in} {out}", false, same},
        {"tiffcp two strips, big-endian", "tiffcp -B -r 12 {in} {out}", true, same},
        {"convert grey", "convert {pnm} -depth 8 -compress none {out}", false, same},
        {"convert colour, big-endian", "convert {pnm} -depth 8 -define tiff:endian=msb -compress none {out}", true,
         same},
        {"convert white-is-zero", "convert {pnm} -depth 8 -define quantum:polarity=min-is-white -compress none {out}",
         false, invertedAsColour},
        {"tiffcp LZW", "tiffcp -c lzw {in} {out}", false, nullptr},
        {"tiffcp tiles", "tiffcp -t -w 16 -l 16 {in} {out}", true, nullptr},
        {"tiffcp separate planes", "tiffcp -p separate {in} {out}", true, nullptr},
        {"convert 16 bits", "convert {pnm} -depth 16 -compress none {out}", false, nullptr},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Widths 29 and 37 are odd, so rows do not fall on even byte boundaries.
        const cv::Mat raster = c.colour ? pattern(29, 23, CV_8UC3, 11) : pattern(37, 23, CV_8UC1, 12);
        ASSERT_TRUE(writeTiffFile(path("in.tif"), {raster}));
        writePnm(path("in.pnm"), raster);
        std::string command = c.command;
        const std::pair<std::string, std::string> names[] = {
            {"{in}", path("in.tif")}, {"{pnm}", path("in.pnm")}, {"{out}", path("out.tif")}};
        // Only the first occurrence of each placeholder is replaced; each command uses each at
        // most once.
        for (const auto& [key, value] : names) {
            if (const size_t at = command.find(key); at != std::string::npos)
                command.replace(at, key.size(), value);
        }
        std::string log;
        ASSERT_EQ(run(command, &log), 0) << command << "\n" << log;
        const TiffReadResult result = readTiffFile(path("out.tif"), true);
        // With no expected raster, the tool's file must be refused whole.
        if (!c.expected) {
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(result.pages.empty());
            continue;
        }
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.pages.size(), 1u);
        expectSameRaster(result.pages[0], c.expected(raster));
    }
}

TEST_F(TiffFiles, PalettePagesFromConvertReadInTheirColours)
{
    if (!haveTools())
        GTEST_SKIP() << "convert missing";
    // 40 colours: enough for an 8-bit palette, few enough to be kept exactly
    cv::Mat colours = pattern(40, 1, CV_8UC3, 13);
    cv::Mat raster(16, 20, CV_8UC3);
    cv::RNG rng(14);
    // Each pixel takes one of the 40 colours, so the image has at most 40 distinct colours.
    for (int y = 0; y < raster.rows; ++y)
        for (int x = 0; x < raster.cols; ++x)
            raster.at<cv::Vec3b>(y, x) = colours.at<cv::Vec3b>(0, rng.uniform(0, 40));
    writePnm(path("in.pnm"), raster);
    std::string log;
    ASSERT_EQ(run("convert " + path("in.pnm") + " -depth 8 -type Palette -compress none " + path("out.tif"), &log), 0)
        << log;
    // These checks confirm that convert really wrote an 8-bit palette page. Without them, an RGB
    // file would let the test pass without reaching the palette path.
    ASSERT_EQ(run("tiffinfo " + path("out.tif"), &log), 0);
    ASSERT_NE(log.find("palette"), std::string::npos) << log;
    ASSERT_NE(log.find("Bits/Sample: 8"), std::string::npos) << log;
    const TiffReadResult result = readTiffFile(path("out.tif"), true);
    ASSERT_TRUE(result.ok) << result.error;
    // The palette colours must come back exactly as the BGR raster written to the PNM.
    expectSameRaster(result.pages[0], raster);
}

}  // namespace
}  // namespace tarkel
