// What every image word does when it cannot work: the line stops with a message, the error
// code is negative and the entry keeps its raster and mask.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "word_document.h"

namespace tarkel::test {
namespace {

// Each word with a full set of arguments, and the cells it needs above the imageCell.
struct WordCall {
    const char* name;
    const char* arguments;
    // The number of cells the word takes, not counting the imageCell below them.
    int cells;
};
const WordCall kWords[] = {
    {"_togray", "", 0},
    {"_bright", "100", 1},
    {"_contrs", "100", 1},
    {"_poster", "4", 1},
    {"_hat", "100", 1},
    {"_mask", "100", 1},
    {"cvConvertScaleAbs", "1.0e0 2.0e0", 4},
    {"cvDilate", "1", 1},
    {"cvErode", "1", 1},
    {"cvFloodFill", "1 1 5", 3},
    {"cvMorphologyEx", "3 1", 2},
    {"cvMShiftFiltering", "3", 1},
    {"cvSmooth", "3", 1},
    {"_outline", "1", 1},
};

std::string upper(std::string s)
{
    // Each char goes through unsigned char so that toupper never receives a negative value.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string failure(const std::string& message, const char* word)
{
    // The full output of a failed line. For example failure("No image", "_hat") is "\nNo
    // image.\nWalkback:\n   _HAT\n".
    return "\n" + message + ".\nWalkback:\n   " + upper(word) + "\n";
}

// A reference raster and a zero mask that every case starts from and compares against afterwards.
struct Untouched {
    cv::Mat raster = noise(16, 16, CV_8UC3, 1);
    cv::Mat mask = cv::Mat(16, 16, CV_8UC1, cv::Scalar(0));

    void expectKept(WordDocument& d, const std::string& line) const
    {
        EXPECT_TRUE(sameRaster(d.raster(), raster)) << line;
        EXPECT_TRUE(sameRaster(d.app.current->mask, mask)) << line;
        EXPECT_EQ(d.depth(), 1) << line;  // the imageCell put back
    }
};

TEST(ImageWordErrors, TooFewCellsStopBeforeTouchingTheImage)
{
    Untouched kept;
    for (const WordCall& w : kWords) {
        // Every argument but one cell; a word without arguments is run on an empty stack.
        std::string line = w.cells == 0 ? "CLEAR " : "";
        // One cell fewer than the word needs, counting the imageCell. For example cvFloodFill,
        // which needs 3, gets "7 7 cvFloodFill".
        for (int i = 0; i < w.cells - 1; ++i)
            line += "7 ";
        line += w.name;
        WordDocument d(kept.raster);
        // Giving each document a clone of the mask keeps the reference mask unchanged whatever the
        // word does.
        d.app.current->mask = kept.mask.clone();
        EXPECT_EQ(d.line(line), failure("Stack underflow", w.name)) << line;
        EXPECT_EQ(d.lastCode, kStackUnderflow) << line;
        kept.expectKept(d, line);
    }
}

TEST(ImageWordErrors, NoImageOrAnEmptyRasterStopsTheLine)
{
    for (const WordCall& w : kWords) {
        std::string line = std::string(w.arguments) + " " + w.name;
        // A document with no entry at all.
        WordDocument none;
        EXPECT_EQ(none.line(line), failure("No image", w.name)) << line;
        EXPECT_EQ(none.lastCode, kNoImage);

        WordDocument empty;
        // A document whose current entry has an empty raster, which must fail the same way as
        // having no image.
        setCurrentEntry(empty.app, &appendEntry(empty.app, cv::Mat(), "empty"));
        EXPECT_EQ(empty.line(line), failure("No image", w.name)) << line;
        EXPECT_TRUE(empty.raster().empty());
    }
}

TEST(ImageWordErrors, ArgumentsAWordCannotUseStopTheLine)
{
    Untouched kept;
    struct Case {
        const char* line;
        const char* message;
        const char* word;
    } cases[] = {
        {"-1 5 0 cvFloodFill", "Seed outside the image", "cvFloodFill"},
        {"16 5 0 cvFloodFill", "Seed outside the image", "cvFloodFill"},
        {"5 16 0 cvFloodFill", "Seed outside the image", "cvFloodFill"},
        {"5 -2147483648 0 cvFloodFill", "Seed outside the image", "cvFloodFill"},
        {"5 5 -1 cvFloodFill", "Negative tolerance", "cvFloodFill"},
        {"-1 cvErode", "Negative iteration count", "cvErode"},
        {"-1 cvDilate", "Negative iteration count", "cvDilate"},
        {"3 -1 cvMorphologyEx", "Negative iteration count", "cvMorphologyEx"},
        {"1 1 cvMorphologyEx", "Unknown morphology operation", "cvMorphologyEx"},
        {"7 1 cvMorphologyEx", "Unknown morphology operation", "cvMorphologyEx"},
        {"-1 1 cvMorphologyEx", "Unknown morphology operation", "cvMorphologyEx"},
    };
    for (const Case& c : cases) {
        WordDocument d(kept.raster);
        d.app.current->mask = kept.mask.clone();
        EXPECT_EQ(d.line(c.line), failure(c.message, c.word)) << c.line;
        // Every case here reports the same bad-argument code, whatever its message.
        EXPECT_EQ(d.lastCode, kBadArgument) << c.line;
        kept.expectKept(d, c.line);
    }
}

TEST(ImageWordErrors, AnOpenCvFailureStopsTheLineInsteadOfEscaping)
{
    // A raster no reader makes: OpenCV refuses it.
    const cv::Mat deep(8, 8, CV_16UC1, cv::Scalar(1000));
    for (const char* line : {"8 cvSmooth", "3 cvMShiftFiltering"}) {
        WordDocument d(deep);
        std::string printed = d.line(line);
        EXPECT_EQ(printed.rfind("\nImage operation failed: ", 0), 0u) << printed;
        EXPECT_EQ(d.lastCode, kImageOperationFailed);
        EXPECT_TRUE(sameRaster(d.raster(), deep)) << line;
    }
}

TEST(ImageWordRows, FollowTheTableOrder)
{
    const std::vector<std::string> tableOrder = {"_LINEAR",
                                                 "_RADIAL",
                                                 "_TOGRAY",
                                                 "_BRIGHT",
                                                 "_CONTRS",
                                                 "_POSTER",
                                                 "_HAT",
                                                 "_MASK",
                                                 "_TRACE",
                                                 "_REMDUP",
                                                 "_SMOOTH",
                                                 "_COARSE",
                                                 "_DIVBLOB",
                                                 "_RANGE",
                                                 "CVCONVERTSCALEABS",
                                                 "CVDILATE",
                                                 "CVERODE",
                                                 "CVFLOODFILL",
                                                 "CVHAARDETECTOBJECTS",
                                                 "CVCREATETREECLASSIFIER",
                                                 "CVMORPHOLOGYEX",
                                                 "CVMSHIFTFILTERING",
                                                 "CVSMOOTH",
                                                 "_OUTLINE"};
    std::vector<std::string> rows;
    for (const ImageWordRow& row : applicationWordRows()) {
        // Each flagged name starts with '0' and the word's name follows it.
        EXPECT_EQ(row.flaggedName[0], '0');
        rows.push_back(row.flaggedName + 1);
    }
    std::vector<std::string> expected;
    // Filtering the table to the names present and comparing requires every row to be a table
    // name, in table order, each appearing once.
    std::copy_if(tableOrder.begin(), tableOrder.end(), std::back_inserter(expected),
                 [&](const std::string& name) { return std::find(rows.begin(), rows.end(), name) != rows.end(); });
    EXPECT_EQ(rows, expected);
    // Every word tested above must also have a row.
    for (const WordCall& w : kWords)
        EXPECT_NE(std::find(rows.begin(), rows.end(), upper(w.name)), rows.end()) << w.name;
}

}  // namespace
}  // namespace tarkel::test
