// The video capture of the workstation: the preview of a source with its input, TV standard
// and channel table, channel stepping, and the grab of frames into the image list, handed over
// between the GUI thread and the source's streaming thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_service.h"

namespace tarkel {

struct AppState;

// The GUI thread waits for grabbed frames in steps of 100 ms; the callback sleeps as long after
// each grabbed frame, so at most ten frames a second are taken.
constexpr int kGrabStepMilliseconds = 100;
constexpr int kGrabWaitSteps = 1002;  // then the wait ends
constexpr int kGrabDoneSteps = 1000;  // a grab that needed more counts as failed
constexpr int kCameraChannels = 1000;

void sleepGrabStep();

struct VideoCapture {
    std::unique_ptr<CaptureService> device;  // non-null exactly while a preview runs
    bool tuner = false;
    std::vector<std::uint8_t> channelTable;  // by channel 0 .. maxChannel; non-zero: a signal was found
    int maxChannel = 0;
    int currentChannel = 0;
    int displayDepth = 0;  // bits per pixel of the screen, measured once; the frames follow it
    cv::Size frameSize;

    // The grab hand-over. The GUI thread writes the target and the count only before and after
    // its wait; the streaming thread reads both and counts down. Callbacks in progress are
    // counted so that the GUI thread, having taken the target away, can wait for a frame that
    // is still being appended.
    std::atomic<std::int32_t> framesLeft{0};
    std::atomic<AppState*> grabTarget{nullptr};
    std::atomic<std::int32_t> callbacksInProgress{0};
    // Set by the GUI thread while it waits: the grab ends at the next look (a Cancel, or a
    // source that went quiet); cleared when the next grab starts.
    std::atomic<bool> grabStopAsked{false};

    // Set on the streaming thread when the stream failed or ended; the reason is written first.
    std::atomic<bool> streamEnded{false};
    std::string endReason;

    // The owner's, kept across releases. `preview` sees every frame on the streaming thread;
    // `streamEnd` hears the reason there; `frameSleep` is the pause after each grabbed frame.
    std::function<void(const CapturedFrame&)> preview;
    std::function<void(const std::string&)> streamEnd;
    std::function<void()> frameSleep = sleepGrabStep;
};

// Opens the source and starts its preview with the input and the TV standard of those list
// positions. On failure everything is released and `error` says why when the source did.
bool startPreview(VideoCapture& vc, const SourceOpener& open, VideoInput input, int standard, std::string& error);

// Fills the channel table by auto-tuning every channel of the tuner's range.
void scanChannels(VideoCapture& vc);

// Tunes the next (up) or previous channel with a signal; returns it, or 0 when there is none.
int stepChannel(VideoCapture& vc, bool up);

// Appends `count` grey frames to the image list, waiting with `waitStep` (100 ms) between
// looks; true when all came within the time limit. The last image becomes current.
bool grabFrames(VideoCapture& vc, int count, AppState& app, const std::function<void()>& waitStep);

// The frame tap's callback, on the streaming thread.
void onFrame(VideoCapture& vc, const CapturedFrame& frame);

// Stops the stream and releases everything; the record is back to its start.
void releaseVideoCapture(VideoCapture& vc);

}  // namespace tarkel
