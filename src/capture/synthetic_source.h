// A capture source made of computed frames, for the tests and benchmarks of machines without a
// camera. Its stream delivers a frame only when asked (step), on its own thread, so that a
// test decides exactly which frames arrive between two looks of the waiting side.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_service.h"

namespace tarkel {

struct SyntheticSetup {
    cv::Size size{320, 240};
    int frames = -1;  // frames delivered before the stream stalls; -1 never stalls
    bool tuner = false;
    int minChannel = 1;
    int maxChannel = 0;
    std::vector<int> signalChannels;  // the channels where auto-tuning finds a signal
    bool tuneFails = false;
    // Paints frame `index` as the tap delivers it (bottom-up, in the layout of `depth`); by
    // default a blue-green-red pattern that changes with the index.
    std::function<void(int index, int depth, std::vector<std::uint8_t>& buffer)> paint;
};

class SyntheticSource final : public CaptureService {
public:
    SyntheticSource(SyntheticSetup setup, int depth);
    ~SyntheticSource() override;

    cv::Size frameSize() const override { return setup_.size; }
    bool hasTuner() const override { return setup_.tuner; }
    bool setTunerInput(VideoInput input) override;
    bool channelRange(int& min, int& max) override;
    bool autoTune(int channel, bool& signal) override;
    bool tune(int channel) override;
    bool run(FrameSink sink) override;
    void stop() override;

    // Delivers the next frame on the streaming thread and returns when its callback has; false
    // when the stream is not running, has stalled or was unplugged.
    bool step();
    // Asks for the next frame without waiting for it.
    bool requestFrame();
    // The device goes away: the stream ends with that reason.
    void unplug();

    int delivered() const { return delivered_; }
    std::vector<int> tuned;  // every channel tuned, in order
    VideoInput tunerInput = VideoInput::SVideo;

private:
    void stream();

    SyntheticSetup setup_;
    const int depth_;
    std::vector<std::uint8_t> buffer_;
    FrameSink sink_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int requested_ = 0;
    int delivered_ = 0;
    bool running_ = false;
    bool quit_ = false;
    bool unplugged_ = false;
    std::thread thread_;
};

// Paints the default pattern: pixel (x, y) of frame k has blue x + k, green y + 2k, red x + y.
void paintSyntheticFrame(int index, int depth, cv::Size size, std::vector<std::uint8_t>& buffer);

}  // namespace tarkel
