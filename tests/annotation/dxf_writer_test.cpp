// Writing contours as DXF drawings.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

#include "annotation/dxf_writer.h"
#include "dxf_test_support.h"

namespace tarkel {
namespace {

using test::fileText;

// Three corners in colour 0. Their largest x and y, 30 and 25, become $EXTMAX, and each vertex y
// is written as 25 minus y, so (10, 5) comes out as (10, 20).
const Contour kFrame{{{10, 5}, {30, 5}, {30, 25}}, 0};

// Turns each "\n" into "\r\n", so expected texts can be written with plain newlines and still
// match the CRLF line endings of the written file.
std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// One VERTEX entity on layer 0, with x and y given already formatted as the writer prints them.
std::string vertex(const char* x, const char* y)
{
    return std::string("  0\nVERTEX\n  8\n0\n 62\n2\n 10\n") + x + "\n 20\n" + y + "\n";
}

// The fixed head of every POLYLINE: layer 0, the CONTINUOUS line type, and group 66 set to 1,
// which says VERTEX entities and a SEQEND follow.
const char* const kPolylineHead =
    "  0\nPOLYLINE\n  8\n0\n 62\n1\n  6\nCONTINUOUS\n 10\n0.0\n 20\n0.0\n 40\n1.0\n 41\n1.0\n 66\n1\n";

TEST(DxfWriter, WritesTheFrameByteForByte)
{
    test::ScratchFolder scratch;
    const std::string path = scratch.file("frame.dxf");
    ASSERT_TRUE(writeDxf(path, {kFrame}));
    const std::string expected =
        crlf(std::string("  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0.0\n 20\n0.0\n  9\n$EXTMAX\n 10\n30\n"
                         " 20\n25\n  0\nENDSEC\n") +
             "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLTYPE\n 70\n5\n  0\nLTYPE\n  2\nBYBLOCK\n  3\n\n"
             " 70\n0\n 72\n65\n 73\n0\n 40\n0.0\n  0\nLTYPE\n  2\nCONTINUOUS\n  3\n\n 70\n0\n 72\n65\n"
             " 73\n0\n 40\n0.0\n  0\nLTYPE\n  2\nDASHED\n  3\n\n 70\n0\n 72\n65\n 73\n2\n 40\n0.75\n"
             " 49\n0.5\n 49\n-0.25\n  0\nLTYPE\n  2\nDOT\n  3\n\n 70\n0\n 72\n65\n 73\n2\n 40\n0.25\n"
             " 49\n0.0\n 49\n-0.25\n  0\nLTYPE\n  2\nDASHDOT\n  3\n\n 70\n0\n 72\n65\n 73\n4\n 40\n1.0\n"
             " 49\n0.5\n 49\n-0.25\n 49\n0.0\n 49\n-0.25\n  0\nENDTAB\n  0\nTABLE\n  2\nLAYER\n 70\n1\n"
             "  0\nLAYER\n 70\n0\n  2\n0\n 62\n  7\n  6\nCONTINUOUS\n  0\nENDTAB\n  0\nTABLE\n  2\nSTYLE\n"
             " 70\n1\n  0\nSTYLE\n  2\nSTANDARD\n 70\n0\n 40\n0.0\n 41\n1.0\n 50\n0.0\n 71\n0\n 42\n0.18\n"
             "  3\n\n  0\nENDTAB\n  0\nENDSEC\n"
             "  0\nSECTION\n  2\nENTITIES\n" +
             kPolylineHead + vertex("10.000000", "20.000000") + vertex("30.000000", "20.000000") +
             vertex("30.000000", "0.000000") + "  0\nSEQEND\n  0\nENDSEC\n  0\nEOF\n");
    // The whole file is compared byte for byte, so any change to a table, a group code or the line
    // endings shows up here.
    EXPECT_EQ(fileText(path), expected);
}

// The entities section of a written chain, from its first polyline to the end.
std::string entitiesOf(const std::string& path)
{
    const std::string text = fileText(path);
    // The head is searched in its CRLF form because the file has CRLF line endings. When no
    // polyline is found the result is empty, so the comparison fails instead of substr throwing.
    const size_t start = text.find(crlf(kPolylineHead));
    return start == std::string::npos ? "" : text.substr(start);
}

TEST(DxfWriter, ExtentsAndVerticesCoverEveryContour)
{
    test::ScratchFolder scratch;
    const std::string path = scratch.file("chain.dxf");
    // The largest x and the largest y come from different contours; an empty contour stays an
    // empty polyline so that contour numbers survive.
    const std::vector<Contour> chain{{{{3, 40}, {7, 2}}, 0}, {{}, 5}, {{{120, 9}}, 16777215}};
    ASSERT_TRUE(writeDxf(path, chain));
    // 120 is the largest x and comes from the third contour, while 40 is the largest y and comes
    // from the first. Every y is flipped about 40, so (7, 2) becomes 38 and (120, 9) becomes 31.
    EXPECT_NE(fileText(path).find(crlf("$EXTMAX\n 10\n120\n 20\n40\n")), std::string::npos);
    EXPECT_EQ(entitiesOf(path), crlf(kPolylineHead + vertex("3.000000", "0.000000") + vertex("7.000000", "38.000000") +
                                     "  0\nSEQEND\n" + kPolylineHead + "  0\nSEQEND\n" + kPolylineHead +
                                     vertex("120.000000", "31.000000") + "  0\nSEQEND\n  0\nENDSEC\n  0\nEOF\n"));
}

TEST(DxfWriter, NumbersDoNotDependOnTheLocale)
{
    // The name is copied because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        FAIL() << "no locale with a decimal comma: scripts/install-deps.sh generates de_DE.UTF-8";
    test::ScratchFolder scratch;
    const std::string path = scratch.file("frame.dxf");
    const bool written = writeDxf(path, {kFrame});
    // The locale is restored before the ASSERT so that an early return cannot leave later tests
    // running with a decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(written);
    // The vertex must still be printed with a decimal point under a comma locale.
    EXPECT_NE(entitiesOf(path).find(crlf(vertex("10.000000", "20.000000"))), std::string::npos);
}

TEST(DxfWriter, AFailedWriteKeepsTheOldFile)
{
    test::ScratchFolder scratch;
    const std::string path = scratch.file("kept.dxf");
    test::writeText(path, "old");
    const std::vector<Contour> onlyEmpty{{{}, 0}};
    // Neither an empty chain nor one holding only empty contours yields a drawing. Both fail and
    // leave the earlier file unchanged.
    for (const auto& chain : {std::vector<Contour>{}, onlyEmpty}) {
        EXPECT_FALSE(writeDxf(path, chain));
        EXPECT_EQ(fileText(path), "old");
    }
    EXPECT_FALSE(writeDxf(scratch.file("no-such-folder/x.dxf"), {kFrame}));
    // A write into a missing folder fails without creating that folder.
    EXPECT_FALSE(std::filesystem::exists(scratch.file("no-such-folder")));
}

class DxfWriterWithEzdxf : public test::WithEzdxf {};

TEST_F(DxfWriterWithEzdxf, EzdxfFindsNoFaultAndReadsThePolylines)
{
    const std::string path = scratch.file("two.dxf");
    ASSERT_TRUE(writeDxf(path, {kFrame, {{{0, 0}, {12, 3}}, 0}}));
    // runEzdxf writes its script as probe.py in the same scratch folder, so swapping that name in
    // argv[0] gives the drawing's path.
    const std::string out = test::runEzdxf(
        "doc = ezdxf.readfile(sys.argv[0].replace('probe.py', 'two.dxf'))\n"
        "auditor = doc.audit()\n"
        "print(len(auditor.errors), len(auditor.fixes))\n"
        "print(doc.header['$EXTMAX'][:2])\n"
        "for e in doc.modelspace():\n"
        "    print(e.dxftype(), [tuple(round(c) for c in (v.dxf.location.x, v.dxf.location.y)) for v in e.vertices])\n",
        scratch);
    // "0 0" means the audit found no errors and made no fixes. The second contour is flipped about
    // the shared largest y, 25, so (0, 0) becomes (0, 25) and (12, 3) becomes (12, 22).
    EXPECT_EQ(out,
              "0 0\n"
              "(30.0, 25.0)\n"
              "POLYLINE [(10, 20), (30, 20), (30, 0)]\n"
              "POLYLINE [(0, 25), (12, 22)]\n");
}

}  // namespace
}  // namespace tarkel
