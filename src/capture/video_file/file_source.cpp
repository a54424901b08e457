// Built as a module of its own, loaded on first use: OpenCV's video input brings some two
// hundred libraries along, whose loading would otherwise slow every start of atl and the window.
#include "capture/file_source.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio/registry.hpp>
#include <opencv2/videoio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/frame_conversion.h"

namespace tarkel {

namespace {
constexpr double kDefaultRate = 25;
}  // namespace

class FileSource final : public CaptureService {
public:
    FileSource(std::string path, int depth, bool paced) : path_(std::move(path)), depth_(depth), paced_(paced) {}
    ~FileSource() override { stop(); }

    // Reads the first frame, which also gives the frame size.
    bool open(std::string& error)
    {
        if (!capture_.open(path_, cv::CAP_FFMPEG)) {
            error = "Unable to read " + path_ + " as a video.";
            return false;
        }
        const double width = capture_.get(cv::CAP_PROP_FRAME_WIDTH), height = capture_.get(cv::CAP_PROP_FRAME_HEIGHT);
        if (std::string problem = frameSizeProblem(static_cast<int>(width), static_cast<int>(height));
            !problem.empty()) {
            error = problem;
            return false;
        }
        if (!readFrame()) {
            error = "The video " + path_ + " holds no frame.";
            return false;
        }
        double rate = capture_.get(cv::CAP_PROP_FPS);
        interval_ =
            std::chrono::microseconds(static_cast<long>(1e6 / (rate >= 1 && rate <= 240 ? rate : kDefaultRate)));
        return true;
    }

    cv::Size frameSize() const override { return size_; }

    bool run(FrameSink sink) override
    {
        stop();
        sink_ = std::move(sink);
        quit_.store(false);
        thread_ = std::thread([this] { stream(); });
        return true;
    }

    void stop() override
    {
        quit_.store(true);
        // Taken once the streaming thread waits or has ended: then the wake-up cannot be missed.
        {
            std::lock_guard lock(mutex_);
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void armGrab(int frames, const std::function<void()>& arm) override
    {
        arming_.store(true);  // the streaming thread holds the lock from frame to frame unless asked
        std::lock_guard lock(mutex_);
        arming_.store(false);
        capture_.open(path_, cv::CAP_FFMPEG);
        haveFrame_ = readFrame();
        wanted_ = frames;
        delivered_ = 0;
        arm();
        wake_.notify_all();
    }

private:
    // The next frame as blue-green-red, packed into the tap's layout.
    bool readFrame()
    {
        if (!capture_.read(decoded_) || decoded_.empty())
            return false;
        if (decoded_.type() == CV_8UC1)
            cv::cvtColor(decoded_, decoded_, cv::COLOR_GRAY2BGR);
        else if (decoded_.type() == CV_8UC4)
            cv::cvtColor(decoded_, decoded_, cv::COLOR_BGRA2BGR);
        else if (decoded_.type() != CV_8UC3)
            return false;
        size_ = decoded_.size();
        packFrame(decoded_.data, decoded_.step, size_.width, size_.height, depth_, packed_);
        return true;
    }

    void stream()
    {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (!haveFrame_) {
                if (wanted_ > 0) {
                    std::string reason = "The video " + path_ + " ended after " + std::to_string(delivered_) + " of " +
                                         std::to_string(wanted_) + " frames.";
                    wanted_ = 0;
                    lock.unlock();
                    sink_.ended(reason);
                    return;
                }
                capture_.open(path_, cv::CAP_FFMPEG);  // a preview repeats the file
                if (!(haveFrame_ = readFrame())) {
                    lock.unlock();
                    sink_.ended("The video " + path_ + " cannot be read any more.");
                    return;
                }
            }
            // Paced from each frame's start, so a callback's own pause does not add to it.
            const auto due = std::chrono::steady_clock::now() + interval_;
            sink_.frame({packed_.data(), size_.width, size_.height, depth_});
            if (wanted_ > 0 && ++delivered_ >= wanted_)
                wanted_ = 0;  // the grab has its frames: the preview goes on
            haveFrame_ = readFrame();
            if (paced_)
                wake_.wait_until(lock, due, [this] { return quit_.load(); });
            wake_.wait(lock, [this] { return quit_.load() || !arming_.load(); });
        }
    }

    const std::string path_;
    const int depth_;
    const bool paced_;
    cv::VideoCapture capture_;
    cv::Mat decoded_;
    cv::Size size_;
    std::vector<std::uint8_t> packed_;
    bool haveFrame_ = true;
    int wanted_ = 0;  // frames of a grab still to come from this run of the file
    int delivered_ = 0;
    std::chrono::microseconds interval_{40000};

    FrameSink sink_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> arming_{false};
    std::thread thread_;
};

}  // namespace tarkel

// The module's two entry points, looked up by name (see file_source.cpp in the folder above).
extern "C" {

__attribute__((visibility("default"))) bool tarkelCanReadVideoFiles()
{
    return cv::videoio_registry::hasBackend(cv::CAP_FFMPEG);
}

__attribute__((visibility("default"))) tarkel::CaptureService* tarkelOpenVideoFile(const std::string& path, int depth,
                                                                                   std::string& error, bool paced)
{
    auto source = std::make_unique<tarkel::FileSource>(path, depth, paced);
    if (!source->open(error))
        return nullptr;
    return source.release();
}
}
