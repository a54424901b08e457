// Video clips made by ffmpeg for the tests, and the same clips decoded again by ffmpeg as the
// second opinion on their frames.
#pragma once

#include <opencv2/core.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarkel::test {

inline bool runQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A lossless clip (ffv1) of ffmpeg's test pattern at ten frames a second; false when ffmpeg failed.
inline bool makeClip(const std::string& path, cv::Size size, int frames)
{
    return runQuietly("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(size.width) + "x" +
                      std::to_string(size.height) + ":rate=10 -frames:v " + std::to_string(frames) + " -c:v ffv1 " +
                      path);
}

// The clip's frames as ffmpeg decodes them, blue-green-red; `scratch` holds the raw bytes.
inline std::vector<cv::Mat> ffmpegFrames(const std::string& clip, cv::Size size, const std::string& scratch)
{
    std::vector<cv::Mat> frames;
    if (!runQuietly("ffmpeg -v error -y -i " + clip + " -f rawvideo -pix_fmt bgr24 " + scratch))
        return frames;
    std::ifstream in(scratch, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t frameBytes = static_cast<size_t>(size.area()) * 3;
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
        frames.push_back(cv::Mat(size, CV_8UC3, bytes.data() + at).clone());
    return frames;
}

}  // namespace tarkel::test
