// atl's --results, --summary, the object filters and --measure-on, as a lab runs them on files;
// the CSV read back by Python's csv module and the README's recipe for a folder run with GNU
// parallel.
#include <gtest/gtest.h>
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
const std::vector<std::string> kMaskAndTrace = {"-c", "125 _mask", "-c", "50 0 _trace"};

// On every page of a stack: the script's lines replayed on every open image.
std::vector<std::string> maskAndTraceEveryPage()
{
    return {"--script", tempFile("mask_and_trace.atl", "125 _mask\n50 0 _trace\n")};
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
    AtlRun r = atl(std::vector<std::string>{"--open", stack} + maskAndTraceEveryPage() +
                   std::vector<std::string>{"--keep-area", "30-100000", "--results", f.dir + "r.txt", "--summary",
                                            f.dir + "s.txt", "--measure"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto results = tabRows(readAll(f.dir + "r.txt"));
    auto summary = tabRows(readAll(f.dir + "s.txt"));
    // The discs and the edge disc of each page; the single pixels are gone.
    ASSERT_EQ(results.size(), 2u + 4 + 6);
    ASSERT_EQ(summary.size(), 2u + 2);
    const auto& names = results[0];
    int edges = 0;
    for (size_t i = 2; i < results.size(); ++i) {
        EXPECT_EQ(results[i][columnOf(names, "image")], i < 6 ? "0" : "1");
        EXPECT_GE(std::stod(results[i][columnOf(names, "area_px")]), 30);
        edges += results[i][columnOf(names, "touches_edge")] == "1";
    }
    EXPECT_EQ(edges, 2);
    EXPECT_EQ(summary[2][columnOf(summary[0], "count")], "4");
    EXPECT_EQ(summary[3][columnOf(summary[0], "count")], "6");

    // Averaged as "Calc" averages them, the summary's rows give --measure's fields.
    const auto& s = summary[0];
    double area = 0, fg = 0, bg = 0, length = 0;
    for (size_t i = 2; i < summary.size(); ++i) {
        area += std::stod(summary[i][columnOf(s, "area_ratio")]) / 2;
        fg += std::stod(summary[i][columnOf(s, "fg_mean")]) / 2;
        bg += std::stod(summary[i][columnOf(s, "bg_mean")]) / 2;
        length += std::stod(summary[i][columnOf(s, "mean_length")]) / 2;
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
        {{"--keep-area", "30-100000"}, 5},
        {{"--exclude-edges"}, 5},
        {{"--keep-area", "30-100000", "--exclude-edges"}, 4},
        {{"--keep-circularity", "0.8-1"}, 4},  // the single pixel's outline is no disc, nor the cut one
        {{"--keep-area", "100000-inf"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.filters));
        AtlRun r = atl(std::vector<std::string>{"--open", stack} + kMaskAndTrace + c.filters +
                       std::vector<std::string>{"--results", "-"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The echoed command lines come first, then the table.
        auto rows = tabRows(r.out.substr(r.out.find("image\t")));
        EXPECT_EQ(rows.size(), 2 + c.rows);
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
        AtlRun r = atl(std::vector<std::string>{"--open", inverted} + kMaskAndTrace + extra +
                       std::vector<std::string>{"--keep-area", "30-inf", "--results", "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        auto rows = tabRows(r.out.substr(r.out.find("image\t")));
        EXPECT_EQ(rows.size(), 2u + 4);
        return std::stod(rows[2][columnOf(rows[0], "mean")]);
    };
    double onInverted = meanOf({}), onOriginal = meanOf({"--measure-on", original});
    EXPECT_LT(onInverted, 125);
    EXPECT_NEAR(onOriginal, 255 - onInverted, 1e-4);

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
        {{"--open", stack, "--results", f.dir + "no/such/folder/r.csv"},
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

// Debian's Python reads the CSV, whose path holds a comma and quotes, as a spreadsheet would.
TEST(AtlResults, PythonReadsTheCsv)
{
    Folder f;
    std::string stack = discStack(f, "a, \"b\".tif", {2, 3});
    AtlRun r =
        atl(std::vector<std::string>{"--open", stack} + maskAndTraceEveryPage() +
            std::vector<std::string>{"--keep-area", "30-inf", "--pixel-length", "0.5", "--results", f.dir + "r.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string script = tempFile("read_results.py",
                                  "import csv, sys\n"
                                  "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
                                  "names, units, data = rows[0], rows[1], rows[2:]\n"
                                  "col = {n: i for i, n in enumerate(names)}\n"
                                  "assert all(len(row) == len(names) for row in rows)\n"
                                  "for row in data:\n"
                                  "    for n in names:\n"
                                  "        if n != 'path': float(row[col[n]])\n"
                                  "    assert abs(float(row[col['area']]) - float(row[col['area_px']]) * 0.25) < 1e-6\n"
                                  "print(len(data), units[col['area']], sorted(set(r[col['path']] for r in data)))\n");
    std::string out = runCommand("/usr/bin/python3 '" + script + "' '" + f.dir + "r.csv'");
    std::string page1 = f.dir + "a, \"b\"_00001.Tif";
    EXPECT_EQ(out, "7 au^2 (1 px = 0.5 au) ['" + f.dir + "a, \"b\".tif', '" + page1 + "']\n");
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
    // Each plate's discs and its edge disc; the names and units once.
    ASSERT_EQ(rows.size(), 2u + (1 + 1) + (2 + 1) + (3 + 1) + (4 + 1)) << out;
    EXPECT_EQ(rows[0][0].substr(0, 6), "image,");
    for (int n : discs)
        EXPECT_NE(readAll(f.dir + "all.csv").find("images/plate" + std::to_string(n) + ".tif,"), std::string::npos);
}

}  // namespace
}  // namespace tarkel::test
