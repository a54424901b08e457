// The two detection words as lines of ATL, and `atl` running them as the Haar tab would.
#include <gtest/gtest.h>

#include "../../bench/haar_data.h"
#include "../common/atl_process.h"
#include "../imaging/word_document.h"
#include "detection/cascade_xml.h"
#include "detection/detection_words.h"
#include "detection/haar_commands.h"
#include "detection/haar_detector.h"
#include "document/tiff_codec.h"
#include "haar_examples.h"

namespace tarkel::test {
namespace {

// A one-stage cascade folder whose stage accepts every window (leaves 1) or none (leaves -1).
std::string constantFolder(const ScratchFolder& dir, const char* name, bool accept)
{
    // The stage file goes in the folder's subfolder 0, written by the same stage path helper that
    // training and loading use.
    const std::string folder = dir / name;
    // Both leaves are equal, so the split at threshold 0 does not matter: every window scores the
    // same, 1 or -1, against a stage threshold of 0.
    const std::string leaves = accept ? "1.000000e+00 1.000000e+00 \n" : "-1.000000e+00 -1.000000e+00 \n";
    // The stage has one tree with one haar_x2 node and links 0 -1; its parent and next are -1, so
    // it is a lone root stage.
    writeText(stageFilePath(folder, 0),
              "1\n1\n2\n0 0 4 4 0 -1\n2 0 2 4 0 2\nhaar_x2\n0.000000e+00 0 -1\n" + leaves + "0.000000e+00\n\n-1\n-1\n");
    return folder;
}

TEST(DetectionWords, ObjectsBecomeContoursAfterTheExistingOnes)
{
    ScratchFolder dir;
    const cv::Mat image = texture({120, 90}, 6);
    WordDocument doc(image);
    doc.app.current->contours.push_back({{{1, 1}, {5, 1}, {5, 5}}, 77});
    const std::string all = constantFolder(dir, "all", true);
    // The numbers are window width and height 10 x 10, scale 125 (read as 1.25), 0 neighbours and
    // minimum size 30, as the settings below repeat.
    EXPECT_EQ(doc.line("\"" + all + "\" 10 10 125 0 30 cvHaarDetectObjects"), "");
    // The word leaves the stack one cell deep.
    EXPECT_EQ(doc.depth(), 1);

    // These settings rebuild what the word was given, so that a direct call to detectObjects must
    // find the same rectangles.
    DetectSettings settings;
    settings.scale = 1.25;
    settings.minNeighbors = 0;
    settings.minSize = {30, 30};
    HaarCascade cascade;
    ASSERT_EQ(loadStageFolder(all, {10, 10}, true, cascade), "");
    const std::vector<cv::Rect> objects = detectObjects(image, cascade, settings);
    const std::vector<Contour>& contours = doc.app.current->contours;
    // The pushed contour with colour 77 stays first, and each object adds one contour after it.
    ASSERT_EQ(contours.size(), objects.size() + 1);
    EXPECT_EQ(contours[0].colour, 77);
    const cv::Rect r = objects.back();
    // Each rectangle becomes four corners, starting at the top left and going clockwise.
    EXPECT_EQ(contours.back().points,
              (std::vector<cv::Point>{
                  {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}}));
    EXPECT_EQ(contours.back().colour, kDetectionColour);
    // The 30 from the line acts as a minimum size, even though the cascade window is only 10 x 10.
    EXPECT_GE(r.width, 30);

    // Nothing found: the contours stay as they were.
    const std::string none = constantFolder(dir, "none", false);
    // Scale 110, 1 neighbour and minimum size 0; a stage that rejects everything leaves the count
    // at objects.size() + 1.
    EXPECT_EQ(doc.line("\"" + none + "\" 10 10 110 1 0 cvHaarDetectObjects"), "");
    EXPECT_EQ(doc.app.current->contours.size(), objects.size() + 1);
}

TEST(DetectionWords, BadArgumentsStopTheLine)
{
    ScratchFolder dir;
    WordDocument doc(texture({60, 60}, 7));
    const std::string all = constantFolder(dir, "all", true);
    struct Case {
        std::string line;
        const char* message;
    } cases[] = {
        {"\"" + all + "\" 10 10 110 3 cvHaarDetectObjects", "Stack underflow"},
        {"5 10 10 110 3 0 cvHaarDetectObjects", "Bad pointer"},
        {"\"" + all + "\" 10 10 100 3 0 cvHaarDetectObjects", "The scale factor must be above 100"},
        {"\"" + dir / "missing.xml" + "\" 10 10 110 3 0 cvHaarDetectObjects", "Unable to load cascade"},
        {"\"" + all + "\" 3 3 110 3 0 cvHaarDetectObjects", "feature rectangle outside the window"},
        // Eighteen cells with the imageCell: the word does not count it as one of its own.
        {"\"a\" \"b\" \"c\" 1 2 3 4 5 6 7 8 9 10 11 12 13 14 cvCreateTreeClassifier", "Stack underflow"},
        {"\"a\" \"b\" 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 cvCreateTreeClassifier", "Bad pointer"},
        {"\"" + dir / "t" + "\" \"" + dir / "t.vec" + "\" \"" + dir / "none.tif" +
             "\" 1 2 0 1 995 50 90 2 0 1 20 20 3 2 2 500 cvCreateTreeClassifier",
         "Unable to read negative images"},
    };
    // Each bad line must report its message, leave a non-zero code and add no contour, including
    // the line whose cascade loads but whose 4 x 4 feature does not fit a 3 x 3 window.
    for (const Case& c : cases) {
        const std::string out = doc.line(c.line);
        EXPECT_NE(out.find(c.message), std::string::npos) << c.line << "\n" << out;
        EXPECT_NE(doc.lastCode, 0) << c.line;
        EXPECT_TRUE(doc.app.current->contours.empty());
    }
}

TEST(DetectionWords, TrainingWithoutSamplesSaysSoAndWritesNoCascade)
{
    ScratchFolder dir;
    WordDocument doc;
    ASSERT_TRUE(writeTiffFile(dir / "bg.tif", haardata::backgrounds(3, 60, 60, 3)));
    std::ofstream(dir / "cells.vec", std::ios::binary) << std::string("\0\0\0\0\x90\x01\0\0\0\0\0\0", 12);
    // As in the tab's training line, the first number after the three paths is the positive count,
    // here 0, and the next is the stage count, here 2.
    const std::string out = doc.line("\"" + dir / "cells" + "\" \"" + dir / "cells.vec" + "\" \"" + dir / "bg.tif" +
                                     "\" 0 2 0 1 995 50 90 2 0 1 20 20 3 2 2 500 cvCreateTreeClassifier");
    EXPECT_NE(out.find("...\n"), std::string::npos);
    EXPECT_NE(out.find("Unable to obtain positive samples."), std::string::npos) << out;
    // The failure comes before any cascade file is written next to the cells folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "cells.xml"));
    EXPECT_EQ(doc.depth(), 1);
}

TEST(HaarCommands, LinesAsTheTabFormatsThem)
{
    TrainingValues t;
    t.stages = 3;
    t.boostingPosition = 0;
    // Backslashes in the folder and background paths become forward slashes; the sample file name
    // is passed as given, and 12 and 3 are the positives and stages.
    EXPECT_EQ(trainingCommandLine("C:\\data\\cells", "cells.vec", "C:\\bg.tif", 12, t),
              "\"C:/data/cells\" \"cells.vec\" \"C:/bg.tif\" 12 3 0 1 995 50 90 2 0 1 20 20 3 2 2 500 "
              "cvCreateTreeClassifier");
    DetectionValues d;
    d.minSize = 24;
    // With only minSize changed, the defaults show: a 20 x 20 window, scale 110 and 3 neighbours.
    EXPECT_EQ(detectionCommandLine("a\\b.xml", d), "\"a/b.xml\" 20 20 110 3 24 cvHaarDetectObjects");
    // Each combo entry trains what it names.
    EXPECT_EQ(boostingCode(0), 3);
    EXPECT_EQ(boostingCode(1), 2);
    EXPECT_EQ(boostingCode(2), 1);
    EXPECT_EQ(boostingCode(3), 0);
    EXPECT_EQ(boostingCode(-1), 3);
    // The name is the path's last component plus .vec, split at either kind of slash; a path
    // ending in a separator gives noname.vec.
    EXPECT_EQ(sampleFileNameFor("/home/ann/cells"), "cells.vec");
    EXPECT_EQ(sampleFileNameFor("C:\\data\\cells"), "cells.vec");
    EXPECT_EQ(sampleFileNameFor("C:\\"), "noname.vec");
    EXPECT_EQ(sampleFileNameFor("out"), "out.vec");
}

TEST(AtlHaar, TrainsContinuesAndDetects)
{
    ScratchFolder dir;
    const cv::Size window(20, 20);
    ASSERT_TRUE(writeTiffFile(dir / "samples.tif", haardata::positives(window, 80, 11)));
    ASSERT_TRUE(writeTiffFile(dir / "bg.tif", haardata::backgrounds(30, 60, 60, 12)));
    const std::vector<std::string> train{"--open", dir / "samples.tif", "--write-samples", dir / "s.vec", "--stages",
                                         "3",      "--train",           dir / "out",       dir / "bg.tif"};
    // 80 samples of 20 x 20 against 30 backgrounds of 60 x 60, trained for 3 stages, with the
    // generated training line echoed to the output.
    AtlRun first = atl(train);
    ASSERT_EQ(first.status, 0) << first.err << first.out;
    EXPECT_NE(first.out.find("\"" + dir / "out" + "\" \"" + dir / "s.vec" + "\" \"" + dir / "bg.tif" +
                             "\" 80 3 0 1 995 50 90 2 0 1 20 20 3 2 2 500 cvCreateTreeClassifier"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("Stage 2: "), std::string::npos);
    EXPECT_EQ(countStageFiles(dir / "out"), 3);
    ASSERT_TRUE(std::filesystem::exists(dir / "out.xml"));

    std::vector<std::string> again = train;
    // Index 5 is the value after --stages. Asking for 4 reloads the three finished stages and
    // trains only stage 3.
    again[5] = "4";
    AtlRun second = atl(again);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("Stage 2 loaded\n"), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("Stage 2: "), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("Stage 3: "), std::string::npos) << second.out;
    EXPECT_EQ(countStageFiles(dir / "out"), 4);

    std::vector<cv::Rect> places;
    ASSERT_TRUE(writeTiffFile(dir / "scene.tif", {haardata::scene({200, 160}, window, 3, 13, places)}));
    AtlRun detect = atl({"--open", dir / "scene.tif", "--neighbours", "1", "--detect", dir / "out.xml", "--info"});
    ASSERT_EQ(detect.status, 0) << detect.err;
    EXPECT_NE(detect.out.find("\" 20 20 110 1 0 cvHaarDetectObjects"), std::string::npos);
    // The info row of image 0 starts at the last "0\t*\t"; the field after "\t160\t1\t" (7
    // characters long, 160 being the scene's height) is read as the contour count.
    const std::string info = detect.out.substr(detect.out.rfind("0\t*\t"));
    const int contours = std::stoi(info.substr(info.find("\t160\t1\t") + 7));
    EXPECT_GE(contours, 1) << info;
}

TEST(AtlHaar, SamplesOfAnotherSizeAreRefusedBeforeAnyFileIsWritten)
{
    ScratchFolder dir;
    ASSERT_TRUE(writeTiffFile(dir / "samples.tif", haardata::positives({24, 24}, 3, 1)));
    AtlRun run = atl({"--open", dir / "samples.tif", "--write-samples", dir / "s.vec"});
    // 24 x 24 samples fail the 20 x 20 check with status 1, before the sample file is created.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Image 0 is not an 8-bit grey image of 20 x 20 pixels"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "s.vec"));
    // These two command lines end with status 2, not the status 1 of refused images.
    EXPECT_EQ(atl({"--boost", "fast"}).status, 2);
    EXPECT_EQ(atl({"--sample-size", "20"}).status, 2);
}

}  // namespace
}  // namespace tarkel::test
