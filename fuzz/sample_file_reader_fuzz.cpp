// The ".vec" sample file reader on any bytes, for two window sizes: it must read whole samples
// of the window's size only, never more than the file holds, and never crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "detection/sample_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tarkel-vec-fuzz-" + std::to_string(getpid()) + ".vec")).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const cv::Size window : {cv::Size(4, 3), cv::Size(20, 20)}) {
        bool mismatch = false;
        const std::vector<cv::Mat> samples = tarkel::readSampleFile(path, window, mismatch);
        const std::size_t record = 1 + 2 * static_cast<std::size_t>(window.area());
        if ((mismatch && !samples.empty()) || (size < 12 && !samples.empty()) ||
            (size >= 12 && samples.size() > (size - 12) / record))
            std::abort();
        for (const cv::Mat& s : samples)
            if (s.size() != window || s.type() != CV_8UC1)
                std::abort();
    }
    return 0;
}
