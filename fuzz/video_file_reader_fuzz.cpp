// Any bytes as a video file opened by the video-file module: it must refuse them with a reason
// or deliver frames in the tap's layout that a grab can convert, and end or stop cleanly.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "capture/file_source.h"
#include "capture/frame_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tarkel-video-fuzz-" + std::to_string(getpid()))).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const int depth = (size % 3 == 0) ? 16 : (size % 3 == 1) ? 24 : 32;
    std::string error;
    std::unique_ptr<tarkel::CaptureService> source = tarkel::openVideoFile(path, depth, error, false);
    if (!source) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const cv::Size frameSize = source->frameSize();
    std::mutex mutex;
    std::condition_variable changed;
    int frames = 0;
    bool ended = false;
    tarkel::FrameSink sink;
    sink.frame = [&](const tarkel::CapturedFrame& f) {
        // Converted as a grab converts it, which reads every byte of every row.
        if (f.width <= 0 || f.height <= 0 || f.depth != depth)
            std::abort();
        cv::Mat grey;
        tarkel::frameToGrey(f, grey);
        std::lock_guard lock(mutex);
        ++frames;
        changed.notify_all();
    };
    sink.ended = [&](const std::string& reason) {
        if (reason.empty())
            std::abort();
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    };
    source->armGrab(3, [] {});
    source->run(sink);
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return ended || frames >= 3; });
    }
    source->stop();
    if (frameSize.width <= 0 || frameSize.height <= 0)
        std::abort();
    return 0;
}
