/*
 * Drives a capture source for the workstation. startPreview opens and configures it, then streams
 * into a sink that hands each frame to the owner's preview and to onFrame. grabFrames arms a grab
 * and waits on the GUI thread while onFrame appends grey images on the streaming thread. The sink
 * holds the record by reference, so releaseVideoCapture stops the thread before dropping the
 * device.
 */
#include "capture/video_capture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "capture/frame_conversion.h"
#include "document/app_state.h"
#include "document/origin_names.h"

namespace tarkel {

namespace {

FrameSink sinkOf(VideoCapture& vc)
{
    return {[&vc](const CapturedFrame& frame) {
                if (vc.preview)
                    vc.preview(frame);
                onFrame(vc, frame);
            },
            [&vc](const std::string& reason) {
                vc.endReason = reason;
                vc.streamEnded.store(true);
                if (vc.streamEnd)
                    vc.streamEnd(reason);
            }};
}

bool fail(VideoCapture& vc, std::string& error, std::string reason)
{
    // reason is taken by value, so passing error itself keeps the source's message through the
    // release.
    releaseVideoCapture(vc);
    error = std::move(reason);
    return false;
}

bool isTunerInput(VideoInput input) { return input == VideoInput::Antenna || input == VideoInput::Cable; }

}  // namespace

void sleepGrabStep() { std::this_thread::sleep_for(std::chrono::milliseconds(kGrabStepMilliseconds)); }

bool startPreview(VideoCapture& vc, const SourceOpener& open, VideoInput input, int standard, std::string& error)
{
    error.clear();
    if (!bytesPerPixel(vc.displayDepth))
        return fail(vc, error, "The screen depth of " + std::to_string(vc.displayDepth) + " bits is not supported.");
    vc.device = open(vc.displayDepth, error);
    if (!vc.device)
        return fail(vc, error, error);
    vc.frameSize = vc.device->frameSize();
    if (std::string problem = frameSizeProblem(vc.frameSize.width, vc.frameSize.height); !problem.empty())
        return fail(vc, error, problem);
    vc.device->selectInput(input);
    vc.device->setStandard(standard);
    if (vc.device->hasTuner()) {
        vc.tuner = true;
        // Any input other than Antenna asks for the cable plan.
        vc.device->setTunerInput(input == VideoInput::Antenna ? VideoInput::Antenna : VideoInput::Cable);
    }
    if (isTunerInput(input)) {
        if (vc.tuner)
            scanChannels(vc);
    } else if (vc.channelTable.empty()) {
        vc.maxChannel = kCameraChannels;
        vc.channelTable.assign(kCameraChannels + 1, 1);
        vc.currentChannel = 0;
    }
    if (vc.tuner)
        vc.device->tune(vc.currentChannel);
    if (!vc.device->run(sinkOf(vc)))
        return fail(vc, error, "The video stream does not start.");
    return true;
}

void scanChannels(VideoCapture& vc)
{
    // The stream runs while channels are tuned, so the preview gets frames during the scan. It is
    // stopped again before startPreview starts its own run.
    if (!vc.device->run(sinkOf(vc)))
        return;
    int min = 0, max = 0;
    if (vc.device->channelRange(min, max) && min <= max && max >= 0) {
        vc.maxChannel = max;
        vc.channelTable.assign(static_cast<size_t>(max) + 1, 0);
        // Clamped into 1..max. With max 69, a current channel of 0 becomes 1 and one of 80 becomes
        // 69.
        vc.currentChannel = std::min(max, std::max(vc.currentChannel, 1));
        for (int channel = std::max(min, 0); channel <= max; ++channel) {
            bool signal = false;
            // A channel that fails to auto-tune stays at 0, and so does any channel below min.
            if (vc.device->autoTune(channel, signal))
                vc.channelTable[channel] = signal ? 1 : 0;
        }
    }
    vc.device->stop();
}

// Every channel is looked at once at most: a tuner that fails on every channel with a signal
// ends the step instead of going round for ever.
int stepChannel(VideoCapture& vc, bool up)
{
    if (!vc.device || vc.channelTable.empty() || vc.maxChannel < 1)
        return 0;
    const int start = vc.currentChannel;
    int channel = start;
    for (int looked = 0; looked < vc.maxChannel; ++looked) {
        channel += up ? 1 : -1;
        // Wrapping skips channel 0. With maxChannel 5, up from 5 gives 1 and down from 1 gives 5.
        if (channel > vc.maxChannel)
            channel = up ? 1 : vc.maxChannel;
        if (channel <= 0)
            channel = vc.maxChannel;
        if (channel == start)
            break;
        if (vc.channelTable[channel]) {
            vc.currentChannel = channel;
            if (vc.device->tune(channel))
                return channel;
        }
    }
    return 0;
}

bool grabFrames(VideoCapture& vc, int count, AppState& app, const std::function<void()>& waitStep)
{
    if (!vc.device)
        return false;
    // When, and under what lock, the count and the target are set is left to the source's armGrab.
    vc.device->armGrab(count, [&] {
        vc.framesLeft.store(count);
        vc.grabTarget.store(&app);
    });
    int steps = 0;
    vc.grabStopAsked.store(false);
    if (count != 0)
        while (vc.framesLeft.load() > 0 && steps < kGrabWaitSteps && !vc.streamEnded.load() &&
               !vc.grabStopAsked.load()) {
            waitStep();
            ++steps;
        }
    // A grab counts as done only if every frame came within 1000 steps. A count of 0 is done at
    // once.
    const bool done = count == 0 || (vc.framesLeft.load() <= 0 && steps <= kGrabDoneSteps);
    vc.grabTarget.store(nullptr);
    // A frame that was being appended when the wait ended finishes before the list is used.
    while (vc.callbacksInProgress.load() > 0)
        waitStep();
    vc.framesLeft.store(0);
    if (!app.images.empty())
        setCurrentEntry(app, app.images.back().get());
    return done;
}

void onFrame(VideoCapture& vc, const CapturedFrame& frame)
{
    // Counted before the target is read: once the GUI thread has taken the target away and
    // seen no callback in progress, none can append any more.
    vc.callbacksInProgress.fetch_add(1);
    AppState* target = vc.grabTarget.load();
    if (target && vc.framesLeft.load() > 0) {
        cv::Mat grey;
        frameToGrey(frame, grey);
        appendEntry(*target, std::move(grey), std::string()).origin = originName("grab");
        // The pause comes before the count drops, so the GUI's wait sees the last frame only after
        // its pause.
        vc.frameSleep();
        vc.framesLeft.fetch_sub(1);
    }
    vc.callbacksInProgress.fetch_sub(1);
}

void releaseVideoCapture(VideoCapture& vc)
{
    if (vc.device)
        vc.device->stop();
    // The device is stopped before it is destroyed, so its thread, which refers to this record,
    // has ended. The owner's callbacks and displayDepth are left as they are.
    vc.device.reset();
    vc.tuner = false;
    vc.channelTable.clear();
    vc.maxChannel = 0;
    vc.currentChannel = 0;
    vc.frameSize = {};
    vc.framesLeft.store(0);
    vc.grabTarget.store(nullptr);
    vc.streamEnded.store(false);
    vc.endReason.clear();
}

}  // namespace tarkel
