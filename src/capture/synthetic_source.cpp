/*
 * Frames are painted only on request: requestFrame raises a requested count under the mutex, and
 * the stream thread, woken by the condition variable, paints and delivers one frame per count
 * above the delivered one. Painting and the sink callback run with the mutex released. stop and
 * unplug both wake the thread and join it, but only unplug makes it report an end to the sink.
 */
#include "capture/synthetic_source.h"

#include <algorithm>

#include "capture/frame_conversion.h"

namespace tarkel {

void paintSyntheticFrame(int index, int depth, cv::Size size, std::vector<std::uint8_t>& buffer)
{
    // The casts wrap each channel at 256: blue at x = 300 in frame 0 is 300 mod 256 = 44.
    cv::Mat bgr(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            bgr.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<std::uint8_t>(x + index), static_cast<std::uint8_t>(y + 2 * index),
                          static_cast<std::uint8_t>(x + y));
    packFrame(bgr.data, bgr.step, size.width, size.height, depth, buffer);
}

SyntheticSource::SyntheticSource(SyntheticSetup setup, int depth) : setup_(std::move(setup)), depth_(depth) {}

SyntheticSource::~SyntheticSource() { stop(); }

bool SyntheticSource::setTunerInput(VideoInput input)
{
    tunerInput = input;
    return setup_.tuner;
}

bool SyntheticSource::channelRange(int& min, int& max)
{
    if (!setup_.tuner)
        return false;
    min = setup_.minChannel;
    max = setup_.maxChannel;
    return true;
}

bool SyntheticSource::autoTune(int channel, bool& signal)
{
    if (!setup_.tuner)
        return false;
    signal =
        std::find(setup_.signalChannels.begin(), setup_.signalChannels.end(), channel) != setup_.signalChannels.end();
    return true;
}

bool SyntheticSource::tune(int channel)
{
    if (!setup_.tuner)
        return false;
    tuned.push_back(channel);
    return !setup_.tuneFails;
}

bool SyntheticSource::run(FrameSink sink)
{
    // Joins any earlier stream thread before sink_ is replaced, since that thread calls sink_.
    stop();
    sink_ = std::move(sink);
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
        running_ = true;
        // Requests left undelivered by a previous run are dropped, so the new stream starts idle.
        requested_ = delivered_;
    }
    thread_ = std::thread([this] { stream(); });
    return true;
}

void SyntheticSource::stop()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool SyntheticSource::requestFrame()
{
    std::lock_guard lock(mutex_);
    // With frames = 2 the third request fails, because requested_ has already reached 2.
    if (!running_ || unplugged_ || (setup_.frames >= 0 && requested_ >= setup_.frames))
        return false;
    ++requested_;
    wake_.notify_all();
    return true;
}

bool SyntheticSource::step()
{
    if (!requestFrame())
        return false;
    std::unique_lock lock(mutex_);
    const int wanted = requested_;
    // Waits until delivered_ reaches the count read above, or until the stream quits or is
    // unplugged.
    wake_.wait(lock, [&] { return delivered_ >= wanted || quit_ || unplugged_; });
    return delivered_ >= wanted;
}

void SyntheticSource::unplug()
{
    {
        std::lock_guard lock(mutex_);
        unplugged_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SyntheticSource::stream()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || unplugged_ || requested_ > delivered_; });
        if (quit_)
            return;
        if (unplugged_) {
            lock.unlock();
            sink_.ended("The video device was unplugged.");
            return;
        }
        const int index = delivered_;
        // Released while painting and calling the sink, so requestFrame and step can still take
        // the mutex.
        lock.unlock();
        if (setup_.paint)
            setup_.paint(index, depth_, buffer_);
        else
            paintSyntheticFrame(index, depth_, setup_.size, buffer_);
        sink_.frame({buffer_.data(), setup_.size.width, setup_.size.height, depth_});
        lock.lock();
        // Counted only after the sink returns, so step cannot return before the callback has
        // finished.
        ++delivered_;
        wake_.notify_all();
    }
}

}  // namespace tarkel
