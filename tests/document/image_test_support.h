// Helpers shared by the image file tests: scratch folders, raw file access, and ImageMagick's
// convert as an independent reader and writer of the same formats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace tarkel::test {

// A fresh folder removed again when the test ends.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarkel-doc-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::size_t entryCount() const
    {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(path_), std::filesystem::directory_iterator()));
    }

private:
    std::string path_;
};

inline std::vector<std::uint8_t> fileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeContents(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline cv::Mat randomRaster(int rows, int cols, int type, unsigned seed)
{
    cv::Mat m(rows, cols, type);
    std::mt19937 random(seed);
    for (int r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < m.elemSize() * static_cast<std::size_t>(cols); ++i)
            m.ptr(r)[i] = static_cast<std::uint8_t>(random());
    return m;
}

inline cv::Mat grey(int rows, int cols, std::initializer_list<std::uint8_t> pixels)
{
    cv::Mat m(rows, cols, CV_8UC1);
    std::copy(pixels.begin(), pixels.end(), m.begin<std::uint8_t>());
    return m;
}

inline cv::Mat colour(int rows, int cols, std::initializer_list<cv::Vec3b> pixels)
{
    cv::Mat m(rows, cols, CV_8UC3);
    std::copy(pixels.begin(), pixels.end(), m.begin<cv::Vec3b>());
    return m;
}

inline bool sameRaster(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

inline bool convertAvailable() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// Runs "convert ARGS"; true when it succeeded.
inline bool runConvert(const std::string& args)
{
    return std::system(("convert " + args + " 2>/dev/null").c_str()) == 0;
}

// Tests that need convert; skipped where it is not installed.
class WithConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!convertAvailable())
            GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    ScratchFolder folder;
};

// Binary PGM (grey) or PPM (colour): convert's plainest formats, so that what it decoded can be
// compared with what we decoded without a third codec in between.
inline void writePnm(const std::string& path, const cv::Mat& raster)
{
    std::ofstream out(path, std::ios::binary);
    const int channels = raster.channels();
    out << (channels == 1 ? "P5" : "P6") << "\n" << raster.cols << " " << raster.rows << "\n255\n";
    for (int r = 0; r < raster.rows; ++r)
        for (int x = 0; x < raster.cols; ++x)
            for (int c = channels - 1; c >= 0; --c)  // blue-green-red becomes red-green-blue
                out.put(static_cast<char>(raster.ptr(r)[x * channels + c]));
}

// 16-bit binary PGM (grey) or PPM (colour), most significant byte first as the format wants.
inline void writePnm16(const std::string& path, const cv::Mat& samples)
{
    std::ofstream out(path, std::ios::binary);
    const int channels = samples.channels();
    out << (channels == 1 ? "P5" : "P6") << "\n" << samples.cols << " " << samples.rows << "\n65535\n";
    for (int r = 0; r < samples.rows; ++r)
        for (int i = 0; i < samples.cols * channels; ++i) {
            const std::uint16_t v = samples.ptr<std::uint16_t>(r)[i];
            out.put(static_cast<char>(v >> 8));
            out.put(static_cast<char>(v & 0xFF));
        }
}

inline cv::Mat readPnm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    if ((magic != "P5" && magic != "P6") || maxValue != 255 || width <= 0 || height <= 0)
        return {};
    const int channels = magic == "P5" ? 1 : 3;
    cv::Mat raster(height, width, channels == 1 ? CV_8UC1 : CV_8UC3);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x)
            for (int c = channels - 1; c >= 0; --c)
                raster.ptr(r)[x * channels + c] = static_cast<std::uint8_t>(in.get());
    return in ? raster : cv::Mat();
}

// What convert decodes from `path`, as a colour raster (grey files come back with three equal
// channels).
inline cv::Mat decodedByConvert(const std::string& path, const std::string& ppmPath)
{
    if (!runConvert("'" + path + "' -type TrueColor -depth 8 PPM:'" + ppmPath + "'"))
        return {};
    return readPnm(ppmPath);
}

inline double maxDifference(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

}  // namespace tarkel::test
