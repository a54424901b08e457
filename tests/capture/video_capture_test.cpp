// The preview, the channel table and the grab hand-over, on the synthetic source whose frames
// arrive one per wait step.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "capture/frame_conversion.h"
#include "capture/synthetic_source.h"
#include "capture_fixture.h"

namespace tarkel::test {
namespace {

// Holds the source that the factory in start creates, so a test can drive its frames, tuning and
// unplugging after the preview owns it.
struct SyntheticCapture : CaptureDocument {
    // Not owning: the factory hands the object to startPreview as a unique_ptr. It stays null
    // until start runs the factory, and also if the factory is never called.
    SyntheticSource* source = nullptr;

    // Opens a preview on vc with a factory that builds the synthetic source at whatever display
    // depth startPreview passes in. The error text is dropped, so a failed start shows only as
    // false.
    bool start(SyntheticSetup setup, VideoInput input = VideoInput::Camera, int standard = 0)
    {
        std::string error;
        return startPreview(
            vc,
            [&](int depth, std::string&) {
                auto made = std::make_unique<SyntheticSource>(setup, depth);
                // The raw pointer is taken before the unique_ptr is returned and moved away.
                source = made.get();
                return made;
            },
            input, standard, error);
    }
    // Each look lets the source deliver exactly one frame, if it has one.
    bool grab(int count, int* steps = nullptr)
    {
        int n = 0;
        // grabFrames runs this lambda once per wait step. It counts the step and lets the source
        // deliver one frame, so n ends as the number of waits grabFrames made.
        bool done = grabFrames(vc, count, app, [&] {
            ++n;
            source->step();
        });
        // The step count is optional; a null pointer skips the report.
        if (steps)
            *steps = n;
        return done;
    }
};

// The BGR frame the default source is expected to deliver as frame index. Blue is x+index, green
// y+2*index and red x+y, each cast to uchar so values wrap modulo 256. For example, frame 2 at
// x=10, y=5 is (12, 9, 15).
cv::Mat patternFrame(int index, cv::Size size)
{
    cv::Mat bgr(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            bgr.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(x + index), static_cast<uchar>(y + 2 * index), static_cast<uchar>(x + y));
    return bgr;
}

// With no tuner, the table has 1001 entries, indices 0 through maxChannel 1000, all set to 1. The
// current channel is 0, and the default setup gives 320x240 frames.
TEST(VideoPreview, CameraInputGivesChannelsOneToThousandWithASignal)
{
    SyntheticCapture c;
    ASSERT_TRUE(c.start({}, VideoInput::Camera));
    EXPECT_TRUE(c.vc.device);
    EXPECT_EQ(c.vc.maxChannel, 1000);
    ASSERT_EQ(c.vc.channelTable.size(), 1001u);
    EXPECT_EQ(std::count(c.vc.channelTable.begin(), c.vc.channelTable.end(), 1), 1001);
    EXPECT_EQ(c.vc.currentChannel, 0);
    EXPECT_EQ(c.vc.frameSize, cv::Size(320, 240));
}

// On a tuner with channels 2..12 and a signal on 3, 7 and 9, Antenna and Cable both scan. Only
// those three entries are set, and the source is switched to that input. Channel 1 is then the
// current and only tuned channel.
TEST(VideoPreview, TunerInputsScanEveryChannelAndTuneTheCurrentOne)
{
    SyntheticSetup tv;
    tv.tuner = true;
    tv.minChannel = 2;
    tv.maxChannel = 12;
    tv.signalChannels = {3, 7, 9};
    // Each input gets a fresh capture, so tuned holds only what that start did.
    for (VideoInput input : {VideoInput::Antenna, VideoInput::Cable}) {
        SyntheticCapture c;
        ASSERT_TRUE(c.start(tv, input));
        EXPECT_TRUE(c.vc.tuner);
        EXPECT_EQ(c.source->tunerInput, input);
        EXPECT_EQ(c.vc.maxChannel, 12);
        std::vector<int> found;
        for (int ch = 0; ch <= c.vc.maxChannel; ++ch)
            if (c.vc.channelTable[ch])
                found.push_back(ch);
        EXPECT_EQ(found, (std::vector<int>{3, 7, 9}));
        EXPECT_EQ(c.vc.currentChannel, 1);
        EXPECT_EQ(c.source->tuned, std::vector<int>{1});
    }
    // A camera input on a tuner device keeps the table of ones.
    SyntheticCapture camera;
    // SVideo keeps the camera table of 1000, and the source's tuner input is expected to still
    // read Cable.
    ASSERT_TRUE(camera.start(tv, VideoInput::SVideo));
    EXPECT_EQ(camera.vc.maxChannel, 1000);
    EXPECT_EQ(camera.source->tunerInput, VideoInput::Cable);
}

// Steps skip channels without a signal and wrap at both ends. Up from channel 1 gives 3, 7, 9,
// then 3 again; down from 3 gives 9. Each step retunes the source to the channel it returns.
TEST(VideoPreview, ChannelStepsGoToTheNextChannelWithASignalAndWrap)
{
    SyntheticSetup tv;
    tv.tuner = true;
    tv.minChannel = 1;
    tv.maxChannel = 12;
    tv.signalChannels = {3, 7, 9};
    SyntheticCapture c;
    ASSERT_TRUE(c.start(tv, VideoInput::Antenna));
    struct Step {
        bool up;
        int expected;
    } steps[] = {{true, 3}, {true, 7}, {true, 9}, {true, 3}, {false, 9}, {false, 7}, {false, 3}, {false, 9}};
    for (const Step& s : steps) {
        EXPECT_EQ(stepChannel(c.vc, s.up), s.expected) << (s.up ? "up" : "down");
        EXPECT_EQ(c.vc.currentChannel, s.expected);
        EXPECT_EQ(c.source->tuned.back(), s.expected);
    }
}

// stepChannel returns 0 when it can tune nothing. With tuneFails, every candidate fails even
// though the camera table marks all 1000 as found. With no signal channels, there is no candidate
// at all.
TEST(VideoPreview, ChannelStepEndsWhenNoChannelTunes)
{
    SyntheticSetup tv;
    tv.tuner = true;
    tv.maxChannel = 12;
    tv.signalChannels = {3, 7};
    tv.tuneFails = true;
    SyntheticCapture c;
    ASSERT_TRUE(c.start(tv, VideoInput::Camera));  // every channel of 1000 counts as found
    EXPECT_EQ(stepChannel(c.vc, true), 0);
    EXPECT_EQ(stepChannel(c.vc, false), 0);

    // A copy of tv in which tuning works but nothing has a signal, so only the empty table can end
    // the step.
    SyntheticSetup silent = tv;
    silent.tuneFails = false;
    silent.signalChannels = {};
    SyntheticCapture none;
    ASSERT_TRUE(none.start(silent, VideoInput::Antenna));
    EXPECT_EQ(stepChannel(none.vc, true), 0);
}

// Every failing start must leave no device and clear a channel table that was filled beforehand.
// Its error must contain the listed fragment, whether the factory failed, the frame size is zero
// or too large, or the display has 8 bits.
TEST(VideoPreview, FailuresReleaseEverythingAndSayWhy)
{
    struct Case {
        const char* what;
        int depth;
        cv::Size size;
        bool opens;
        const char* message;  // a part of it
    } cases[] = {
        {"no source", 24, {320, 240}, false, "cannot open"},
        {"zero size", 24, {0, 0}, true, "no size"},
        {"huge size", 24, {70000, 70000}, true, "too large"},
        {"8-bit screen", 8, {320, 240}, true, "8 bits"},
    };
    for (const Case& k : cases) {
        CaptureDocument d;
        d.vc.displayDepth = k.depth;
        // The table is filled first so the check shows that failure clears it, not merely that
        // start never filled it.
        d.vc.channelTable.assign(5, 1);
        std::string error;
        bool started = startPreview(
            d.vc,
            [&](int depth, std::string& why) -> std::unique_ptr<CaptureService> {
                if (!k.opens) {
                    why = "cannot open it";
                    return nullptr;
                }
                SyntheticSetup setup;
                setup.size = k.size;
                return std::make_unique<SyntheticSource>(setup, depth);
            },
            VideoInput::Camera, 0, error);
        EXPECT_FALSE(started) << k.what;
        EXPECT_FALSE(d.vc.device) << k.what;
        EXPECT_TRUE(d.vc.channelTable.empty()) << k.what;
        EXPECT_NE(error.find(k.message), std::string::npos) << k.what << ": " << error;
    }
}

// Ten steps give ten images, each the grey form of the matching pattern frame, with no path and no
// loaded copy. The last image is current, and grabTarget is null again once the grab returns.
TEST(VideoGrab, TenFramesBecomeTenGreyImagesTheLastCurrent)
{
    SyntheticCapture c;
    ASSERT_TRUE(c.start({}));
    int steps = 0;
    EXPECT_TRUE(c.grab(10, &steps));
    EXPECT_EQ(steps, 10);
    ASSERT_EQ(c.app.images.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const ImageEntry& e = *c.app.images[i];
        EXPECT_TRUE(e.path.empty());
        EXPECT_TRUE(e.loadedCopy.empty());
        EXPECT_TRUE(sameImage(e.raster, expectedGreyImage(patternFrame(i, {320, 240})))) << "frame " << i;
    }
    EXPECT_EQ(c.app.current, c.app.images.back().get());
    EXPECT_EQ(c.vc.grabTarget.load(), nullptr);
    // Frames that arrive after the grab stay out of the list.
    c.source->step();
    EXPECT_EQ(c.app.images.size(), 10u);
}

// A count of 0 returns true without a single wait step, and it adds and selects nothing.
TEST(VideoGrab, NoFramesWantedEndsAtOnce)
{
    SyntheticCapture c;
    ASSERT_TRUE(c.start({}));
    int steps = -1;
    EXPECT_TRUE(c.grab(0, &steps));
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(c.app.images.empty());
    EXPECT_EQ(c.app.current, nullptr);
}

// The source has only 3 frames, so a grab of 10 uses all kGrabWaitSteps and returns false. It
// keeps the 3 frames, with the last one current.
TEST(VideoGrab, AStalledSourceFailsAfterTheLimitKeepingItsFrames)
{
    SyntheticSetup stalls;
    stalls.frames = 3;
    SyntheticCapture c;
    ASSERT_TRUE(c.start(stalls));
    int steps = 0;
    EXPECT_FALSE(c.grab(10, &steps));
    EXPECT_EQ(steps, kGrabWaitSteps);
    EXPECT_EQ(c.app.images.size(), 3u);
    EXPECT_EQ(c.app.current, c.app.images.back().get());
}

// A frame that arrives late is appended either way. Whether the grab counts as done depends only
// on lateSteps <= kGrabDoneSteps, checked at 1000 and 1001.
TEST(VideoGrab, FramesThatNeedMoreThanAThousandStepsCountAsFailed)
{
    SyntheticCapture c;
    ASSERT_TRUE(c.start({}));
    for (int lateSteps : {1000, 1001}) {
        // The capture is reused across both rounds, so each round measures growth from its own
        // starting count.
        const size_t before = c.app.images.size();
        int n = 0;
        bool done = grabFrames(c.vc, 1, c.app, [&] {
            if (++n == lateSteps)
                c.source->step();
        });
        EXPECT_EQ(done, lateSteps <= kGrabDoneSteps) << lateSteps;
        EXPECT_EQ(c.app.images.size(), before + 1);
    }
}

// Steps 1 and 2 deliver frames and step 3 unplugs the source. The grab stops there with false,
// keeps 2 images, sets streamEnded and passes endReason to streamEnd. releaseVideoCapture then
// clears streamEnded but leaves the images.
TEST(VideoGrab, AnUnpluggedDeviceEndsTheGrabAndTheFramesStay)
{
    SyntheticCapture c;
    std::string heard;
    c.vc.streamEnd = [&](const std::string& reason) { heard = reason; };
    ASSERT_TRUE(c.start({}));
    int steps = 0;
    bool done = grabFrames(c.vc, 10, c.app, [&] {
        if (++steps == 3)
            c.source->unplug();
        else
            c.source->step();
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(c.app.images.size(), 2u);
    EXPECT_TRUE(c.vc.streamEnded.load());
    EXPECT_EQ(heard, c.vc.endReason);
    EXPECT_NE(c.vc.endReason.find("unplugged"), std::string::npos);
    releaseVideoCapture(c.vc);
    EXPECT_FALSE(c.vc.streamEnded.load());
    EXPECT_EQ(c.app.images.size(), 2u);
}

// The wait reaches its limit while a frame is being appended: the grab returns only after that
// frame is in the list, so the list is never changed by two threads at once.
TEST(VideoGrab, TheTimeLimitWaitsForTheFrameBeingAppended)
{
    SyntheticCapture c;
    std::mutex m;
    std::condition_variable cv;
    bool inCallback = false, release = false;
    // This runs inside the frame callback: it marks inCallback and then blocks until release is
    // set, so a frame is held while it is being appended.
    c.vc.frameSleep = [&] {
        std::unique_lock lock(m);
        inCallback = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    ASSERT_TRUE(c.start({}));
    int steps = 0;
    bool callbackDoneBeforeReturn = false;
    // On step kGrabWaitSteps, a frame is requested and the step blocks until its callback sits in
    // frameSleep, so the limit is reached with a callback in progress.
    bool done = grabFrames(c.vc, 2, c.app, [&] {
        ++steps;
        if (steps == kGrabWaitSteps) {
            c.source->requestFrame();  // arrives as the wait ends
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return inCallback; });
        } else if (steps > kGrabWaitSteps) {
            {
                std::lock_guard lock(m);
                release = true;
            }
            cv.notify_all();
            while (c.source->delivered() == 0)
                std::this_thread::yield();
            callbackDoneBeforeReturn = true;
        }
    });
    if (!callbackDoneBeforeReturn) {  // let the callback go so the test can end
        std::lock_guard lock(m);
        release = true;
        cv.notify_all();
    }
    EXPECT_FALSE(done);
    EXPECT_TRUE(callbackDoneBeforeReturn);
    // No callback is still counted after grabFrames returns, and the held frame is the single
    // image.
    EXPECT_EQ(c.vc.callbacksInProgress.load(), 0);
    EXPECT_EQ(c.app.images.size(), 1u);
    EXPECT_EQ(c.app.current, c.app.images.back().get());
}

// Closing the current one of two grabbed images also releases the preview: device, table and
// maxChannel are reset and one image stays. A later grab then returns false and a channel step
// returns 0.
TEST(VideoRelease, ClosingTheCurrentImageStopsThePreview)
{
    SyntheticCapture c;
    ASSERT_TRUE(c.start({}));
    ASSERT_TRUE(c.grab(2));
    closeCurrentImage(c.app);
    EXPECT_FALSE(c.vc.device);
    EXPECT_TRUE(c.vc.channelTable.empty());
    EXPECT_EQ(c.vc.maxChannel, 0);
    EXPECT_EQ(c.app.images.size(), 1u);
    EXPECT_FALSE(grabFrames(c.vc, 1, c.app, [] {}));
    EXPECT_EQ(stepChannel(c.vc, true), 0);
}

}  // namespace
}  // namespace tarkel::test
