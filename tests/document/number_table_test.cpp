/*
 * Checks decodeNumberTable and readNumberTableFile, which turn whitespace-separated numeric text
 * into a one-channel 8-bit raster with one row per data line, the smallest value mapped to 0 and
 * the largest to 255. Each test runs a table of cases through the decoder and compares the result
 * pixel for pixel with sameRaster, so size and type must match as well as the values.
 */
#include "document/number_table.h"

#include <clocale>

#include <gtest/gtest.h>

#include "image_test_support.h"

namespace tarkel {
namespace {

using test::grey;
using test::sameRaster;

TEST(NumberTable, ReadsTablesIntoStretchedGrey)
{
    // Each expected raster is a linear stretch of the values. In the first table the range is 1 to
    // 6, so 2 gives 255/5 = 51. The value 0.5 lies between -1 and 1, so it gives 1.5/2 × 255 =
    // 191.25, shown as 191.
    const struct {
        const char* name;
        const char* text;
        cv::Mat expected;
    } cases[] = {
        {"header of letters, 3 columns, 2 rows", "x y z\n1 2 3\n4 5 6\n", grey(2, 3, {0, 51, 102, 153, 204, 255})},
        {"no line feed after the last line", "1 2 3\n4 5 6", grey(2, 3, {0, 51, 102, 153, 204, 255})},
        {"blank lines before the first values are ignored", "\n  \n\t\n1 2\n3 4\n", grey(2, 2, {0, 85, 170, 255})},
        {"header lines between data lines are skipped", "1 2\n# note\nend\n3 4\n", grey(2, 2, {0, 85, 170, 255})},
        {"a line starting with '.' is a header", ".5 9\n1 2\n", grey(1, 2, {0, 255})},
        {"tabs and Windows line ends", "1\t2\r\n3\t4\r\n", grey(2, 2, {0, 85, 170, 255})},
        {"signs, decimals and exponents", "-1 +1 1e0 0.5\n", grey(1, 4, {0, 255, 255, 191})},
        {"a comma does not separate", "1,5 2\n0 0\n", grey(2, 2, {128, 255, 0, 0})},
        {"a piece that is no number reads 0", " abc 4\n", grey(1, 2, {0, 255})},
        {"all values equal give black", "7 7\n7 7\n", grey(2, 2, {0, 0, 0, 0})},
        {"a single value", "42", grey(1, 1, {0})},
    };
    // The comma case shows that reading stops at the comma. "1,5" counts as 1, halfway between 0
    // and 2, so 127.5 rounds up to 128.
    for (const auto& c : cases) {
        const cv::Mat got = decodeNumberTable(c.text);
        EXPECT_TRUE(sameRaster(got, c.expected)) << c.name << "\n" << got;
    }
}

TEST(NumberTable, RefusesUnevenEmptyAndNonFiniteTables)
{
    // Every row must hold as many values as the first. A blank line after the first data line is
    // refused, even at the very end. 1e39 is refused because it lies beyond a 32-bit float's
    // largest finite value, about 3.4e38.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"a row with fewer values", "1 2 3\n4 5\n"},
        {"a row with more values", "1 2\n3 4 5\n"},
        {"a blank line between data lines", "1 2\n\n3 4\n"},
        {"a blank line after the data", "1 2\n3 4\n\n"},
        {"header only", "width height\n"},
        {"nothing", ""},
        {"blank lines only", "\n \n"},
        {"infinity", "1 inf\n"},
        {"not a number", "1 nan\n"},
        {"beyond a 32-bit float", "1 1e39\n"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(decodeNumberTable(c.text).empty()) << c.name;
}

TEST(NumberTable, DecimalPointsDoNotDependOnTheLocale)
{
    // The result is copied into a string because the text that setlocale returns may be
    // overwritten by its next call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Under a decimal comma, a locale-bound reader would stop "0.5" at the point and read 0, so
    // the expected 128 shows the point was read. When both calls fail, the locale is left
    // unchanged, so the early FAIL needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        FAIL() << "no locale with a decimal comma: scripts/install-deps.sh generates de_DE.UTF-8";
    const cv::Mat got = decodeNumberTable("0 0.5 1\n");
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_TRUE(sameRaster(got, grey(1, 3, {0, 128, 255}))) << got;
}

TEST(NumberTable, ReadsFromAFile)
{
    test::ScratchFolder folder;
    const std::string path = folder.file("table.csv");
    test::writeContents(path, {'1', ' ', '3', '\n'});
    EXPECT_TRUE(sameRaster(readNumberTableFile(path), grey(1, 2, {0, 255})));
    EXPECT_TRUE(readNumberTableFile(folder.file("missing.csv")).empty());
    // file("") names the folder itself with a trailing slash, so reading a directory must also
    // give an empty raster.
    EXPECT_TRUE(readNumberTableFile(folder.file("")).empty()) << "a folder";
}

}  // namespace
}  // namespace tarkel
