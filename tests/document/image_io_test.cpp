// Open and Save of the Image group, on real files made here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/app_state.h"
#include "document/image_io.h"
#include "document/tiff_codec.h"
#include "document/user_interface.h"
#include "script/console.h"

#include "image_test_support.h"

namespace tarkel {
namespace {

namespace fs = std::filesystem;

// Records every message as "caption|text" and answers every question with the preset answer, false
// unless a test sets it.
struct ScriptedInterface final : UserInterface {
    std::vector<std::string> warnings;  // "caption|text"
    std::vector<std::string> questions;
    bool answer = false;
    void warn(const std::string& caption, const std::string& text) override
    {
        warnings.push_back(caption + "|" + text);
    }
    bool askYesNo(const std::string& caption, const std::string& question) override
    {
        questions.push_back(caption + "|" + question);
        return answer;
    }
};

// Wires a console, an interpreter state, the app and the scripted UI together. The folder name
// joins the process id and the test name so runs do not share files, and the destructor removes
// it.
struct Workspace {
    StringConsole console;
    InterpState st;
    AppState app;
    ScriptedInterface ui;
    fs::path dir;

    Workspace()
    {
        st.console = &console;
        evaluateLine(st, "0");
        attachInterpreter(app, st);
        app.console = &console;
        app.ui = &ui;
        dir = fs::path(::testing::TempDir()) / ("image_io_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    ~Workspace() { fs::remove_all(dir); }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    // Writes a uniform single-channel h×w image, 4×3 by default; a failed save is reported, but
    // the path is still returned.
    std::string grey(const std::string& name, int value, int w = 4, int h = 3)
    {
        std::string path = file(name);
        EXPECT_TRUE(saveImageFile(path, cv::Mat(h, w, CV_8UC1, cv::Scalar(value))));
        return path;
    }
};

// Expects all three appended in order, the last one current with its handle at the bottom of the
// interpreter stack and its name as the recent image, and only that current image keeping a loaded
// copy.
TEST(OpenImages, AppendsEveryFileAndMakesTheLastCurrentWithAKeptCopy)
{
    Workspace w;
    std::vector<std::string> names{w.grey("a.bmp", 10), w.grey("b.tif", 20), w.grey("c.bmp", 30)};
    ASSERT_TRUE(openImages(w.app, names));
    ASSERT_EQ(w.app.images.size(), 3u);
    EXPECT_EQ(w.app.current, w.app.images[2].get());
    EXPECT_EQ(w.st.stackBottom[0], static_cast<Cell>(w.app.current->handle));
    EXPECT_EQ(w.app.recentImage, names[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.app.images[i]->path, names[i]);
        EXPECT_EQ(w.app.images[i]->raster.at<uint8_t>(0, 0), 10 * (i + 1));
        EXPECT_EQ(w.app.images[i]->loadedCopy.empty(), i != 2) << i;
    }
    EXPECT_TRUE(w.ui.questions.empty());  // nothing was open to close
}

// The second open asks exactly once. Yes closes the current b.bmp, leaving two images; no keeps
// all three. Either way a.bmp stays first and c.bmp becomes current.
TEST(OpenImages, AsksWhetherToCloseTheCurrentImage)
{
    for (bool yes : {false, true}) {
        Workspace w;
        ASSERT_TRUE(openImages(w.app, {w.grey("a.bmp", 1), w.grey("b.bmp", 2)}));
        w.ui.answer = yes;
        ASSERT_TRUE(openImages(w.app, {w.grey("c.bmp", 3)}));
        EXPECT_EQ(w.ui.questions, std::vector<std::string>{"Tarkel|Close current image ?"});
        ASSERT_EQ(w.app.images.size(), yes ? 2u : 3u);
        EXPECT_EQ(w.app.images[0]->path, w.file("a.bmp"));
        EXPECT_EQ(w.app.current->path, w.file("c.bmp"));
    }
}

// A three-page TIFF gives three entries. The first keeps the stack's path, and the others get
// "_0000N.Tif" names in the same folder, keeping each page's channel count.
TEST(OpenImages, EveryPageOfATiffBecomesAnEntry)
{
    Workspace w;
    std::string stack = w.file("cells.tif");
    ASSERT_TRUE(
        writeTiffFile(stack, {cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)), cv::Mat(2, 2, CV_8UC3, cv::Scalar(2, 3, 4)),
                              cv::Mat(2, 2, CV_8UC1, cv::Scalar(5))}));
    ASSERT_TRUE(openImages(w.app, {stack}));
    ASSERT_EQ(w.app.images.size(), 3u);
    EXPECT_EQ(w.app.images[0]->path, stack);
    EXPECT_EQ(w.app.images[1]->path, w.file("cells_00001.Tif"));
    EXPECT_EQ(w.app.images[2]->path, w.file("cells_00002.Tif"));
    EXPECT_EQ(w.app.images[1]->raster.channels(), 3);
}

// The broken second name ends the call with false: a.bmp stays appended, c.bmp is never read,
// nothing becomes current and one warning is shown.
TEST(OpenImages, StopsAtTheFirstUnreadableNameKeepingWhatCameBefore)
{
    Workspace w;
    std::string bad = w.file("broken.bmp");
    std::ofstream(bad) << "not a bitmap";
    std::vector<std::string> names{w.grey("a.bmp", 1), bad, w.grey("c.bmp", 3)};
    EXPECT_FALSE(openImages(w.app, names));
    ASSERT_EQ(w.app.images.size(), 1u);
    EXPECT_EQ(w.app.current, nullptr);  // nothing became current through this call
    EXPECT_EQ(w.ui.warnings, std::vector<std::string>{names[0] + "|Unable to read!"});

    // A missing file gives one warning and adds no image.
    Workspace missing;
    EXPECT_FALSE(openImages(missing.app, {missing.file("nowhere.jpg")}));
    EXPECT_TRUE(missing.app.images.empty());
    EXPECT_EQ(missing.ui.warnings.size(), 1u);
}

// What was done to a file on opening it shows: one console line per mapped file (the pages of a
// stack share one range, so their grey levels compare), a warning for a JPEG cut short; the
// images still open.
TEST(OpenImages, TellsWhatWasMappedAndWhatWasMissing)
{
    if (!test::convertAvailable())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    Workspace w;
    // Two 6×8 16-bit images of 300 with one bright pixel, 4000 in the first and 60000 in the
    // second; the two-page TIFF maps both pages by the shared 300..60000 range.
    cv::Mat samples(6, 8, CV_16UC1, cv::Scalar(300));
    samples.at<uint16_t>(1, 1) = 4000;
    test::writePnm16(w.file("cells.pgm"), samples);
    samples.at<uint16_t>(1, 1) = 60000;
    test::writePnm16(w.file("more.pgm"), samples);
    ASSERT_TRUE(
        test::runConvert(w.file("cells.pgm") + " " + w.file("more.pgm") + " -compress lzw " + w.file("cells.tif")));
    ASSERT_TRUE(test::runConvert(w.file("cells.pgm") + " " + w.file("deep.png")));
    const cv::Mat picture = test::randomRaster(64, 48, CV_8UC3, 3);
    ASSERT_TRUE(saveImageFile(w.file("whole.jpg"), picture));
    std::vector<uint8_t> jpeg = test::fileContents(w.file("whole.jpg"));
    // Keeping two thirds of a valid JPEG produces the "Premature end" warning under the IJL
    // caption, yet the image still opens.
    jpeg.resize(jpeg.size() * 2 / 3);
    test::writeContents(w.file("cut.jpg"), jpeg);

    // Three names give four images, because the TIFF holds two pages.
    ASSERT_TRUE(openImages(w.app, {w.file("cells.tif"), w.file("deep.png"), w.file("cut.jpg")}));
    EXPECT_EQ(w.console.text(),
              "cells.tif: 16-bit pages 0 to 1 mapped 300..60000 to 0..255\n"
              "deep.png: 16-bit page 0 mapped 300..4000 to 0..255\n");
    EXPECT_EQ(w.ui.warnings,
              std::vector<std::string>{"IJL|Premature end of JPEG file: the missing part of the image is grey"});
    ASSERT_EQ(w.app.images.size(), 4u);
    EXPECT_EQ(w.app.images[1]->path, w.file("cells_00001.Tif"));
    EXPECT_EQ(w.app.images[1]->raster.at<uint8_t>(1, 1), 255);
    EXPECT_EQ(w.app.images[1]->raster.at<uint8_t>(0, 0), 0);
    // (4000 − 300) × 255 / (60000 − 300) is about 15.8, which rounds to 16.
    EXPECT_EQ(w.app.images[0]->raster.at<uint8_t>(1, 1), 16);  // 4000 on the scale of 300..60000
    EXPECT_EQ(w.app.images[0]->raster.at<uint8_t>(0, 0), 0);
    // Only the two mapped 16-bit files are listed, in opening order; the cut JPEG is not.
    EXPECT_EQ(w.app.deepFiles, (std::vector<std::string>{w.file("cells.tif"), w.file("deep.png")}));
    EXPECT_EQ(w.app.current, w.app.images[3].get());
    EXPECT_EQ(w.app.current->raster.size(), picture.size());
}

// With one image, ".jpg" and ".png" save by extension, while ".gif" and a name without an
// extension return true but write nothing and warn nothing. The second open keeps a.bmp, since the
// default answer is no, so two images form a stack: ".jpg" is refused with two warnings, and
// ".TIF" writes both pages in order.
TEST(SaveImage, OneImageByItsExtensionAStackOnlyAsTiff)
{
    Workspace w;
    ASSERT_TRUE(openImages(w.app, {w.grey("a.bmp", 7)}));
    EXPECT_TRUE(saveImage(w.app, w.file("one.jpg")));
    EXPECT_TRUE(fs::exists(w.file("one.jpg")));
    EXPECT_TRUE(saveImage(w.app, w.file("one.png")));
    EXPECT_EQ(loadImageFile(w.file("one.png")).at<uint8_t>(2, 3), 7);
    EXPECT_TRUE(saveImage(w.app, w.file("one.gif")));  // not offered: nothing happens, no message
    EXPECT_FALSE(fs::exists(w.file("one.gif")));
    EXPECT_TRUE(saveImage(w.app, w.file("noextension")));
    EXPECT_TRUE(w.ui.warnings.empty());

    ASSERT_TRUE(openImages(w.app, {w.grey("b.bmp", 9)}));
    EXPECT_FALSE(saveImage(w.app, w.file("stack.jpg")));
    EXPECT_EQ(w.ui.warnings, (std::vector<std::string>{"Tarkel|Use multi-page TIF to save image stack!",
                                                       w.file("stack.jpg") + "|Unable to save!"}));
    EXPECT_FALSE(fs::exists(w.file("stack.jpg")));
    EXPECT_TRUE(saveImage(w.app, w.file("stack.TIF")));
    TiffReadResult back = readTiffFile(w.file("stack.TIF"), true);
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.pages.size(), 2u);
    EXPECT_EQ(back.pages[0].at<uint8_t>(0, 0), 7);
    EXPECT_EQ(back.pages[1].at<uint8_t>(0, 0), 9);
}

// The target's folders do not exist, so the save fails with one warning captioned by the target
// path.
TEST(SaveImage, AFailedSaveWarnsWithTheFileName)
{
    Workspace w;
    ASSERT_TRUE(openImages(w.app, {w.grey("a.bmp", 7)}));
    std::string target = w.file("no/such/folder/x.bmp");
    EXPECT_FALSE(saveImage(w.app, target));
    EXPECT_EQ(w.ui.warnings, std::vector<std::string>{target + "|Unable to save!"});
}

}  // namespace
}  // namespace tarkel
