// The image actions of atl: --open, --select, --save and --info.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "../common/atl_process.h"
#include "document/image_io.h"

namespace tarkel::test {
namespace {

TEST(AtlImages, OpenSelectSaveAndInfo)
{
    // The process id in the folder name keeps concurrent runs from sharing files; the folder is
    // removed at the end.
    std::string dir = ::testing::TempDir() + "atl_images_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(saveImageFile(dir + "grey.bmp", cv::Mat(3, 5, CV_8UC1, cv::Scalar(40))));
    ASSERT_TRUE(saveImageFile(dir + "colour.tif", cv::Mat(2, 4, CV_8UC3, cv::Scalar(1, 2, 3))));

    // Two images opened, then listed, then the first selected and listed again, then the two-image
    // stack saved as TIF and as JPEG.
    AtlRun r = atl({"--open", dir + "grey.bmp", "--open", dir + "colour.tif", "--info", "--select", "0", "--info",
                    "--save", dir + "stack.tif", "--save", dir + "stack.jpg"});
    // Each --info line holds the index, "*" on the current entry, the path, width, height and
    // channels, then three zeros; after both opens the colour TIF is current, after "--select 0"
    // the grey BMP is.
    EXPECT_EQ(r.out, "0\t\t" + dir +
                         "grey.bmp\t5\t3\t1\t0\t0\t0\n"
                         "1\t*\t" +
                         dir +
                         "colour.tif\t4\t2\t3\t0\t0\t0\n"
                         "0\t*\t" +
                         dir +
                         "grey.bmp\t5\t3\t1\t0\t0\t0\n"
                         "1\t\t" +
                         dir + "colour.tif\t4\t2\t3\t0\t0\t0\n");
    // Only the multi-page TIF takes a stack; the JPEG save is refused with a message and the run
    // ends with status 1 because one action failed.
    EXPECT_EQ(r.err, "Tarkel: Use multi-page TIF to save image stack!\n" + dir + "stack.jpg: Unable to save!\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::filesystem::exists(dir + "stack.tif"));

    // Reopening the stack gives one entry per page, the second named stack_00001.Tif and current;
    // "DEPTH ." prints 1, the single cell left on the stack.
    AtlRun stack = atl({"--open", dir + "stack.tif", "--info", "-e", "DEPTH ."});
    EXPECT_EQ(stack.out, "0\t\t" + dir +
                             "stack.tif\t5\t3\t1\t0\t0\t0\n"
                             "1\t*\t" +
                             dir + "stack_00001.Tif\t4\t2\t3\t0\t0\t0\n1 ");
    EXPECT_EQ(stack.status, 0);

    // A missing file and a non-numeric --select are both reported, the unreadable file on the
    // first line of stderr.
    AtlRun missing = atl({"--open", dir + "none.bmp", "--select", "x"});
    EXPECT_EQ(missing.err.substr(0, missing.err.find('\n')), dir + "none.bmp: Unable to read!");
    EXPECT_NE(missing.err.find("--select"), std::string::npos);
    EXPECT_EQ(missing.status, 1);
    std::filesystem::remove_all(dir);
}

// Collects everything the command writes to stdout through popen in 4096-byte chunks; if popen
// fails the result is empty.
std::string shellOutput(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            text.append(chunk, n);
        pclose(pipe);
    }
    return text;
}

std::size_t countOf(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    // Advancing past each match counts non-overlapping occurrences.
    for (std::size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size())
        ++count;
    return count;
}

// The sample images a lab scientist finds in scikit-image's data folder open page by page, as
// ImageMagick's identify counts them; 16-bit pages are mapped and said so, a JPEG cut short
// opens with a warning.
TEST(AtlImages, OpensEveryTiffPngAndJpegSampleOfScikitImage)
{
    const std::filesystem::path data = "/usr/lib/python3/dist-packages/skimage/data";
    // Both the sample folder and ImageMagick's identify must exist, otherwise the test is skipped
    // rather than failed.
    if (!std::filesystem::is_directory(data) || std::system("command -v identify >/dev/null") != 0)
        GTEST_SKIP() << "python3-skimage or ImageMagick is not installed";
    std::vector<std::filesystem::path> samples;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".tif" || extension == ".png" || extension == ".jpg")
            samples.push_back(entry.path());
    }
    // Sorted so the samples run, and fail, in the same order on every machine.
    std::sort(samples.begin(), samples.end());
    ASSERT_GE(samples.size(), 3u);
    for (const std::filesystem::path& sample : samples) {
        SCOPED_TRACE(sample.filename().string());
        const std::string quoted = "'" + sample.string() + "'";
        // %z prints each page's bit depth on its own line, so the newline count is the page count
        // and "16\n" counts the deep pages.
        const std::string identified = shellOutput("identify -format '%z\\n' " + quoted + " 2>/dev/null");
        // "2>&1 >/dev/null" sends only stderr into the pipe, where identify reports a JPEG that
        // ends early.
        const bool cutShort =
            shellOutput("identify " + quoted + " 2>&1 >/dev/null").find("Premature end") != std::string::npos;
        const std::size_t pages = countOf(identified, "\n");
        // identify gives a JPEG it could not decode 16 bits; ours is 8-bit, the rest grey.
        const std::size_t deepPages = cutShort ? 0 : countOf(identified, "16\n");

        AtlRun r = atl({"--open", sample.string(), "--info"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string name = sample.filename().string();
        // One "16-bit page" note is expected for each deep page identify found.
        EXPECT_EQ(countOf(r.out, name + ": 16-bit page "), deepPages) << r.out;
        // One --info line per page, the page's name in its third field.
        EXPECT_EQ(countOf(r.out, "\t" + sample.parent_path().string() + "/"), pages) << r.out;
        EXPECT_EQ(r.err.find("Premature end") != std::string::npos, cutShort) << r.err;
    }
}

}  // namespace
}  // namespace tarkel::test
