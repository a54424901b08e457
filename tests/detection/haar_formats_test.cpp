// The stage files, the XML cascade and the sample file, against the documented examples and
// against OpenCV's own reader.
#include <gtest/gtest.h>
#include <opencv2/objdetect.hpp>

#include "detection/cascade_source.h"
#include "detection/cascade_xml.h"
#include "detection/sample_file.h"
#include "detection/stage_files.h"
#include "haar_examples.h"

namespace tarkel::test {
namespace {

// Several tests read the cascades installed at this path, so they depend on OpenCV's data files
// being there.
const std::string kCascades = "/usr/share/opencv4/haarcascades/";

TEST(StageFiles, ExamplesReadAndWrittenBackByteForByte)
{
    // Parsing then writing each example must reproduce it exactly, which pins the writer's number
    // style and spacing as well as the values.
    for (const char* text : {kExampleStage0, kExampleStage1}) {
        CascadeStage stage = parsedStage(text);
        EXPECT_EQ(stageText(stage), text);
    }
    CascadeStage s1 = parsedStage(kExampleStage1);
    ASSERT_EQ(s1.trees.size(), 1u);
    const WeakTree& t = s1.trees[0];
    EXPECT_EQ(t.nodes[0].left, 1);   // to node 1
    EXPECT_EQ(t.nodes[0].right, 0);  // leaf 0
    EXPECT_EQ(t.nodes[1].feature.rectCount, 3);
    // Leaves keep the order of the values line, so index 2 is its last value.
    EXPECT_FLOAT_EQ(t.leaves[2], 0.3f);
    // The parent comes from the line after the blank one near the end of the text; the final -1 is
    // the next link.
    EXPECT_EQ(s1.parent, 0);
    EXPECT_TRUE(parsedStage(kExampleStage0).trees[1].nodes[0].feature.tilted);
}

TEST(StageFiles, DamagedTextIsRefusedWithItsReason)
{
    // Most damaged texts cut the good example just before one field, so each case checks the
    // reason for the first field the parser cannot find.
    const std::string good = kExampleStage1;
    struct Case {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "bad tree count"},
        {"0\n", "bad tree count"},
        {"1\n0\n", "bad node count"},
        {"1\n1\n4\n", "bad rectangle count"},
        {"1\n1\n2\n1 2 3\n", "bad rectangle"},
        {good.substr(0, good.find("haar_y3")) + "a_feature_name_longer_than_nineteen\n", "bad feature name"},
        {good.substr(0, good.find("9.000000e-01")), "bad leaf value"},
        {good.substr(0, good.find("0.000000e+00\n\n")), "bad stage threshold"},
        {good.substr(0, good.find("\n\n0\n-1")) + "\n", "missing parent and next lines"},
        {"1\n1\n2\n0 0 2 2 0 -1\n0 0 1 1 0 2\nhaar_x2\nnan 0 -1\n1 1\n0\n0\n-1\n", "bad node threshold or links"},
    };
    // Reasons are compared word for word, so rewording a parser message breaks these cases.
    for (const Case& c : cases) {
        CascadeStage stage;
        EXPECT_EQ(parseStageText(c.text, stage, false), c.reason) << c.text;
    }
}

TEST(StageFiles, FolderLoadsForTheDetectorButResumeNeedsTheLinks)
{
    ScratchFolder dir;
    const std::string folder = dir / "cells";
    writeText(stageFilePath(folder, 0), kExampleStage0);
    // Stage 1 is cut just before its parent and next lines.
    const std::string linkless = std::string(kExampleStage1).substr(0, std::string(kExampleStage1).find("\n\n0\n-1"));
    writeText(stageFilePath(folder, 1), linkless + "\n");
    writeText(stageFilePath(folder, 3), kExampleStage0);  // after a gap: not part of the cascade

    HaarCascade cascade;
    ASSERT_EQ(loadCascade(folder + "/", {20, 20}, cascade), "");
    ASSERT_EQ(cascade.stages.size(), 2u);
    // Without its link lines, stage 1 still gets parent 0 and next -1, the links of a plain chain.
    EXPECT_EQ(cascade.stages[1].parent, 0);
    EXPECT_EQ(cascade.stages[1].next, -1);
    // Read through loadStageFolder with false, the same folder reports the lost links, which
    // continuing training needs.
    EXPECT_NE(loadStageFolder(folder, {20, 20}, false, cascade).find("missing parent and next lines"),
              std::string::npos);
    // A window too small for the features is no cascade.
    EXPECT_EQ(loadCascade(folder, {12, 12}, cascade),
              "Unable to read " + stageFilePath(folder, 0) + ": feature rectangle outside the window");
    // The folder under "empty/" is never created.
    EXPECT_EQ(loadCascade(dir / "empty/", {20, 20}, cascade), "Invalid path");
}

TEST(CascadeXml, WrittenInTheOlderLayoutReadBackByteForByte)
{
    const std::string xml = cascadeXmlText(exampleCascade(), "example");
    // Thresholds are stored as float and written as double: 1.25e-3 as a float reads back as
    // 1.2499999720603228e-03, so these strings fix both the precision and the format.
    for (const char* expected :
         {"<example type_id=\"opencv-haar-classifier\">\n  <size>20 20</size>\n", "<_>2 4 16 8 -1.</_>\n",
          "<threshold>1.2499999720603228e-03</threshold>", "<left_val>-8.0000001192092896e-01</left_val>",
          "<tilted>1</tilted>", "<left_node>1</left_node>", "<right_val>8.9999997615814209e-01</right_val>",
          "<stage_threshold>0.</stage_threshold>\n      <parent>0</parent>\n      <next>-1</next>",
          "<stage_threshold>-1.0000000149011612e-01</stage_threshold>"})
        EXPECT_NE(xml.find(expected), std::string::npos) << expected;
    HaarCascade back;
    // The round trip compares the written text, not the parsed structures.
    ASSERT_EQ(parseCascadeText(xml, back), "");
    EXPECT_EQ(cascadeXmlText(back, "example"), xml);
}

TEST(CascadeXml, FileNamedAfterItsPathLoadsInOpenCv)
{
    ScratchFolder dir;
    // A name with a space and a leading digit shows how the element name is made from the file
    // name.
    const std::string path = dir / "1 cells.xml";
    ASSERT_TRUE(writeCascadeFile(path, exampleCascade()));
    EXPECT_NE(fileText(path).find("<_1_cells type_id=\"opencv-haar-classifier\">"), std::string::npos);
    // Folder and extension are dropped from the path.
    EXPECT_EQ(cascadeElementName("/data/cells.xml"), "cells");
    cv::CascadeClassifier opencv;
    // OpenCV's own reader must accept the written file and report the same 20 x 20 window.
    EXPECT_TRUE(opencv.load(path));
    EXPECT_EQ(opencv.getOriginalWindowSize(), cv::Size(20, 20));
}

TEST(CascadeXml, ReadsTheInstalledHaarCascadesOfBothLayouts)
{
    struct Case {
        const char* file;
        cv::Size window;
        size_t stages;
        size_t firstStageTrees;
        size_t firstTreeNodes;
    } cases[] = {
        {"haarcascade_licence_plate_rus_16stages.xml", {64, 16}, 16, 4, 1},
        {"haarcascade_frontalface_alt.xml", {20, 20}, 22, 3, 1},
        {"haarcascade_lefteye_2splits.xml", {20, 20}, 20, 5, 2},
    };
    for (const Case& c : cases) {
        HaarCascade cascade;
        ASSERT_EQ(readCascadeFile(kCascades + c.file, cascade), "") << c.file;
        EXPECT_EQ(cascade.window, c.window) << c.file;
        EXPECT_EQ(cascade.stages.size(), c.stages) << c.file;
        EXPECT_EQ(cascade.stages[0].trees.size(), c.firstStageTrees) << c.file;
        EXPECT_EQ(cascade.stages[0].trees[0].nodes.size(), c.firstTreeNodes) << c.file;
        // The eye cascade has two nodes per tree and is still no tree cascade: that depends on the
        // stage links, not on tree depth.
        EXPECT_FALSE(isTreeCascade(cascade)) << c.file;
    }
}

TEST(CascadeXml, DamagedOrForeignFilesAreRefused)
{
    std::string good = cascadeXmlText(exampleCascade(), "example");
    // Replaces the first occurrence of from in a fresh copy of the example XML.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // The rectangle 2 4 19 8 spans x from 2 to 21, past the 20-pixel window, so it gives the
    // outside-the-window reason.
    struct Case {
        std::string text;
        const char* reason;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<opencv_storage>\n<a>1</a>\n</opencv_storage>\n", "not a cascade file"},
        {replaced("<size>20 20</size>", "<size>20</size>"), "bad size"},
        {replaced("<_>2 4 16 8 -1.</_>", "<_>2 4 19 8 -1.</_>"), "stage 0: feature rectangle outside the window"},
        {replaced("<left_node>1</left_node>", "<left_node>0</left_node>"), "bad node in stage 1"},
        {replaced("<parent>0</parent>", "<parent>1</parent>"), "Invalid tree links"},
        {replaced("<stage_threshold>0.</stage_threshold>", ""), "bad stage 1"},
    };
    for (const Case& c : cases) {
        HaarCascade cascade;
        EXPECT_EQ(parseCascadeText(c.text, cascade), c.reason);
    }
    HaarCascade cascade;
    // An LBP cascade from the same installation is refused by kind.
    EXPECT_EQ(readCascadeFile("/usr/share/opencv4/lbpcascades/lbpcascade_frontalface.xml", cascade),
              "only Haar feature cascades can be read");
    // For text cut off inside an element only a non-empty reason is required, not its wording.
    EXPECT_NE(parseCascadeText("<?xml version=\"1.0\"?>\n<opencv_storage>\n<a><size>", cascade), "");
    // A NUL byte once made the library's reader crash on the text cut short there.
    EXPECT_EQ(parseCascadeText(
                  std::string("<?xml version=\"1.0\"?><?xml version=\0\0\"1.0\"?>\n<opencv_storage>2.\n", 52), cascade),
              "not a cascade file");
}

TEST(SampleFile, TwoSamplesAsDocumentedAndReadBack)
{
    ScratchFolder dir;
    // Two samples of 3 x 2 pixels; the size passed with them is width then height.
    cv::Mat a = (cv::Mat_<uchar>(2, 3) << 0, 1, 2, 253, 254, 255);
    cv::Mat b = (cv::Mat_<uchar>(2, 3) << 9, 8, 7, 6, 5, 4);
    ASSERT_EQ(writeSampleFile(dir / "s.vec", {a, b}, {3, 2}), "");
    const std::string bytes = fileText(dir / "s.vec");
    // The explicit length keeps the embedded zero bytes, which would otherwise end the string at
    // the first one.
    const std::string expected(
        "\x02\0\0\0\x06\0\0\0\0\0\0\0"
        "\0\x00\0\x01\0\x02\0\xfd\0\xfe\0\xff\0"
        "\0\x09\0\x08\0\x07\0\x06\0\x05\0\x04\0",
        12 + 2 * 13);
    EXPECT_EQ(bytes, expected);
    // Starting at true proves the reader clears the flag when the size matches.
    bool mismatch = true;
    std::vector<cv::Mat> back = readSampleFile(dir / "s.vec", {3, 2}, mismatch);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_FALSE(mismatch);
    EXPECT_EQ(cv::norm(back[0], a, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(back[1], b, cv::NORM_INF), 0);
    // Reading with a size other than the written one sets the flag.
    readSampleFile(dir / "s.vec", {2, 2}, mismatch);
    EXPECT_TRUE(mismatch);
    // A file cut inside its second record gives the first only.
    writeText(dir / "cut.vec", bytes.substr(0, bytes.size() - 3));
    EXPECT_EQ(readSampleFile(dir / "cut.vec", {3, 2}, mismatch).size(), 1u);
}

TEST(SampleFile, ImagesOfAnotherKindAreRefusedBeforeWriting)
{
    ScratchFolder dir;
    cv::Mat grey(2, 3, CV_8UC1, cv::Scalar(5));
    cv::Mat colour(2, 3, CV_8UC3, cv::Scalar(5, 5, 5));
    // The reason names the first image that fails, here index 1, the colour one.
    EXPECT_EQ(writeSampleFile(dir / "s.vec", {grey, colour}, {3, 2}),
              "Image 1 is not an 8-bit grey image of 3 x 2 pixels");
    EXPECT_EQ(writeSampleFile(dir / "s.vec", {cv::Mat(3, 3, CV_8UC1)}, {3, 2}),
              "Image 0 is not an 8-bit grey image of 3 x 2 pixels");
    // Neither refused call leaves a file behind, so the check comes before anything is written.
    EXPECT_FALSE(std::filesystem::exists(dir / "s.vec"));
}

}  // namespace
}  // namespace tarkel::test
