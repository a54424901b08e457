// What the video tab needs of a capture source: a frame tap on the source's own thread, the
// video input, the analogue TV standard and the tuner. V4L2 devices, video files and the
// synthetic source of the tests implement it.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarkel {

// The entries of the input list, in list order.
enum class VideoInput { SVideo, Antenna, Camera, Cable };

// One frame as the tap hands it over: rows bottom-up, each exactly width x depth / 8 bytes, in
// the layout of the screen depth (16: little-endian RGB 5-5-5 words; 24: B, G, R; 32: B, G, R and
// an ignored byte). The buffer lives only during the call.
struct CapturedFrame {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int depth = 24;
};

// Called on the source's thread: once per frame, and once with a reason when the stream fails
// or ends (an unplugged device, the end of a file); no frame follows that call.
struct FrameSink {
    std::function<void(const CapturedFrame&)> frame;
    std::function<void(const std::string& reason)> ended;
};

class CaptureService {
public:
    virtual ~CaptureService() = default;

    // The size of the frames the tap delivers.
    virtual cv::Size frameSize() const = 0;

    // Each is skipped (false) where the source has no such piece.
    virtual bool selectInput(VideoInput) { return false; }
    virtual bool setStandard(int /*listPosition*/) { return false; }
    virtual bool hasTuner() const { return false; }
    virtual bool setTunerInput(VideoInput) { return false; }  // antenna or cable
    virtual bool channelRange(int& /*min*/, int& /*max*/) { return false; }
    // Tunes the channel, lets it settle and tells whether a signal is there.
    virtual bool autoTune(int /*channel*/, bool& /*signal*/) { return false; }
    virtual bool tune(int /*channel*/) { return false; }

    // Starts the stream; frames go to the sink from the source's own thread until stop().
    virtual bool run(FrameSink sink) = 0;
    // Stops the stream; no sink call runs any more once it returns.
    virtual void stop() = 0;

    // Calls `arm` between two frames, so that the next frame is the first one grabbed. A
    // recorded file starts again at its first frame for a grab of `frames`, and ends the stream
    // when it holds fewer.
    virtual void armGrab(int /*frames*/, const std::function<void()>& arm) { arm(); }
};

// Opens a source whose frames follow the given screen depth; null with a reason on failure.
using SourceOpener = std::function<std::unique_ptr<CaptureService>(int depth, std::string& error)>;

}  // namespace tarkel
