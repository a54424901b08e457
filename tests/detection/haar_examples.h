// The two-stage cascade the file formats are documented with (window 20 x 20), and a
// throw-away folder to write training folders into.
#pragma once

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "detection/haar_cascade.h"
#include "detection/stage_files.h"

namespace tarkel::test {

// Stage 0: an upright and a tilted stump; the values line of each tree ends in a space.
inline const char* const kExampleStage0 =
    "2\n1\n2\n2 4 16 8 0 -1\n10 4 8 8 0 2\nhaar_x2\n1.250000e-03 0 -1\n-8.000000e-01 6.000000e-01 \n"
    "1\n2\n10 2 8 3 0 -1\n10 2 4 3 0 2\ntilted_haar_x2\n-7.300000e-03 0 -1\n5.000000e-01 -4.000000e-01 \n"
    "-1.000000e-01\n\n-1\n-1\n";

// Stage 1: one tree of two splits; node 1 has a three-rectangle feature.
inline const char* const kExampleStage1 =
    "1\n2\n2\n4 2 12 15 0 -1\n4 7 12 5 0 3\nhaar_y3\n2.240000e-01 1 0\n"
    "3\n4 4 12 12 0 -1\n4 4 6 6 0 2\n10 10 6 6 0 2\nhaar_x2_y2\n4.700000e-03 -1 -2\n"
    "9.000000e-01 -7.000000e-01 3.000000e-01 \n0.000000e+00\n\n0\n-1\n";

// The text with its first `from` replaced by `to` (which must be there).
inline std::string withText(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

inline CascadeStage parsedStage(const char* text)
{
    CascadeStage stage;
    EXPECT_EQ(parseStageText(text, stage, false), "");
    return stage;
}

inline HaarCascade exampleCascade() { return {{20, 20}, {parsedStage(kExampleStage0), parsedStage(kExampleStage1)}}; }

// A folder under the system's temporary folder, removed with its contents at the end.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder()
    {
        path = std::filesystem::temp_directory_path() /
               ("tarkel-haar-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    static int& counter()
    {
        static int n = 0;
        return n;
    }
};

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A grey texture with contrast at every scale: smoothed noise plus a little fine noise.
inline cv::Mat texture(cv::Size size, unsigned seed)
{
    cv::Mat m(size, CV_8UC1);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            m.at<uchar>(y, x) = static_cast<uchar>(128 + 60 * std::sin(x * 0.21 + (seed % 7)) * std::cos(y * 0.17) +
                                                   static_cast<int>(random() % 50) - 25);
    return m;
}

}  // namespace tarkel::test
