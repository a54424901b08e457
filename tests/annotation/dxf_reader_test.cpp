// Reading DXF drawings into contour chains.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <sstream>
#include <limits>

#include "annotation/dxf_reader.h"
#include "annotation/dxf_writer.h"
#include "document/user_interface.h"
#include "dxf_test_support.h"

namespace tarkel {
namespace {

using Points = std::vector<cv::Point>;

// Records each warning as "caption: text" so tests can compare them as strings, and answers no to
// every question.
class RecordingUi : public UserInterface {
public:
    void warn(const std::string& caption, const std::string& text) override
    {
        warnings.push_back(caption + ": " + text);
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> warnings;
};

// A drawing whose header frames (0, 0) to (100, 100): the drawing point (x, y) is the pixel
// (x, 100 - y).
std::string drawing(const std::string& entities, const std::string& blocks = "")
{
    // Header extents from (0, 0) to (100, 100) set the frame. The blocks section is written only
    // when blocks are given, and entities always follow, ending in EOF.
    return "  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0.0\n 20\n0.0\n  9\n$EXTMAX\n 10\n100\n 20\n100\n"
           "  0\nENDSEC\n" +
           (blocks.empty() ? "" : "  0\nSECTION\n  2\nBLOCKS\n" + blocks + "  0\nENDSEC\n") +
           "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
}

std::optional<std::vector<Contour>> parse(const std::string& text, RecordingUi& ui) { return parseDxf(text, ui); }

// The single contour a drawing makes, or an empty list when it makes not exactly one.
Points onlyContour(const std::string& entities, const std::string& blocks = "")
{
    // Returns empty both when parsing fails and when the drawing makes a number of contours other
    // than one, so callers can tell "exactly one" from every other outcome.
    RecordingUi ui;
    const auto chain = parse(drawing(entities, blocks), ui);
    if (!chain || chain->size() != 1)
        return {};
    // Every contour read is expected in colour 0, whatever colour the file gives.
    EXPECT_EQ((*chain)[0].colour, 0);
    return (*chain)[0].points;
}

TEST(DxfReader, ReadsTheWrittenFrameBackClampedIntoTheExtents)
{
    test::ScratchFolder scratch;
    const std::string path = scratch.file("frame.dxf");
    // A three-point contour in colour 7 is written to the file and then read back.
    ASSERT_TRUE(writeDxf(path, {{{{10, 5}, {30, 5}, {30, 25}}, 7}}));
    RecordingUi ui;
    const auto chain = readDxf(path, ui);
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->size(), 1u);
    // Frame 30 x 25: x = 30 clamps to column 29, the drawing's y = 0 (row 25) to row 24.
    EXPECT_EQ((*chain)[0].points, (Points{{10, 5}, {29, 5}, {29, 24}}));
    // The written colour 7 does not survive the round trip; reading always yields 0.
    EXPECT_EQ((*chain)[0].colour, 0);
    EXPECT_TRUE(ui.warnings.empty());
}

TEST(DxfReader, StraightEntities)
{
    struct Case {
        const char* name;
        std::string entity;
        Points expected;
    };
    // Pixels come from truncation: x 1.9 gives column 1, and y 2 gives row 100 - 2 = 98. Solid and
    // trace corners (0,0), (10,0), (0,10), (10,10) come back in the order 1, 2, 4, 3 and then
    // close; y 0 maps to row 100 and clamps to 99. Out of range, -5 and 250 go to 0, 1e300 to 99
    // and nan to 0. A closed polyline (70 = 1) repeats its first vertex.
    const Case cases[] = {
        {"line, layer and colour ignored",
         "  0\nLINE\n  8\nwalls\n 62\n3\n 10\n1.9\n 20\n2\n 11\n40\n 21\n60\n",
         {{1, 98}, {40, 40}}},
        {"the last value of a code counts", "  0\nLINE\n 10\n1\n 10\n7\n 20\n2\n 11\n3\n 21\n4\n", {{7, 98}, {3, 96}}},
        {"solid: third and fourth corners swapped",
         "  0\nSOLID\n 10\n0\n 20\n0\n 11\n10\n 21\n0\n 12\n0\n 22\n10\n 13\n10\n 23\n10\n",
         {{0, 99}, {10, 99}, {10, 90}, {0, 90}, {0, 99}}},
        {"trace like a solid",
         "  0\nTRACE\n 10\n0\n 20\n0\n 11\n10\n 21\n0\n 12\n0\n 22\n10\n 13\n10\n 23\n10\n",
         {{0, 99}, {10, 99}, {10, 90}, {0, 90}, {0, 99}}},
        {"3D face: corners in order",
         "  0\n3DFACE\n 10\n0\n 20\n0\n 30\n0\n 11\n10\n 21\n0\n 12\n10\n 22\n10\n 13\n0\n 23\n10\n",
         {{0, 99}, {10, 99}, {10, 90}, {0, 90}, {0, 99}}},
        {"keywords after blanks and with trailing text",
         "  0\n  LINE   \n 10\n1\n 20\n1\n 11\n2\n 21\n2\n",
         {{1, 99}, {2, 98}}},
        {"points outside the frame clamp", "  0\nLINE\n 10\n-5\n 20\n250\n 11\n1e300\n 21\nnan\n", {{0, 0}, {99, 0}}},
        {"polyline: header position ignored, closed, 8 and 62 ignored",
         "  0\nPOLYLINE\n 66\n1\n 10\n50\n 20\n50\n 70\n1\n"
         "  0\nVERTEX\n  8\n0\n 62\n2\n 10\n1\n 20\n1\n  0\nVERTEX\n 10\n5\n 20\n1\n  0\nVERTEX\n 10\n5\n 20\n9\n"
         "  0\nSEQEND\n  8\n0\n",
         {{1, 99}, {5, 99}, {5, 91}, {1, 99}}},
        {"lightweight polyline, open",
         "  0\nLWPOLYLINE\n 90\n3\n 70\n0\n 10\n1\n 20\n1\n 10\n5\n 20\n1\n 10\n5\n 20\n9\n",
         {{1, 99}, {5, 99}, {5, 91}}},
        {"a value line longer than 1023 characters stays one line",
         "  0\nLINE\n999\n" + std::string(3000, '7') + "\n 10\n1\n 20\n1\n 11\n2\n 21\n2\n",
         {{1, 99}, {2, 98}}},
        {"a bulge of 0 is a straight segment",
         "  0\nLWPOLYLINE\n 10\n1\n 20\n1\n 42\n0.0\n 10\n5\n 20\n1\n",
         {{1, 99}, {5, 99}}},
        {"a bulge between coincident vertices adds nothing",
         "  0\nLWPOLYLINE\n 10\n1\n 20\n1\n 42\n1\n 10\n1\n 20\n1\n",
         {{1, 99}, {1, 99}}},
    };
    // Each entity followed by a second LINE must not give exactly one contour, which shows each
    // case's entity ends where the next one begins.
    for (const Case& c : cases)
        EXPECT_EQ(onlyContour(c.entity + "  0\nLINE\n 10\n0\n 20\n0\n 11\n0\n 21\n0\n").size(), 0u)
            << "two entities make two contours: " << c.name;
    for (const Case& c : cases)
        EXPECT_EQ(onlyContour(c.entity), c.expected) << c.name;
}

// The drawing point (x, y) as the pixel of the test frame.
cv::Point px(double x, double y) { return {static_cast<int>(x), static_cast<int>(100 - y)}; }

// The point at `degrees` on the circle of radius 20 around (50.5, 50.5), as a pixel.
cv::Point onCircle(double degrees)
{
    // Converts degrees to radians and maps the circle point through px, which truncates.
    const double a = degrees * CV_PI / 180;
    return px(50.5 + 20 * std::cos(a), 50.5 + 20 * std::sin(a));
}

TEST(DxfReader, CirclesAndArcsInSteps)
{
    // 360 / 7.5 = 48: 47 points step clockwise by 7.5 degrees from angle 0, then the first point
    // repeats to close the circle.
    const Points circle = onlyContour("  0\nCIRCLE\n 10\n50.5\n 20\n50.5\n 40\n20\n");
    ASSERT_EQ(circle.size(), 48u);
    for (int i = 0; i < 47; ++i)
        EXPECT_EQ(circle[i], onCircle(-7.5 * i)) << i;
    EXPECT_EQ(circle.back(), circle.front());

    struct Case {
        const char* angles;
        double from, to;
        size_t count;
    };
    // Arcs are traced from the end angle back toward the start in 7.5 degree steps, and the start
    // angle is added as the last point. For 0 to 100, 13 steps run from 100 down to 10, and then
    // comes 0, giving 14 points. The span from 300 to 50 is 110 degrees: 14 steps plus the end
    // point gives 15.
    const Case cases[] = {
        {" 50\n0\n 51\n100\n", 100, 0, 14},
        {" 50\n300\n 51\n50\n", 50, 300, 15},  // through 0
        {" 50\n-90\n 51\n-80\n", -80, -90, 2},
    };
    for (const Case& c : cases) {
        const Points arc = onlyContour(std::string("  0\nARC\n 10\n50.5\n 20\n50.5\n 40\n20\n") + c.angles);
        ASSERT_EQ(arc.size(), c.count) << c.angles;
        for (size_t i = 0; i + 1 < arc.size(); ++i)
            EXPECT_EQ(arc[i], onCircle(c.from - 7.5 * static_cast<double>(i))) << c.angles << i;
        EXPECT_EQ(arc.back(), onCircle(c.to)) << c.angles;
    }
}

TEST(DxfReader, BulgeOfOneIsAHalfCircle)
{
    // Counterclockwise from (10, 50) to (30, 50) around (20, 50): through (20, 40).
    const Points points = onlyContour("  0\nLWPOLYLINE\n 10\n10\n 20\n50\n 42\n1\n 10\n30\n 20\n50\n");
    // 17 points are the 16 equal parts of the half circle plus both ends.
    ASSERT_EQ(points.size(), 17u);
    EXPECT_EQ(points.front(), px(10, 50));
    EXPECT_EQ(points.back(), px(30, 50));
    for (int i = 1; i < 16; ++i) {
        const double a = CV_PI + i * CV_PI / 16;  // 16 equal parts of the lower half
        const cv::Point2d expected(20 + 10 * std::cos(a), 100 - (50 + 10 * std::sin(a)));
        // The bound of 1.5 allows for each coordinate being truncated, not rounded.
        EXPECT_LE(cv::norm(cv::Point2d(points[i]) - expected), 1.5) << i;  // truncated
    }
    // The middle of the arc falls exactly on the drawing point (20, 40).
    EXPECT_EQ(points[8], px(20, 40));

    // The same arc on POLYLINE vertices; a negative bulge turns the other way.
    const Points vertices = onlyContour(
        "  0\nPOLYLINE\n  0\nVERTEX\n 10\n10\n 20\n50\n 42\n1\n  0\nVERTEX\n 10\n30\n 20\n50\n  0\nSEQEND\n");
    // A bulge on a POLYLINE vertex must give the same points as on a lightweight polyline.
    EXPECT_EQ(vertices, points);
    const Points other = onlyContour("  0\nLWPOLYLINE\n 10\n10\n 20\n50\n 42\n-1\n 10\n30\n 20\n50\n");
    ASSERT_EQ(other.size(), 17u);
    // With bulge -1 the middle point is (20, 60), mirrored above the chord.
    EXPECT_EQ(other[8], px(20, 60));
}

TEST(DxfReader, Ellipses)
{
    // Full ellipse: major axis 20 along x, minor 10.
    const Points full = onlyContour("  0\nELLIPSE\n 10\n50.5\n 20\n50.5\n 11\n20\n 21\n0\n 40\n0.5\n");
    ASSERT_GE(full.size(), 48u);
    EXPECT_EQ(full.front(), full.back());
    for (const cv::Point& p : full) {
        // u and v are the pixel centre's offsets from the ellipse centre in drawing units, divided
        // by the semi-axes, so a point on the curve gives u² + v² near 1.
        const double u = (p.x + 0.5 - 50.5) / 20, v = (49.5 - p.y - 0.5) / 10;
        EXPECT_NEAR(u * u + v * v, 1.0, 0.25) << p;
    }
    // From parameter 0 to 100 degrees the arc lies above the centre, like the arc of a circle;
    // from 100 to 0 it is the rest, through the parameter 270 degrees (below).
    const std::string ellipse = "  0\nELLIPSE\n 10\n50.5\n 20\n50.5\n 11\n20\n 21\n0\n 40\n0.5\n";
    const double a = 100 * CV_PI / 180;
    // 41 and 42 are the start and end parameters in radians. As with circle arcs, the points run
    // from the end parameter back to the start, so the list ends at parameter 0, (70.5, 50.5).
    const Points upper = onlyContour(ellipse + " 41\n0\n 42\n1.7453292519943295\n");
    ASSERT_EQ(upper.size(), 14u);
    EXPECT_EQ(upper.front(), px(50.5 + 20 * std::cos(a), 50.5 + 10 * std::sin(a)));
    EXPECT_EQ(upper.back(), px(70.5, 50.5));
    const Points rest = onlyContour(ellipse + " 41\n1.7453292519943295\n 42\n0\n");
    // The 260-degree rest takes 34 steps of 7.5 degrees plus its end point. Step 12 is 90 degrees
    // back from 0, the lowest point (50.5, 40.5).
    ASSERT_EQ(rest.size(), 35u);
    EXPECT_EQ(rest.front(), px(70.5, 50.5));
    EXPECT_EQ(rest[12], px(50.5, 40.5));
    EXPECT_EQ(rest.back(), upper.front());
}

TEST(DxfReader, InsertPlacesBlockContours)
{
    const std::string block =
        "  0\nBLOCK\n  8\n0\n  2\nbar\n 70\n0\n 10\n0\n 20\n0\n"
        "  0\nLINE\n 10\n0\n 20\n0\n 11\n1\n 21\n0\n  0\nENDBLK\n  8\n0\n";
    // The block's line from (0, 0) to (1, 0), scaled by 2, becomes (2, 0); turned 90 degrees it is
    // (0, 2), and moved to (5, 5) it runs from (5, 5) to (5, 7).
    const Points rotated = onlyContour("  0\nINSERT\n  2\nbar\n 10\n5\n 20\n5\n 41\n2\n 42\n2\n 50\n90\n", block);
    EXPECT_EQ(rotated, (Points{px(5, 5), px(5, 7)}));

    RecordingUi ui;
    // A block inside a block stays in drawing units until the outer insert maps it; unknown
    // names insert nothing.
    const std::string nested = block +
                               "  0\nBLOCK\n  2\nouter\n  0\nINSERT\n  2\nbar\n 10\n10\n 20\n0\n"
                               "  0\nINSERT\n  2\nnone\n  0\nENDBLK\n";
    // The outer block places bar at (10, 0), so its line runs from (10, 0) to (11, 0). An x scale
    // of 3 makes that (30, 0) to (33, 0), and the insert point (0.5, 20) shifts it to (30.5, 20)
    // to (33.5, 20). With only one contour expected, the name "bar " with its trailing blank
    // inserts nothing.
    const auto chain = parse(drawing("  0\nINSERT\n  2\nouter\n 10\n0.5\n 20\n20\n 41\n3\n"
                                     "  0\nINSERT\n  2\nbar \n 10\n1\n 20\n1\n",
                                     nested),
                             ui);
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->size(), 1u);
    EXPECT_EQ((*chain)[0].points, (Points{px(30.5, 20), px(33.5, 20)}));
}

TEST(DxfReader, HeadersWithoutAWholePixelAreRefused)
{
    // Entities holding one LINE without coordinates, appended after each header under test.
    const std::string entity = "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  0\nENDSEC\n  0\nEOF\n";
    const char* const headers[] = {
        " 10\n30\n 20\n25\n  9\n$EXTMAX\n 10\n30\n 20\n25\n",  // $EXTMAX equals $EXTMIN
        " 10\n0\n 20\n0\n",                                    // no $EXTMAX
        " 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\n0.5\n 20\n8\n",    // narrower than a pixel
        " 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\n1e30\n 20\n8\n",   // wider than any frame
        " 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\nnan\n 20\n8\n",
        " 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\n8\n  5\nAB\n 20\n8\n",  // another pair ends the selection
    };
    for (const char* header : headers) {
        RecordingUi ui;
        // Each header string finishes the $EXTMIN group that the prefix opens.
        const std::string text =
            std::string("  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n") + header + "  0\nENDSEC\n" + entity;
        EXPECT_FALSE(parse(text, ui)) << header;
        // Every refused header gives exactly one warning, with the same caption and text.
        EXPECT_EQ(ui.warnings, std::vector<std::string>{"Tarkel: Invalid DXF header !"}) << header;
    }
    RecordingUi ui;
    // A file with no header section at all is refused with the same single warning.
    EXPECT_FALSE(parse(entity, ui)) << "entities without a header";
    EXPECT_EQ(ui.warnings, std::vector<std::string>{"Tarkel: Invalid DXF header !"});
}

TEST(DxfReader, DamagedFilesAreRefused)
{
    // The full drawing parses; the cuts below are all taken from it.
    const std::string whole =
        drawing("  0\nLINE\n 10\n1\n 20\n1\n 11\n2\n 21\n2\n", "  0\nBLOCK\n  2\nb\n  0\nLINE\n  0\nENDBLK\n");
    RecordingUi ui;
    ASSERT_TRUE(parse(whole, ui));
    // Every cut before "EOF" is refused, whether it falls in the header, a block, an entity or
    // between sections.
    const size_t eof = whole.rfind("  0\nEOF");
    // Cuts at every seventh byte reach every part of the file, and each one must fail without a
    // warning.
    for (size_t cut = 0; cut < eof; cut += 7)
        EXPECT_FALSE(parse(whole.substr(0, cut), ui)) << whole.substr(0, cut);
    // Here only the entities section's ENDSEC is removed, while EOF is kept.
    EXPECT_FALSE(parse(whole.substr(0, whole.find("  0\nENDSEC\n  0\nEOF")) + "  0\nEOF\n", ui))
        << "entities section without its end";
    EXPECT_TRUE(ui.warnings.empty());
    // A path that cannot be opened reads as no result.
    EXPECT_FALSE(readDxf("/nonexistent/x.dxf", ui));
}

TEST(DxfReader, ADrawingThatMakesNoContourReadsAsNothing)
{
    RecordingUi ui;
    // No entities, or only a POINT, makes no contour, and that reads as no result rather than an
    // empty list, without a warning.
    for (const std::string& entities : {std::string(), std::string("  0\nPOINT\n 10\n5\n 20\n5\n")})
        EXPECT_FALSE(parse(drawing(entities), ui)) << entities;
    EXPECT_FALSE(parse(drawing("", "  0\nBLOCK\n  2\nB\n  0\nLINE\n 10\n0\n 20\n0\n 11\n1\n 21\n0\n  0\nENDBLK\n"), ui))
        << "a block that is never inserted";
    EXPECT_TRUE(ui.warnings.empty());
}

TEST(DxfReader, CarriageReturnsAndTheLocaleDoNotMatter)
{
    std::string text = drawing("  0\nLINE\n 10\n1.5\n 20\n2.5\n 11\n40.75\n 21\n60\n");
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // setlocale's returned text can be overwritten by later calls, so it is copied into a string
    // before switching.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        FAIL() << "no locale with a decimal comma: scripts/install-deps.sh generates de_DE.UTF-8";
    RecordingUi ui;
    const auto chain = parse(crlf, ui);
    // The locale is restored before the assertions, so a failing ASSERT cannot return early and
    // leave the decimal comma in place.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->size(), 1u);
    // 1.5 and 2.5 must still read with a point under a comma locale: y 2.5 gives row 97.5,
    // truncated to 97.
    EXPECT_EQ((*chain)[0].points, (Points{{1, 97}, {40, 40}}));
}

// Block b0 holds a line; each further block inserts the previous one 16 times.
std::string multiplyingBlocks(int levels)
{
    // b0's LINE gives only code 11, so its other coordinates keep whatever defaults the reader
    // uses. Inserting level N expands to 16^N lines: 4096 at level 3.
    std::string blocks = "  0\nBLOCK\n  2\nb0\n  0\nLINE\n 11\n1\n  0\nENDBLK\n";
    for (int level = 1; level <= levels; ++level) {
        blocks += "  0\nBLOCK\n  2\nb" + std::to_string(level) + "\n";
        for (int i = 0; i < 16; ++i)
            blocks += "  0\nINSERT\n  2\nb" + std::to_string(level - 1) + "\n";
        blocks += "  0\nENDBLK\n";
    }
    return blocks;
}

TEST(DxfReader, InsertsThatMultiplyBeyondAnyImageAreRefused)
{
    RecordingUi ui;
    const auto small = parse(drawing("  0\nINSERT\n  2\nb3\n", multiplyingBlocks(3)), ui);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), 4096u);
    // At level 7 this would be 16^7 lines, and the whole drawing is refused.
    EXPECT_FALSE(parse(drawing("  0\nINSERT\n  2\nb7\n", multiplyingBlocks(7)), ui));
}

// Inserts cost what they add: a file of many blocks, or of a block of many empty polylines,
// inserted many times reads in time that grows with the file, not with blocks times inserts.
TEST(DxfReader, ManyInsertsOfManyBlocksReadInLinearTime)
{
    constexpr int kCount = 200000;
    std::string blocks, emptyPolylines, unknownInserts, inserts;
    for (int i = 0; i < kCount; ++i) {
        blocks += "  0\nBLOCK\n  2\nb" + std::to_string(i) + "\n  0\nENDBLK\n";
        emptyPolylines += "  0\nLWPOLYLINE\n";
        unknownInserts += "  0\nINSERT\n  2\nmissing\n";
        inserts += "  0\nINSERT\n  2\ne\n";
    }
    const std::string line = "  0\nLINE\n 10\n1\n 20\n1\n 11\n2\n 21\n2\n";
    RecordingUi ui;
    // 200000 inserts of an unknown name, set among 200000 empty blocks, add nothing; only the one
    // LINE remains.
    const auto unknownNames = parse(drawing(unknownInserts + line, blocks), ui);
    ASSERT_TRUE(unknownNames);
    EXPECT_EQ(unknownNames->size(), 1u);

    // Block e holds 200000 empty lightweight polylines and one line, and it is inserted 200000
    // times. Only the line yields a contour, once for each insert.
    const auto lines = parse(drawing(inserts, "  0\nBLOCK\n  2\ne\n" + emptyPolylines + line + "  0\nENDBLK\n"), ui);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), static_cast<size_t>(kCount));
    EXPECT_EQ(lines->back().points, (Points{px(1, 1), px(2, 2)}));
}

// Fixture that supplies the scratch folder and runs ezdxf scripts.
class DxfReaderWithEzdxf : public test::WithEzdxf {};

// Distance from a point to a polyline.
double distanceTo(cv::Point2d p, const std::vector<cv::Point2d>& line)
{
    // Starts at infinity, so an empty polyline is infinitely far from every point.
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const cv::Point2d a = line[i], d = line[i + 1] - a;
        const double length2 = d.dot(d);
        // Projects p onto the segment, clamping t to [0, 1] so the nearest point stays between its
        // ends; a zero-length segment uses its start.
        const double t = length2 > 0 ? std::clamp((p - a).dot(d) / length2, 0.0, 1.0) : 0.0;
        best = std::min(best, cv::norm(p - (a + t * d)));
    }
    // A single point has no segments, so the loop finds nothing and the direct distance is used
    // instead.
    return line.size() == 1 ? cv::norm(p - line[0]) : best;
}

TEST_F(DxfReaderWithEzdxf, EveryEntityLiesOnTheCurveEzdxfDraws)
{
    // ezdxf writes a drawing of its own dialect (handles, subclass markers, classes and objects
    // sections) and flattens every entity, block references resolved, into pixel coordinates.
    const std::string path = scratch.file("drawing.dxf");
    const std::string out = test::runEzdxf(
        "from ezdxf import path\n"
        "doc = ezdxf.new('R2000')\n"
        "msp = doc.modelspace()\n"
        "msp.dxf.extmin = (0, 0, 0)  # ezdxf writes the model space's extents into the header\n"
        "msp.dxf.extmax = (100, 100, 0)\n"
        "msp.add_line((1.5, 2.5), (40.5, 60.5), dxfattribs={'layer': 'walls', 'color': 3})\n"
        "msp.add_circle((50.5, 50.5), 20)\n"
        "msp.add_arc((50.5, 50.5), 20, 0, 100)\n"
        "msp.add_arc((50.5, 50.5), 20, 300, 50)\n"
        "msp.add_lwpolyline([(10.5, 50.5, 0, 0, 1), (30.5, 50.5, 0, 0, -0.4), (30.5, 80.5)], format='xyseb')\n"
        "pl = msp.add_polyline2d([(10.5, 10.5), (30.5, 10.5), (30.5, 30.5)], close=True)\n"
        "pl.vertices[1].dxf.bulge = 0.5\n"
        "msp.add_ellipse((50.5, 50.5), major_axis=(16, 12), ratio=0.5, start_param=0.3, end_param=2.0)\n"
        "msp.add_ellipse((50.5, 50.5), major_axis=(-10, 20), ratio=0.3, start_param=5.0, end_param=1.0)\n"
        "msp.add_solid([(60.5, 60.5), (80.5, 60.5), (60.5, 70.5), (80.5, 75.5)])\n"
        "msp.add_trace([(60.5, 10.5), (80.5, 10.5), (60.5, 20.5), (80.5, 25.5)])\n"
        "msp.add_3dface([(5.5, 70.5, 0), (25.5, 70.5, 0), (25.5, 90.5, 0), (5.5, 85.5, 0)])\n"
        "bar = doc.blocks.new('bar')\n"
        "bar.add_line((0, 0), (4, 0))\n"
        "bar.add_arc((0, 0), 3, 0, 90)\n"
        "msp.add_blockref('bar', (20.5, 30.5), dxfattribs={'xscale': 2, 'yscale': 1.5, 'rotation': 30})\n"
        "doc.saveas(sys.argv[0].replace('probe.py', 'drawing.dxf'))\n"
        "def show(e):\n"
        "    print(' '.join('%.4f %.4f' % (v.x, 100 - v.y) for v in path.make_path(e).flattening(0.01)))\n"
        "for e in msp:\n"
        "    for part in (e.virtual_entities() if e.dxftype() == 'INSERT' else [e]):\n"
        "        show(part)\n",
        scratch);
    // "FAILED" is what runEzdxf gives back when the script could not run.
    ASSERT_NE(out, "FAILED");
    std::vector<std::vector<cv::Point2d>> curves;
    std::istringstream lines(out);
    // Each output line is one flattened entity, given as x y pairs in pixel coordinates.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream numbers(line);
        auto& curve = curves.emplace_back();
        for (double x, y; numbers >> x >> y;)
            curve.emplace_back(x, y);
    }
    RecordingUi ui;
    const auto chain = readDxf(path, ui);
    ASSERT_TRUE(chain);
    // One contour for each entity ezdxf flattens, block references expanded and in the same order,
    // so contours and curves can be paired by index.
    ASSERT_EQ(chain->size(), curves.size());
    for (size_t i = 0; i < curves.size(); ++i) {
        const Points& ours = (*chain)[i].points;
        ASSERT_FALSE(ours.empty()) << "entity " << i;
        std::vector<cv::Point2d> centres;  // a pixel stands for the square it truncates
        for (const cv::Point& p : ours)
            centres.emplace_back(p.x + 0.5, p.y + 0.5);
        // Every pixel we read must lie within one pixel of ezdxf's curve.
        for (const cv::Point2d& p : centres)
            EXPECT_LE(distanceTo(p, curves[i]), 1.0) << "entity " << i << " point " << p;
        // Both ends of ezdxf's curve must lie within one pixel of our points, so the contour
        // neither stops short nor starts late.
        for (const cv::Point2d& end : {curves[i].front(), curves[i].back()})
            EXPECT_LE(distanceTo(end, centres), 1.0) << "entity " << i << " end " << end;
    }
}

}  // namespace
}  // namespace tarkel
