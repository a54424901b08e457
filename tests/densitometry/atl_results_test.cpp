// atl's --results, --summary, the object filters and --measure-on, as a lab runs them on files;
// the CSV read back by Python's csv module and the README's recipe for a folder run with GNU
// parallel.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../common/atl_process.h"
#include "measure_output.h"
#include "document/image_io.h"
#include "document/tiff_codec.h"

namespace tarkel::test {
namespace {

struct Folder {
    std::string dir = ::testing::TempDir() + "atl_results_" + std::to_string(::getpid()) + "/";
    Folder() { std::filesystem::create_directories(dir); }
    ~Folder() { std::filesystem::remove_all(dir); }
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::vector<std::string>> tabRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            rows.back().push_back(cell);
    }
    return rows;
}

size_t columnOf(const std::vector<std::string>& names, const std::string& name)
{
    auto at = std::find(names.begin(), names.end(), name);
    EXPECT_NE(at, names.end()) << name;
    return static_cast<size_t>(at - names.begin());
}

// A page of dark discs (grey 40 on 200): `discs` of radius 8 in a row, a single dark pixel that
// outlines to fewer than 30 pixels, and a disc cut by the left edge.
cv::Mat discPage(int discs)
{
    cv::Mat page(160, 240, CV_8UC1, cv::Scalar(200));
    for (int i = 0; i < discs; ++i)
        cv::circle(page, {30 + 40 * i, 50}, 8, cv::Scalar(40), cv::FILLED);
    page.at<uint8_t>(120, 120) = 40;
    cv::circle(page, {0, 120}, 10, cv::Scalar(40), cv::FILLED);
    return page;
}

std::string discStack(const Folder& f, const std::string& name, const std::vector<int>& discs)
{
    std::vector<cv::Mat> pages;
    for (int n : discs)
        pages.push_back(discPage(n));
    std::string path = f.dir + name;
    EXPECT_TRUE(writeTiffFile(path, pages));
    return path;
}

// On the current image, as the tabs run them.
const std::vector<std::string> kMaskAndOutline = {"-c", "125 _mask", "-c", "1 _outline"};

// On every page of a stack: the script's lines replayed on every open image.
std::vector<std::string> maskAndOutlineEveryPage()
{
    return {"--script", tempFile("mask_and_outline.atl", "125 _mask\n1 _outline\n")};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

TEST(AtlResults, TablesOfAFilteredStackAgreeWithMeasure)
{
    Folder f;
    std::string stack = discStack(f, "stack.tif", {3, 5});
    AtlRun r = atl(std::vector<std::string>{"--open", stack} + maskAndOutlineEveryPage() +
                   std::vector<std::string>{"--keep-area", "30-100000", "--results", f.dir + "r.txt", "--summary",
                                            f.dir + "s.txt", "--measure"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto results = tabRows(readAll(f.dir + "r.txt"));
    auto summary = tabRows(readAll(f.dir + "s.txt"));
    // The discs and the edge disc of each page; the single pixels are gone.
    ASSERT_EQ(results.size(), 1u + 4 + 6);
    ASSERT_EQ(summary.size(), 1u + 2);
    const auto& names = results[0];
    int edges = 0;
    for (size_t i = 1; i < results.size(); ++i) {
        EXPECT_EQ(results[i][columnOf(names, "image")], i < 5 ? "0" : "1");
        EXPECT_GE(std::stod(results[i][columnOf(names, "area_px")]), 30);
        edges += results[i][columnOf(names, "touches_edge")] == "1";
    }
    EXPECT_EQ(edges, 2);
    EXPECT_EQ(summary[1][columnOf(summary[0], "count")], "4");
    EXPECT_EQ(summary[2][columnOf(summary[0], "count")], "6");

    // Averaged as "Calc" averages them, the summary's rows give --measure's fields.
    const auto& s = summary[0];
    double area = 0, fg = 0, bg = 0, length = 0;
    for (size_t i = 1; i < summary.size(); ++i) {
        area += std::stod(summary[i][columnOf(s, "area_ratio")]) / 2;
        fg += std::stod(summary[i][columnOf(s, "fg_mean")]) / 2;
        bg += std::stod(summary[i][columnOf(s, "bg_mean")]) / 2;
        length += std::stod(summary[i][columnOf(s, "mean_length_au")]) / 2;
    }
    EXPECT_EQ(fieldText(r.out, "Objects processed"), "10");
    EXPECT_EQ(fieldText(r.out, "Objects area ratio"), format("%5.3f", area));
    EXPECT_EQ(fieldText(r.out, "Foreground mean gray level"), format("%5.1f", fg));
    EXPECT_EQ(fieldText(r.out, "Background mean gray level"), format("%5.1f", bg));
    EXPECT_EQ(fieldText(r.out, "Optical density(log10(Fg/Bg)"), format("%5.3f", std::log10(fg / bg)));
    EXPECT_EQ(fieldText(r.out, "Curve length in au"), format("%g", length));
}

TEST(AtlResults, FiltersAndEdgesOnTheCommandLine)
{
    Folder f;
    std::string stack = discStack(f, "stack.tif", {4});
    struct Case {
        std::vector<std::string> filters;
        size_t rows;
    } cases[] = {
        {{}, 6},
        {{"--keep-area", "30-100000"}, 5},  // the single pixel is 1 pixel
        {{"--exclude-edges"}, 5},           // the disc cut by the left edge has pixels in column 0
        {{"--keep-area", "30-100000", "--exclude-edges"}, 4},
        {{"--keep-circularity", "0.8-1"}, 5},  // the cut disc is no disc; the single pixel is as round as can be
        {{"--keep-area", "100000-inf"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.filters));
        // With -q the echoed command lines go to standard error: standard output is the table.
        AtlRun r = atl(std::vector<std::string>{"-q", "--open", stack} + kMaskAndOutline + c.filters +
                       std::vector<std::string>{"--results", "-"});
        if (c.rows == 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("atl: --results: no open image has a contour"), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.rfind("125 _mask", 0), 0u) << r.err;
        auto rows = tabRows(r.out);
        EXPECT_EQ(rows.size(), 1 + c.rows);
        EXPECT_EQ(rows[0][0], "image");
    }
}

// Bright objects: traced on an inverted copy, measured on the original.
TEST(AtlResults, MeasureOnAnotherStack)
{
    Folder f;
    cv::Mat bright = 255 - discPage(3);
    std::string original = f.dir + "original.tif", inverted = discStack(f, "inverted.tif", {3});
    ASSERT_TRUE(writeTiffFile(original, {bright}));
    auto meanOf = [&](const std::vector<std::string>& extra) {
        AtlRun r = atl(std::vector<std::string>{"-q", "--open", inverted} + kMaskAndOutline + extra +
                       std::vector<std::string>{"--keep-area", "30-inf", "--results", "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        auto rows = tabRows(r.out);
        EXPECT_EQ(rows.size(), 1u + 4);
        return std::stod(rows[1][columnOf(rows[0], "mean")]);
    };
    EXPECT_EQ(meanOf({}), 40);
    EXPECT_EQ(meanOf({"--measure-on", original}), 215);

    std::string twoPages = discStack(f, "two.tif", {1, 2});
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--open", inverted, "--measure-on", twoPages, "--summary", "-"},
         "atl: --summary: the pages of " + twoPages + " do not match the open images in number and size\n"},
        {{"--open", inverted, "--measure-on", f.dir + "none.tif", "--measure"},
         "atl: --measure-on: unable to read " + f.dir + "none.tif\n"},
    };
    for (const Case& c : cases) {
        AtlRun r = atl(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(AtlResults, Failures)
{
    Folder f;
    std::string stack = discStack(f, "stack.tif", {1});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errStart;
    } cases[] = {
        {{"--results", "-"}, 1, "atl: --results: no image is open\n"},
        {{"--open", stack, "-c", "125 _mask", "--results", "-"},
         1,
         "atl: --results: no open image has a contour (trace or outline the objects first)\n"},
        {{"--open", stack, "-c", "125 _mask", "-c", "1 _outline", "--results", f.dir + "no/such/folder/r.csv"},
         1,
         "atl: --results: unable to write " + f.dir + "no/such/folder/r.csv\n"},
        {{"--keep-area", "100-30"}, 2, "atl: --keep-area needs MIN-MAX, not '100-30'\n"},
        {{"--keep-circularity", "0.5"}, 2, "atl: --keep-circularity needs MIN-MAX, not '0.5'\n"},
        {{"--summary"}, 2, "atl: --summary needs an argument\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        AtlRun r = atl(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart);
    }
}

std::string runCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// pandas reads every column of the results as numbers, and the summary's paths, one of which
// holds a comma and quotes, as they are.
TEST(AtlResults, PandasReadsTheCsv)
{
    Folder f;
    std::string stack = discStack(f, "a, \"b\".tif", {2, 3});
    AtlRun r = atl(std::vector<std::string>{"--open", stack} + maskAndOutlineEveryPage() +
                   std::vector<std::string>{"--keep-area", "30-inf", "--pixel-length", "0.5", "--results",
                                            f.dir + "r.csv", "--summary", f.dir + "s.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string script = tempFile("read_results.py",
                                  "import sys\n"
                                  "import pandas as pd\n"
                                  "t = pd.read_csv(sys.argv[1])\n"
                                  "s = pd.read_csv(sys.argv[2])\n"
                                  "bad = [c for c in t.columns if not pd.api.types.is_numeric_dtype(t[c])]\n"
                                  "assert not bad, bad\n"
                                  "assert ((t['area_au2'] - t['area_px'] * 0.25).abs() < 1e-9).all()\n"
                                  "print(len(t), t['touches_edge'].sum(), int(t['area_px'].min()), list(s['path']))\n");
    std::string out = runCommand("/usr/bin/python3 '" + script + "' '" + f.dir + "r.csv' '" + f.dir + "s.csv'");
    std::string page1 = f.dir + "a, \"b\"_00001.Tif";
    // Two and three discs of radius 8, and each page's disc cut by the left edge, the smallest.
    const int cutDisc = cv::countNonZero(discPage(0)(cv::Rect(0, 100, 20, 40)) == 40);
    EXPECT_EQ(out, "7 2 " + std::to_string(cutDisc) + " ['" + f.dir + "a, \"b\".tif', '" + page1 + "']\n");
}

// A 16-bit stack opens mapped to 8 bits with one range, said once; --measure-on the same file
// measures in its own values. OpenCV writes the file.
TEST(AtlResults, SixteenBitGreyLevelsThroughMeasureOn)
{
    Folder f;
    std::vector<cv::Mat> pages;
    for (uint16_t level : {2000, 4000}) {
        cv::Mat page(120, 160, CV_16UC1, cv::Scalar(30000));
        page(cv::Rect(0, 0, 160, 60)) = 20000;  // a ground of two levels
        cv::circle(page, {40, 40}, 12, cv::Scalar(level), cv::FILLED);
        cv::circle(page, {110, 80}, 5, cv::Scalar(level), cv::FILLED);
        pages.push_back(page);
    }
    const std::string deep = f.dir + "deep.tif";
    ASSERT_TRUE(cv::imwritemulti(deep, pages));
    AtlRun r = atl(std::vector<std::string>{"-q", "--open", deep} + maskAndOutlineEveryPage() +
                   std::vector<std::string>{"--measure-on", deep, "--results", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("deep.tif: 16-bit pages 0 to 1 mapped 2000..30000 to 0..255\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("page 1 mapped"), std::string::npos) << r.err;
    auto rows = tabRows(r.out);
    ASSERT_EQ(rows.size(), 1u + 4);
    const auto& names = rows[0];
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::string level = rows[i][columnOf(names, "image")] == "0" ? "2000" : "4000";
        for (const char* column : {"mean", "median", "min", "max"})
            EXPECT_EQ(rows[i][columnOf(names, column)], level) << column;
        EXPECT_EQ(rows[i][columnOf(names, "sd")], "0");
        EXPECT_EQ(std::stod(rows[i][columnOf(names, "integrated_density")]),
                  std::stod(level) * std::stod(rows[i][columnOf(names, "area_px")]));
    }
    // Without --measure-on the grey levels are the mapped ones: 2000 is 0, 4000 is 18.
    AtlRun mapped = atl(std::vector<std::string>{"-q", "--open", deep} + maskAndOutlineEveryPage() +
                        std::vector<std::string>{"--results", "-"});
    auto eight = tabRows(mapped.out);
    ASSERT_EQ(eight.size(), 1u + 4);
    EXPECT_EQ(eight[1][columnOf(eight[0], "mean")], "0");
    EXPECT_EQ(eight[4][columnOf(eight[0], "mean")], "18");
}

// Saving the 8-bit rasters over the 16-bit file they came from is refused; another name is not.
TEST(AtlResults, SavingOverADeepFileIsRefused)
{
    Folder f;
    const std::string deep = f.dir + "deep.tif";
    ASSERT_TRUE(cv::imwrite(deep, cv::Mat(20, 30, CV_16UC1, cv::Scalar(1000)) + cv::Mat::eye(20, 30, CV_16UC1)));
    const auto before = std::filesystem::last_write_time(deep);
    const std::string before_bytes = readAll(deep);
    AtlRun r = atl({"--open", deep, "--save", deep, "--save", f.dir + "eight.tif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds pixels deeper than 8 bits"), std::string::npos) << r.err;
    EXPECT_EQ(readAll(deep), before_bytes);
    EXPECT_EQ(std::filesystem::last_write_time(deep), before);
    EXPECT_TRUE(std::filesystem::exists(f.dir + "eight.tif"));
    // The same file under another spelling of its path.
    AtlRun again = atl({"--open", deep, "--save", f.dir + "./deep.tif"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(readAll(deep), before_bytes);
}

// The README's recipe for a folder of images, run as written on a handful of files.
TEST(AtlResults, ReadmeParallelRecipe)
{
    if (std::system("parallel --version >/dev/null 2>&1") != 0)
        GTEST_FAIL() << "GNU parallel is not installed (scripts/install-deps.sh)";
    std::string readme =
        readAll((std::filesystem::path(TARKEL_TEST_DATA).parent_path().parent_path() / "README.md").string());
    size_t heading = readme.find("### Thousands of images");
    ASSERT_NE(heading, std::string::npos);
    size_t start = readme.find("```sh\n", heading);
    ASSERT_NE(start, std::string::npos);
    start += 6;
    std::string recipe = readme.substr(start, readme.find("```", start) - start);
    ASSERT_NE(recipe.find("parallel"), std::string::npos);

    Folder f;
    std::filesystem::create_directories(f.dir + "images");
    const int discs[] = {1, 2, 3, 4};
    for (int n : discs) {
        std::string name = f.dir + "images/plate" + std::to_string(n) + ".tif";
        ASSERT_TRUE(writeTiffFile(name, {discPage(n)}));
    }
    std::ofstream(f.dir + "recipe.sh") << recipe;
    std::string atlFolder = std::filesystem::path(TARKEL_ATL_PATH).parent_path().string();
    std::string out = runCommand("cd '" + f.dir + "' && PATH='" + atlFolder + "':\"$PATH\" bash -e recipe.sh");
    auto rows = tabRows(readAll(f.dir + "all.csv"));
    // Each plate's discs and its edge disc; the names once, the file's name first in each row.
    ASSERT_EQ(rows.size(), 1u + (1 + 1) + (2 + 1) + (3 + 1) + (4 + 1)) << out;
    EXPECT_EQ(rows[0][0].substr(0, 11), "file,image,");
    for (int n : discs)
        EXPECT_NE(readAll(f.dir + "all.csv").find("\nplate" + std::to_string(n) + ",0,"), std::string::npos);
}

}  // namespace
}  // namespace tarkel::test
