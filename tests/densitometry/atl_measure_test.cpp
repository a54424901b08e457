// atl's --measure and --pixel-length.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "../common/atl_process.h"
#include "measure_output.h"
#include "document/image_io.h"

namespace tarkel::test {
namespace {

// Gives each test a temporary folder named after the process id, created on construction and
// removed with its contents on destruction, even when an assertion returns early.
struct MeasureFiles {
    std::string dir = ::testing::TempDir() + "atl_measure_" + std::to_string(::getpid()) + "/";
    MeasureFiles() { std::filesystem::create_directories(dir); }
    ~MeasureFiles() { std::filesystem::remove_all(dir); }
    // 100 x 100 pixels of 200 with a dark 50 x 20 block of 20 at (10, 10).
    std::string darkBlock()
    {
        cv::Mat m(100, 100, CV_8UC1, cv::Scalar(200));
        // Assigning a scalar to the rectangle view sets those 1000 pixels of m itself to 20.
        m(cv::Rect(10, 10, 50, 20)) = 20;
        std::string path = dir + "block.bmp";
        // EXPECT, not ASSERT, because gtest's fatal assertions need a function returning void.
        EXPECT_TRUE(saveImageFile(path, m));
        return path;
    }
};

TEST(AtlMeasure, PrintsTheFieldsOfEveryOpenImage)
{
    MeasureFiles files;
    std::string block = files.darkBlock();
    // The second image's mask makes the dark block its one object; the first has no objects.
    AtlRun r = atl({"--open", block, "--open", block, "-c", "100 _mask", "--measure"});
    // The fields average the two images. Area ratio is (0 + 1000/10000) / 2 = 0.050, foreground is
    // (0 + 20) / 2 = 10, and background is (182 + 200) / 2, where 182 = (9000 * 200 + 1000 * 20) /
    // 10000. The density is log10(10 / 191) = -1.281.
    EXPECT_EQ(r.out,
              "100 _mask \n"
              "Objects processed\t1\n"
              "Objects area ratio\t0.050\n"
              "Background mean gray level\t191.0\n"  // (182 + 200) / 2
              "Foreground mean gray level\t 10.0\n"
              "Optical density(log10(Fg/Bg)\t-1.281\n"
              "Curve length in au\t0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(AtlMeasure, PixelLengthAppliesToTheMeasuresAfterIt)
{
    MeasureFiles files;
    // Traced, the mask's outlines become contours with a length.
    AtlRun r = atl({"--open", files.darkBlock(), "-c", "100 _mask", "-c", "255 1 _trace", "--measure", "--pixel-length",
                    "0.5", "--measure", "--pixel-length", "0", "--measure"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each --measure prints its own block; second and third mark where the later blocks start.
    size_t second = r.out.find("Objects processed", r.out.find("Objects processed") + 1);
    size_t third = r.out.find("Objects processed", second + 1);
    ASSERT_NE(third, std::string::npos) << r.out;
    double inPixels = std::stod(fieldText(r.out, "Curve length in au"));
    EXPECT_GT(inPixels, 0);
    // With a pixel length of 0.5 the length halves; the tolerance allows for %g's six significant
    // digits.
    EXPECT_NEAR(std::stod(fieldText(r.out.substr(second), "Curve length in au")) * 2, inPixels,
                inPixels * 1e-5);  // "%g"
    // A pixel length of 0 gives lengths in pixels again.
    EXPECT_EQ(fieldText(r.out.substr(third), "Curve length in au"), fieldText(r.out, "Curve length in au"));
}

TEST(AtlMeasure, Failures)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errStart;
    } cases[] = {
        {{"--measure"}, 1, "atl: --measure: no image is open\n"},
        {{"--pixel-length", "0,5", "--measure"}, 2, "atl: --pixel-length needs a number, not '0,5'\n"},
        {{"--pixel-length", "", "--measure"}, 2, "atl: --pixel-length needs a number, not ''\n"},
        {{"--pixel-length"}, 2, "atl: --pixel-length needs an argument\n"},
    };
    // Status 1 means a run that cannot be done, 2 an argument that cannot be parsed; only the
    // start of standard error is compared.
    for (const Case& c : cases) {
        AtlRun r = atl(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace tarkel::test
