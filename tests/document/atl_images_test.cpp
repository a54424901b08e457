// The image actions of atl: --open, --select, --save and --info.
#include <gtest/gtest.h>

#include <filesystem>

#include "../common/atl_process.h"
#include "document/image_io.h"

namespace tarkel::test {
namespace {

TEST(AtlImages, OpenSelectSaveAndInfo)
{
    std::string dir = ::testing::TempDir() + "atl_images_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(saveImageFile(dir + "grey.bmp", cv::Mat(3, 5, CV_8UC1, cv::Scalar(40))));
    ASSERT_TRUE(saveImageFile(dir + "colour.tif", cv::Mat(2, 4, CV_8UC3, cv::Scalar(1, 2, 3))));

    AtlRun r = atl({"--open", dir + "grey.bmp", "--open", dir + "colour.tif", "--info", "--select", "0", "--info",
                    "--save", dir + "stack.tif", "--save", dir + "stack.jpg"});
    EXPECT_EQ(r.out, "0\t\t" + dir + "grey.bmp\t5\t3\t1\t0\t0\t0\n"
                     "1\t*\t" + dir + "colour.tif\t4\t2\t3\t0\t0\t0\n"
                     "0\t*\t" + dir + "grey.bmp\t5\t3\t1\t0\t0\t0\n"
                     "1\t\t" + dir + "colour.tif\t4\t2\t3\t0\t0\t0\n");
    EXPECT_EQ(r.err, "Tarkel: Use multi-page TIF to save image stack!\n" + dir + "stack.jpg: Unable to save!\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::filesystem::exists(dir + "stack.tif"));

    AtlRun stack = atl({"--open", dir + "stack.tif", "--info", "-e", "DEPTH ."});
    EXPECT_EQ(stack.out, "0\t\t" + dir + "stack.tif\t5\t3\t1\t0\t0\t0\n"
                         "1\t*\t" + dir + "stack_00001.Tif\t4\t2\t3\t0\t0\t0\n1 ");
    EXPECT_EQ(stack.status, 0);

    AtlRun missing = atl({"--open", dir + "none.bmp", "--select", "x"});
    EXPECT_EQ(missing.err.substr(0, missing.err.find('\n')), dir + "none.bmp: Unable to read!");
    EXPECT_NE(missing.err.find("--select"), std::string::npos);
    EXPECT_EQ(missing.status, 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarkel::test
