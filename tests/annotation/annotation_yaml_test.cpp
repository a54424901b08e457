// The YAML annotation file: its layout, the reading rules and damaged files.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "annotation/annotation_yaml.h"
#include "document/app_state.h"

namespace tarkel {
namespace {

using Images = std::vector<std::unique_ptr<ImageEntry>>;

// Builds count default entries with no contours, labels or raster, so that anything a case finds
// in them afterwards came from the text it read.
Images entries(size_t count)
{
    Images images;
    for (size_t i = 0; i < count; ++i)
        images.push_back(std::make_unique<ImageEntry>());
    return images;
}

// Every entry starts with an annotation of its own, so that what a file leaves alone shows.
Images annotatedEntries(size_t count)
{
    Images images = entries(count);
    for (auto& entry : images) {
        // Colour 99 and the text "old" make summary print "99|old" for any entry a file did not
        // touch, which is the marker the reading cases compare against.
        entry->contours = {Contour{{{1, 1}, {2, 2}}, 99}};
        entry->labels = {Label{0, 0, "old"}};
    }
    return images;
}

// "colours|texts" of an entry, e.g. "99|old" or "5,6|a,b".
std::string summary(const ImageEntry& entry)
{
    std::string out;
    for (const Contour& c : entry.contours)
        out += (out.empty() ? "" : ",") + std::to_string(c.colour);
    out += "|";
    // This uses the index rather than out.empty(), because out already holds the bar. An empty
    // text still adds its comma, so the texts "a" and "" give "a,".
    for (size_t i = 0; i < entry.labels.size(); ++i)
        out += (i ? "," : "") + entry.labels[i].text;
    return out;
}

std::vector<std::string> summaries(const Images& images)
{
    // Keeps the entries' order, so a case's expected vector names the first image first.
    std::vector<std::string> out;
    for (const auto& entry : images)
        out.push_back(summary(*entry));
    return out;
}

// One root item with the given "cnt" and "lab" bodies (already indented), or without the key
// when the body is empty.
std::string item(const std::string& cnt, const std::string& lab = "")
{
    // The dash opens a block item at the root. Keys go three blanks in and their bodies six, which
    // is the layout the writer produces in WritesTheLayoutOfStoredFiles.
    std::string out = "-\n";
    // An empty body leaves the key out altogether. The reader treats a missing key differently
    // from an empty "[]" sequence, as the ReadingRules cases show.
    if (!cnt.empty())
        out += "   cnt:\n" + cnt;
    if (!lab.empty())
        out += "   lab:\n" + lab;
    return out;
}

// A flow map with two points. The id's digits start at column 14, which ReadingRules overwrites
// with other scalars through replace(14, 1, ...).
std::string contourItem(int id) { return "      - { id: " + std::to_string(id) + ", vtx: [ 1, 2, 3, 4 ] }\n"; }

TEST(YamlAnnotation, WritesTheLayoutOfStoredFiles)
{
    Images images = entries(2);
    // The one-point contour of colour 1 does not appear in the expected text. The second image,
    // with nothing, still gets an empty cnt sequence but no lab key.
    images[0]->contours = {Contour{{{10, 11}, {40, 11}, {40, 30}, {10, 30}}, 13160664}, Contour{{{5, 5}}, 1}};
    images[0]->labels = {Label{10, 11, "text"}};
    EXPECT_EQ(yamlAnnotationText(images),
              "%YAML:1.0\n"
              "-\n"
              "   cnt:\n"
              "      -\n"
              "         id: 13160664\n"
              "         vtx: [ 10, 11, 40, 11, 40, 30, 10, 30 ]\n"
              "   lab:\n"
              "      - [ 10, 11, \"text\" ]\n"
              "-\n"
              "   cnt:\n"
              "      []\n");
}

TEST(YamlAnnotation, LongSequencesWrapWithinTheMarginAndReadBack)
{
    Images images = entries(1);
    // Three hundred points make 600 numbers, far more than fit on one line, so the vtx sequence
    // has to wrap.
    Contour& contour = images[0]->contours.emplace_back();
    contour.colour = -7;
    for (int i = 0; i < 300; ++i)
        contour.points.emplace_back(1000 + i, -i);
    // 71 characters is the longest text the reader keeps (see "a label text is cut to 71
    // characters"), so this text comes back whole.
    std::string longText(71, 'w');
    images[0]->labels = {Label{-3, 4, longText}};
    std::string text = yamlAnnotationText(images);

    std::istringstream lines(text);
    std::string line;
    int continuations = 0;
    while (std::getline(lines, line)) {
        if (line.find(longText) != std::string::npos) {
            // The wrap puts the quoted text on its own line, ten blanks in, after the label's x
            // and y.
            EXPECT_EQ(line, std::string(10, ' ') + '"' + longText + "\" ]");  // alone on its line
            continue;
        }
        EXPECT_LE(line.size(), 73u) << line;  // 71, the blank before the item, the comma at the break
        // A line starting with exactly 13 blanks and then a value is counted as a continuation of
        // a wrapped sequence. More than 20 of them show that the 600 numbers really were split.
        if (line.starts_with(std::string(13, ' ')) && line[13] != ' ')
            ++continuations;
    }
    EXPECT_GT(continuations, 20);

    Images back = entries(1);
    // Reading into a fresh entry must return the negative colour, every point and the negative x
    // unchanged across the wrapped lines.
    ASSERT_TRUE(readYamlAnnotation(text, back));
    ASSERT_EQ(back[0]->contours.size(), 1u);
    EXPECT_EQ(back[0]->contours[0].colour, -7);
    EXPECT_EQ(back[0]->contours[0].points, contour.points);
    ASSERT_EQ(back[0]->labels.size(), 1u);
    EXPECT_EQ(back[0]->labels[0].text, longText);
    EXPECT_EQ(back[0]->labels[0].x, -3);
}

TEST(YamlAnnotation, ThreeImagesWithTheMiddleOneEmptyComeBack)
{
    Images images = entries(3);
    images[0]->contours = {Contour{{{10, 11}, {40, 11}, {40, 30}}, 13160664}, Contour{{{7, 7}}, 5},
                           Contour{{{-4, 0}, {0, -9}}, 0}};
    // The quote, apostrophe and backslash test the writer's escaping. The empty text must come
    // back as an empty label, not be dropped.
    images[0]->labels = {Label{1, 2, "quote\" apostrophe' back\\slash"}, Label{3, 4, ""}};
    images[2]->contours = {Contour{{{0, 0}, {99, 0}, {99, 99}}, 16777215}};
    // Tab, newline, carriage return, UTF-8 letters, YAML punctuation and DEL all have to survive
    // the write and the read.
    images[2]->labels = {Label{5, 6, "tab\tnew\nline\r \xc3\xa9t\xc3\xa9 #: [x], {y} \x7f"}};

    // The targets start annotated, so the test can see what the file replaces and what it leaves
    // alone.
    Images back = annotatedEntries(3);
    ASSERT_TRUE(readYamlAnnotation(yamlAnnotationText(images), back));
    for (size_t i : {0u, 2u}) {
        ASSERT_EQ(back[i]->labels.size(), images[i]->labels.size()) << i;
        for (size_t k = 0; k < images[i]->labels.size(); ++k) {
            EXPECT_EQ(back[i]->labels[k].text, images[i]->labels[k].text) << i << " " << k;
            EXPECT_EQ(back[i]->labels[k].x, images[i]->labels[k].x);
            EXPECT_EQ(back[i]->labels[k].y, images[i]->labels[k].y);
        }
    }
    // The one-point contour was not written.
    ASSERT_EQ(back[0]->contours.size(), 2u);
    EXPECT_EQ(back[0]->contours[0].points, images[0]->contours[0].points);
    EXPECT_EQ(back[0]->contours[1].points, images[0]->contours[2].points);
    // The trailing comma is the empty second label; colour 5 is missing because its contour had
    // only one point.
    EXPECT_EQ(summary(*back[0]), "13160664,0|" + images[0]->labels[0].text + ",");
    EXPECT_EQ(back[2]->contours[0].points, images[2]->contours[0].points);
    EXPECT_EQ(back[2]->contours[0].colour, 16777215);
    // The middle image has no contours now; it had no labels to write, so its own stay.
    EXPECT_EQ(summary(*back[1]), "|old");
}

TEST(YamlAnnotation, ControlCharactersWithoutAReadableEscapeAreSavedAsSpaces)
{
    Images images = entries(1);
    // BEL, ESC and 0x01 have no readable escape. The expected summary "|a b , " shows each came
    // back as one space.
    images[0]->labels = {Label{0, 0,
                               "a\x07"
                               "b\x1b"},
                         Label{0, 0, "\x01"}};
    Images back = entries(1);
    ASSERT_TRUE(readYamlAnnotation(yamlAnnotationText(images), back));
    EXPECT_EQ(summary(*back[0]), "|a b , ");
}

TEST(YamlAnnotation, ReadingRules)
{
    const std::string header = "%YAML:1.0\n";
    // A 100-character text, which the reader cuts to 71 characters.
    const std::string label100 = "      - [ 1, 2, \"" + std::string(100, 'x') + "\" ]\n";
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::vector<std::string> after;  // summaries of the three entries
    } cases[] = {
        {"fewer items than images",
         header + item(contourItem(5)) + item(contourItem(6)),
         true,
         {"5|old", "6|old", "99|old"}},
        {"more items than images: all filled, then refused",
         header + item(contourItem(5)) + item(contourItem(6)) + item(contourItem(7)) + item(contourItem(8)),
         false,
         {"5|old", "6|old", "7|old"}},
        {"no cnt keeps the contours, lab replaces the labels",
         header + item("", "      - [ 1, 2, \"new\" ]\n"),
         true,
         {"99|new", "99|old", "99|old"}},
        {"empty cnt and empty lab clear", header + item("      []\n", "      []\n"), true, {"|", "99|old", "99|old"}},
        {"real ids round half to even, other nodes give INT_MAX",
         header + item(contourItem(0).replace(14, 1, "12.5") + contourItem(0).replace(14, 1, "13.5") +
                       contourItem(0).replace(14, 1, "-2.5") + contourItem(0).replace(14, 1, "\"abc\"") +
                       contourItem(0).replace(14, 1, "1e30") + contourItem(0).replace(14, 1, "-1e30")),
         true,
         {"12,14,-2,2147483647,2147483647,-2147483648|old", "99|old", "99|old"}},
        {"a label text is cut to 71 characters",
         header + item("", label100),
         true,
         {"99|" + std::string(71, 'x'), "99|old", "99|old"}},
        {"an item that is not a map",
         header + item(contourItem(5)) + "- [ 1, 2 ]\n" + item(contourItem(7)),
         false,
         {"5|old", "99|old", "99|old"}},
        {"cnt that is not a sequence",
         header + item(contourItem(5)) + "-\n   cnt: 3\n",
         false,
         {"5|old", "99|old", "99|old"}},
        {"a contour that is not a map",
         header + item(contourItem(5)) + item("      - [ 1, 2 ]\n"),
         false,
         {"5|old", "99|old", "99|old"}},
        {"a contour without vtx",
         header + item(contourItem(5)) + item("      - { id: 6 }\n"),
         false,
         {"5|old", "99|old", "99|old"}},
        {"a contour without id",
         header + item(contourItem(5)) + item("      - { vtx: [ 1, 2 ] }\n"),
         false,
         {"5|old", "99|old", "99|old"}},
        {"vtx that is not a sequence",
         header + item(contourItem(5)) + item("      - { id: 6, vtx: 7 }\n"),
         false,
         {"5|old", "99|old", "99|old"}},
        {"lab that is not a sequence",
         header + item(contourItem(5)) + item(contourItem(6), "      x: 1\n"),
         false,
         {"5|old", "99|old", "99|old"}},
        {"a label of two values; the good contours of its item stay out too",
         header + item(contourItem(5)) + item(contourItem(6), "      - [ 1, 2 ]\n"),
         false,
         {"5|old", "99|old", "99|old"}},
        {"a label whose text is not a string",
         header + item(contourItem(5)) + item("", "      - [ 1, 2, 3 ]\n"),
         false,
         {"5|old", "99|old", "99|old"}},
        {"a label that is not a sequence",
         header + item(contourItem(5)) + item("", "      - \"text\"\n"),
         false,
         {"5|old", "99|old", "99|old"}},
        {"empty root", header + "[]\n", false, {"99|old", "99|old", "99|old"}},
        {"root map", header + "cnt: []\n", false, {"99|old", "99|old", "99|old"}},
        {"no YAML line", item(contourItem(5)), false, {"99|old", "99|old", "99|old"}},
        {"XML",
         "<?xml version=\"1.0\"?>\n<opencv_storage>\n<a>1</a>\n</opencv_storage>\n",
         false,
         {"99|old", "99|old", "99|old"}},
        {"empty file", "", false, {"99|old", "99|old", "99|old"}},
        {"a root map, indented, then a line of two dashes",
         header + " c:1\n--\n-\n",
         false,
         {"99|old", "99|old", "99|old"}},
        {"a flow root sequence", header + "[ { cnt: [] } ]\n", false, {"99|old", "99|old", "99|old"}},
        {"a document start, comments and CRLF line ends before the first item",
         header + "---\r\n# note\r\n\r\n" + item(contourItem(5)),
         true,
         {"5|old", "99|old", "99|old"}},
        {"broken syntax",
         header + item(contourItem(5)) + "-\n   cnt:\n      - { id: [ 1, \n",
         false,
         {"99|old", "99|old", "99|old"}},
    };
    // Each case starts from three annotated entries, so the summaries show how far reading got.
    // Items before a bad one stay applied, the bad item changes nothing (even its good contours),
    // and text that fails to parse changes no entry. Real ids round half to even (12.5 gives 12,
    // 13.5 gives 14), and ids out of range clamp to INT_MAX or INT_MIN.
    for (const Case& c : cases) {
        Images images = annotatedEntries(3);
        EXPECT_EQ(readYamlAnnotation(c.text, images), c.ok) << c.what;
        EXPECT_EQ(summaries(images), c.after) << c.what;
    }
}

TEST(YamlAnnotation, VerticesAreReadInPairs)
{
    Images images = entries(1);
    // Values are taken in pairs: 3.5 rounds to 4 and -4.5 to -4, the string becomes INT_MAX, and
    // the unpaired 7 is dropped. The single 8 leaves no pair at all.
    ASSERT_TRUE(readYamlAnnotation("%YAML:1.0\n" + item("      - { id: 1, vtx: [ 1, 2, 3.5, -4.5, \"s\", 6, 7 ] }\n"
                                                        "      - { id: 2, vtx: [ 8 ] }\n"),
                                   images));
    ASSERT_EQ(images[0]->contours.size(), 2u);
    EXPECT_EQ(images[0]->contours[0].points, (std::vector<cv::Point>{{1, 2}, {4, -4}, {INT_MAX, 6}}));
    // The second contour is kept with no points at all. This differs from writing, which drops
    // contours that are too short.
    EXPECT_TRUE(images[0]->contours[1].points.empty());  // kept, as read
}

// Points far outside the image made every walk over its pixels along the contour take for ever:
// they are moved onto the image's edge as they are read. An entry without a raster keeps them.
TEST(YamlAnnotation, PointsOutsideTheImageAreMovedOntoItsEdge)
{
    Images images = entries(2);
    // 40 rows by 50 columns, so points are clamped to x 0..49 and y 0..39.
    images[0]->raster = cv::Mat(40, 50, CV_8UC1, cv::Scalar(0));
    const std::string far =
        "      - { id: 1, vtx: [ 1000000000, 1000000000, -1000000000, 5, 49, 39, 0, 0, 60, -3 ] }\n";
    ASSERT_TRUE(readYamlAnnotation("%YAML:1.0\n" + item(far) + item(far), images));
    // Traced: (1e9, 1e9) becomes (49, 39), (-1e9, 5) becomes (0, 5), (49, 39) and (0, 0) stay, and
    // (60, -3) becomes (49, 0).
    EXPECT_EQ(images[0]->contours[0].points, (std::vector<cv::Point>{{49, 39}, {0, 5}, {49, 39}, {0, 0}, {49, 0}}));
    // The second entry has no raster, so the same text leaves its points as written.
    EXPECT_EQ(images[1]->contours[0].points,
              (std::vector<cv::Point>{{1000000000, 1000000000}, {-1000000000, 5}, {49, 39}, {0, 0}, {60, -3}}));
}

// Texts on which the OpenCV reader spun for ever, and texts that would nest deep enough to
// exhaust a recursive reader's stack: each is refused and changes nothing.
TEST(YamlAnnotation, TextsThatHungOrNestWithoutEndAreRefused)
{
    const std::string header = "%YAML:1.0\n";
    std::string nestedBlocks;
    // 100000 "- " tokens open one block sequence inside another, 100000 deep.
    for (int i = 0; i < 100000; ++i)
        nestedBlocks += "- ";
    // These are truncated document ends, unmatched brackets and braces, an unterminated quoted
    // string, a tab used as indent, and a trailing comma in a flow sequence.
    const std::string cases[] = {
        std::string("%YAML:1.\n- 0\n...-\n "),
        header + "- 0\n...-\n ",
        header + "- 0\n...-\nx",
        header + "-\n   cnt: " + std::string(100000, '['),
        header + "-\n   cnt: " + std::string(100000, '{'),
        header + nestedBlocks + "0\n",
        header + "-\n   lab:\n      - [ 1, 2, \"open",
        header + "-\n   cnt:\n      - { id: 1, vtx: [ 1, 2",
        header + "-\n\tcnt: []\n",
        header + "-\n   cnt: [ 1, 2, ]\n",
    };
    for (const std::string& text : cases) {
        Images images = annotatedEntries(3);
        // Only the first 40 characters go into the failure message, since some cases are 100000
        // characters long.
        EXPECT_FALSE(readYamlAnnotation(text, images)) << text.substr(0, 40);
        EXPECT_EQ(summaries(images), (std::vector<std::string>{"99|old", "99|old", "99|old"})) << text.substr(0, 40);
    }
}

// A file written by OpenCV's file storage from Python (tests/data/annotation/opencv_python.py):
// compact and block maps, a wrapped sequence, real ids, and the label texts its writer quotes,
// escapes or leaves plain.
TEST(YamlAnnotation, ReadsAFileOfOpenCVsWriterFromPython)
{
    // Binary mode passes the file's bytes and line ends to the reader unchanged.
    std::ifstream in(TARKEL_TEST_DATA "/annotation/opencv_python.yml", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty text means the data file could not be read, and every check below would then fail
    // without saying why.
    ASSERT_FALSE(text.empty());
    // What the script wrote; its writer loses the quotes around 'quoted' and trailing blanks.
    const std::vector<std::string> texts = {"plain words",
                                            "42",
                                            "say \"hi\"\\",
                                            "",
                                            "it's",
                                            "a: b",
                                            "#x",
                                            "-3",
                                            "[x]",
                                            "  lead",
                                            "tab\tx",
                                            "\xc3\xa9t\xc3\xa9",
                                            "\x07"
                                            "bell",
                                            "quoted",
                                            "trailing",
                                            "!bang",
                                            "x, y",
                                            "{z}",
                                            "- dash",
                                            "1.5",
                                            "null",
                                            "a\\b",
                                            ":x",
                                            "e5",
                                            "ok\n"};

    // The file has three items: the second has an empty cnt and no lab, and the third one contour
    // and one label.
    Images images = annotatedEntries(3);
    ASSERT_TRUE(readYamlAnnotation(text, images));
    ASSERT_EQ(images[0]->labels.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(images[0]->labels[i].text, texts[i]) << i;
        // The script placed label i at (i, -i), so the coordinates also check that labels keep
        // their order.
        EXPECT_EQ(images[0]->labels[i].x, static_cast<int>(i));
        EXPECT_EQ(images[0]->labels[i].y, -static_cast<int>(i));
    }
    ASSERT_EQ(images[0]->contours.size(), 3u);
    EXPECT_EQ(images[0]->contours[0].colour, 13160664);
    EXPECT_EQ(images[0]->contours[0].points, (std::vector<cv::Point>{{10, 11}, {40, 11}, {40, 30}}));
    EXPECT_EQ(images[0]->contours[1].colour, 12);
    ASSERT_EQ(images[0]->contours[1].points.size(), 20u);
    // Twenty points at (2000k - 7, 2000k + 993) are long enough for the writer to wrap the
    // sequence.
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(images[0]->contours[1].points[k], cv::Point(2000 * k - 7, 2000 * k + 993));
    EXPECT_EQ(images[0]->contours[2].colour, -7);
    // A one-point contour in someone else's file is read as stored, even though this program's
    // writer would not write it.
    EXPECT_EQ(images[0]->contours[2].points, (std::vector<cv::Point>{{1, 2}}));
    EXPECT_EQ(summary(*images[1]), "|old");
    EXPECT_EQ(summary(*images[2]), "14|only");
    EXPECT_EQ(images[2]->labels[0].x, 5);
}

// OpenCV's own writer cannot put a sequence at the root: it writes the items under a key here,
// and the key's line is taken out and its indent removed.
std::string asRootSequence(const std::string& written)
{
    std::istringstream lines(written);
    std::string line, out;
    // Traced: "images:" is dropped and "   - { ..." becomes "- { ...". Lines that are not
    // indented, such as the "%YAML:1.0" header, pass through as they are.
    while (std::getline(lines, line)) {
        if (line == "images:")
            continue;
        out += (line.starts_with("   ") ? line.substr(3) : line) + '\n';
    }
    return out;
}

TEST(YamlAnnotation, ReadsFilesOfOpenCVsOwnWriter)
{
    // The file storage writes YAML to memory and returns it as a string at the end, so no file is
    // created.
    cv::FileStorage fs(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_YAML);
    // In the file storage, "[" opens a block sequence and "{" a block map, while "{:" and "[:"
    // open their compact flow forms.
    fs << "images"
       << "[";
    fs << "{"
       << "cnt"
       << "[";
    fs << "{:"
       << "id" << 13160664 << "vtx"
       << "[:" << 10 << 11 << 40 << 11 << 40 << 30 << "]"
       << "}";
    // The real id 12.5 is read back as 12 by rounding half to even, and the vector of ints becomes
    // the points (1, 2) and (3, 4).
    fs << "{"
       << "id" << 12.5 << "vtx" << std::vector<int>{1, 2, 3, 4} << "}";
    fs << "]";
    fs << "lab"
       << "[";
    fs << "[:" << 10 << 11 << "plain words"
       << "]";
    fs << "[:" << 12 << 13 << "42"
       << "]";
    fs << "[:" << 14 << 15 << "say \"hi\"\\"
       << "]";
    fs << "]"
       << "}";
    // An empty cnt clears the second image's contours and, with no lab key, keeps its labels:
    // "|old".
    fs << "{"
       << "cnt"
       << "["
       << "]"
       << "}";
    // Only a lab with one empty text: the contours stay at 99 and the labels become a single empty
    // one, "99|".
    fs << "{"
       << "lab"
       << "["
       << "[:" << 0 << 0 << ""
       << "]"
       << "]"
       << "}";
    fs << "]";
    // The key line is taken out so the items sit at the root, as the reader expects.
    std::string text = asRootSequence(fs.releaseAndGetString());

    Images images = annotatedEntries(3);
    ASSERT_TRUE(readYamlAnnotation(text, images)) << text;
    EXPECT_EQ(summaries(images), (std::vector<std::string>{"13160664,12|plain words,42,say \"hi\"\\", "|old", "99|"}))
        << text;
    EXPECT_EQ(images[0]->contours[0].points, (std::vector<cv::Point>{{10, 11}, {40, 11}, {40, 30}}));
    EXPECT_EQ(images[0]->contours[1].points, (std::vector<cv::Point>{{1, 2}, {3, 4}}));
    EXPECT_EQ(images[0]->labels[2].x, 14);
    EXPECT_EQ(images[0]->labels[2].y, 15);
}

}  // namespace
}  // namespace tarkel
