/*
 * Checks the extension rules of the document layer: which letter a path's extension yields, which
 * names in a batch get a kind, and what a save does for a given name and image count. Each test
 * walks a table of cases and streams the failing input beside the assertion, so one run reports
 * every mismatch.
 */
#include "document/file_kinds.h"
#include "document/image_files.h"

#include <gtest/gtest.h>

namespace tarkel {
namespace {

// The letter comes out lower-cased, and only a dot in the last path component counts:
// "/data/v1.2/scan" gives '\0' although a folder holds a dot, while "/data/v1.2/s.b" gives 'b'. A
// trailing dot gives '\0' as well.
TEST(FileLetter, FirstLetterAfterTheLastDotOfTheFileName)
{
    const struct {
        const char* path;
        char letter;
    } cases[] = {
        {"a.jpg", 'j'},          {"A.JPG", 'j'},
        {"scan.tiff", 't'},      {"old.fpx", 'f'},
        {"x.tar.GIF", 'g'},      {"/d/sample.Bmp", 'b'},
        {"table.csv", 'c'},      {"noextension", '\0'},
        {"trailingdot.", '\0'},  {"/data/v1.2/scan", '\0'},
        {"/data/v1.2/s.b", 'b'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileLetterOf(c.path), c.letter) << c.path;
}

// The four characters from the dot decide: ".TIF" and the first four of ".tiff" match alike, but
// ".jpe" of ".jpeg" and ".fpx" match nothing, and "i.t" is too short to match.
TEST(FileKind, ComparesFourCharactersFromTheDot)
{
    std::vector<ClassifiedName> kinds = fileKindOf(
        {"a.TIF", "b.tiff", "c.jpeg", "d.jpg", "e.bmp", "f.Gif", "g.csv", "h.fpx", "folder", "i.t", "j.PNG"});
    // Collected as name and kind pairs so that one failing comparison prints both lists in full.
    std::vector<std::pair<std::string, char>> got;
    for (const ClassifiedName& k : kinds)
        got.emplace_back(k.name, k.kind);
    // The name without a '.' is skipped; .jpeg and .fpx keep their place with no kind.
    std::vector<std::pair<std::string, char>> expected = {
        {"a.TIF", 't'}, {"b.tiff", 't'}, {"c.jpeg", '\0'}, {"d.jpg", 'j'}, {"e.bmp", 'b'},
        {"f.Gif", 'g'}, {"g.csv", 'c'},  {"h.fpx", '\0'},  {"i.t", '\0'},  {"j.PNG", 'p'},
    };
    EXPECT_EQ(got, expected);
}

TEST(FileKind, ClassifiesAtMost99Names)
{
    std::vector<std::string> names;
    // 120 names, more than the limit, all valid; the expected result is the first 99 in their
    // given order.
    for (int i = 0; i < 120; ++i)
        names.push_back("image" + std::to_string(i) + ".jpg");
    std::vector<ClassifiedName> kinds = fileKindOf(names);
    ASSERT_EQ(kinds.size(), 99u);
    EXPECT_EQ(kinds.back().name, "image98.jpg");
}

// ".tif" saves one image but ".tiff" does nothing; only a TIF name takes a stack, and other image
// extensions refuse one. "result.jpeg" with two images does nothing rather than refuse, and
// "a.jpg/none" does nothing because its dot lies before the last '/'.
TEST(SaveAction, FollowsTheExtensionAndTheNumberOfImages)
{
    const struct {
        const char* name;
        std::size_t images;
        SaveAction action;
    } cases[] = {
        {"result.jpg", 1, SaveAction::singleImage},
        {"result.BMP", 1, SaveAction::singleImage},
        {"result.tif", 1, SaveAction::singleImage},
        {"result", 1, SaveAction::nothing},
        {"", 1, SaveAction::nothing},
        {"result.png", 1, SaveAction::singleImage},
        {"result.tiff", 1, SaveAction::nothing},
        {"result.jpeg", 2, SaveAction::nothing},
        {"stack.TIF", 2, SaveAction::tiffStack},
        {"stack.jpg", 2, SaveAction::refuseStack},
        {"stack.bmp", 5, SaveAction::refuseStack},
        {"a.jpg/none", 1, SaveAction::nothing},
        {"stack.Png", 2, SaveAction::refuseStack},
    };
    for (const auto& c : cases)
        EXPECT_EQ(saveActionFor(c.name, c.images), c.action) << c.name << " with " << c.images;
}

}  // namespace
}  // namespace tarkel
