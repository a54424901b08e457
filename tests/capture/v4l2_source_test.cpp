// The V4L2 source against a fake device behind the ioctl layer: a webcam and a TV card, a
// stream that stalls and a device that is unplugged while it streams.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "capture/frame_conversion.h"
#include "capture/v4l2_source.h"
#include "capture/video_sources.h"
#include "capture_fixture.h"

namespace tarkel::test {
namespace {

// An input as the fake reports it through VIDIOC_ENUMINPUT; a V4L2_INPUT_TYPE_TUNER input is what
// makes hasTuner true and adds V4L2_CAP_TUNER to the capabilities.
struct FakeInput {
    std::string name;
    unsigned type;
};

// One device node. Frames are blue-green-red, top row first: the top row white, then pixel
// (x, y) has blue x, green y, red x xor y.
struct FakeDevice {
    std::string node = "/dev/video0";
    std::string card = "Fake camera";
    unsigned caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<FakeInput> inputs = {{"Camera 1", V4L2_INPUT_TYPE_CAMERA}};
    bool lowUnits = false;              // the tuner counts in 62.5 Hz
    std::vector<unsigned> signalUnits;  // frequencies (in the tuner's units) with a signal
    // A bytesPerLine of 0 makes stride() use 3 x width; any other value pads each line, for
    // example 3 x 321 + 5 = 968 bytes.
    unsigned width = 320, height = 240, bytesPerLine = 0;
    // A negative value never stalls; otherwise frames stop once produced reaches it, and
    // allowFrames moves it forward.
    int framesBeforeStall = -1;

    // What the source did.
    int input = 0;
    // Stays 0 until VIDIOC_S_STD, which lets the TV card test see that a standard was never set.
    v4l2_std_id standard = 0;
    unsigned frequency = 0;
    bool streaming = false;
    // Allocated by VIDIOC_REQBUFS; mmap hands out pointers straight into these vectors, so the
    // source reads the bytes that fill writes.
    std::vector<std::vector<std::uint8_t>> buffers;
    // Indexes given by VIDIOC_QBUF, dequeued in the same order by VIDIOC_DQBUF; stream-off and a
    // new buffer request empty it.
    std::deque<unsigned> queued;
    int produced = 0;
    bool unplugged = false;
    // Set when a node is opened and cleared by close; the tests use it to check that every
    // listing, release and refusal closes the device.
    bool open = false;

    unsigned stride() const { return bytesPerLine ? bytesPerLine : 3 * width; }
    bool hasTuner() const
    {
        for (const FakeInput& in : inputs)
            if (in.type == V4L2_INPUT_TYPE_TUNER)
                return true;
        return false;
    }
    // Only 3 x width bytes of each line are written, so padding bytes keep the zeros they were
    // allocated with.
    void fill(std::vector<std::uint8_t>& buffer)
    {
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                // The row starts at y x stride, not y x 3 x width. With width 321 and padding 5,
                // pixel (300, 100) starts at 100 x 968 + 900.
                std::uint8_t* p = buffer.data() + y * stride() + 3 * x;
                if (y == 0)
                    p[0] = p[1] = p[2] = 255;
                else {
                    p[0] = static_cast<std::uint8_t>(x);
                    p[1] = static_cast<std::uint8_t>(y);
                    // Values are cut to a byte: at (300, 100) blue is 300 & 0xFF = 44 and red is
                    // 300 xor 100 = 328, stored as 72.
                    p[2] = static_cast<std::uint8_t>(x ^ y);
                }
            }
    }
    // A frame is ready only while streaming, with a buffer queued and the stall limit not yet
    // reached.
    bool frameReady() const
    {
        return streaming && !queued.empty() && (framesBeforeStall < 0 || produced < framesBeforeStall);
    }
};

// The system calls of the source, answered by the fake devices. A stalled or idle stream blocks
// in poll until the source wakes itself or the device is unplugged.
class FakeV4l2 {
public:
    // Device i answers as descriptor 100 + i, so the order of this vector is the order of the
    // descriptors.
    std::vector<FakeDevice> devices;

    // The pipe lets unplug and allowFrames wake a poll that is blocked waiting for either the
    // source or the test.
    FakeV4l2() { EXPECT_EQ(::pipe(hotplug_), 0); }
    ~FakeV4l2()
    {
        ::close(hotplug_[0]);
        ::close(hotplug_[1]);
    }

    // Every callback captures this, so the fake must outlive the V4l2Io and every opener copied
    // from it.
    V4l2Io io()
    {
        V4l2Io io;
        io.open = [this](const char* path, int) { return openNode(path); };
        // Closing only clears the flag; the device keeps its slot, so its descriptor still maps to
        // it.
        io.close = [this](int fd) {
            std::lock_guard lock(mutex_);
            device(fd).open = false;
            return 0;
        };
        io.ioctl = [this](int fd, unsigned long request, void* arg) { return ioctl(fd, request, arg); };
        // The offset from VIDIOC_QUERYBUF is index x kOffsetStep, so dividing gives the index
        // back; buffer 2 is mapped at 33554432. A length larger than the buffer gets MAP_FAILED.
        io.mmap = [this](void*, std::size_t length, int, int, int fd, std::int64_t offset) -> void* {
            std::lock_guard lock(mutex_);
            auto& buffers = device(fd).buffers;
            size_t i = static_cast<size_t>(offset) / kOffsetStep;
            if (i >= buffers.size() || length > buffers[i].size())
                return MAP_FAILED;
            return buffers[i].data();
        };
        // Nothing to unmap: the memory belongs to the device's vectors.
        io.munmap = [](void*, std::size_t) { return 0; };
        // The timeout is ignored; the fake blocks until it has something to report.
        io.poll = [this](pollfd* fds, nfds_t count, int) { return poll(fds, count); };
        io.nodes = [this] {
            std::vector<std::string> nodes;
            for (const FakeDevice& d : devices)
                nodes.push_back(d.node);
            return nodes;
        };
        // Settling does nothing here, so the source never waits on it in the tests.
        io.settle = [] {};
        return io;
    }

    // The flag is set under the mutex before the pipe is written, so a woken poll sees the device
    // as unplugged.
    void unplug(int index)
    {
        {
            std::lock_guard lock(mutex_);
            devices[index].unplugged = true;
        }
        wakePoll();
    }

    // The device gives `frames` more frames and then stalls again.
    void allowFrames(int index, int frames)
    {
        {
            std::lock_guard lock(mutex_);
            // The limit counts from what is already produced: with 0 produced and 3 allowed it
            // becomes 3, so three more dequeues succeed before the stall.
            devices[index].framesBeforeStall = devices[index].produced + frames;
        }
        wakePoll();
    }

    FakeDevice& at(int index)
    {
        std::lock_guard lock(mutex_);
        return devices[index];
    }

private:
    // Spaces the buffers' mmap offsets 16 MiB apart, larger than any buffer these tests make.
    static constexpr std::size_t kOffsetStep = 1 << 24;

    void wakePoll()
    {
        char byte = 1;
        EXPECT_EQ(::write(hotplug_[1], &byte, 1), 1);
    }
    // The descriptor passed to device() must be one that openNode returned.
    static constexpr int kFirstFd = 100;

    FakeDevice& device(int fd) { return devices[fd - kFirstFd]; }

    // The first node with the path answers, unless it has been unplugged; anything else fails with
    // ENOENT, as a missing node would.
    int openNode(const char* path)
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].node == path && !devices[i].unplugged) {
                devices[i].open = true;
                return kFirstFd + static_cast<int>(i);
            }
        errno = ENOENT;
        return -1;
    }

    int fail(int error)
    {
        errno = error;
        return -1;
    }

    // Checked before the request is looked at: once unplugged, every ioctl fails with ENODEV.
    int ioctl(int fd, unsigned long request, void* arg)
    {
        std::lock_guard lock(mutex_);
        FakeDevice& d = device(fd);
        if (d.unplugged)
            return fail(ENODEV);
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* cap = static_cast<v4l2_capability*>(arg);
            std::strncpy(reinterpret_cast<char*>(cap->card), d.card.c_str(), sizeof cap->card - 1);
            cap->capabilities = d.caps | (d.hasTuner() ? V4L2_CAP_TUNER : 0);
            return 0;
        }
        case VIDIOC_ENUMINPUT: {
            auto* in = static_cast<v4l2_input*>(arg);
            if (in->index >= d.inputs.size())
                return fail(EINVAL);
            std::strncpy(reinterpret_cast<char*>(in->name), d.inputs[in->index].name.c_str(), sizeof in->name - 1);
            in->type = d.inputs[in->index].type;
            // Every input names tuner 0, the only index VIDIOC_G_TUNER accepts.
            in->tuner = 0;
            return 0;
        }
        case VIDIOC_G_INPUT: *static_cast<int*>(arg) = d.input; return 0;
        case VIDIOC_S_INPUT: {
            int i = *static_cast<int*>(arg);
            if (i < 0 || i >= static_cast<int>(d.inputs.size()))
                return fail(EINVAL);
            d.input = i;
            return 0;
        }
        case VIDIOC_S_STD: d.standard = *static_cast<v4l2_std_id*>(arg); return 0;
        case VIDIOC_G_TUNER: {
            auto* t = static_cast<v4l2_tuner*>(arg);
            if (!d.hasTuner() || t->index != 0)
                return fail(EINVAL);
            t->type = V4L2_TUNER_ANALOG_TV;
            t->capability = d.lowUnits ? V4L2_TUNER_CAP_LOW : 0;
            // Full signal only when the tuner sits exactly on one of the listed frequencies, which
            // is how the scan finds channels.
            t->signal =
                std::find(d.signalUnits.begin(), d.signalUnits.end(), d.frequency) != d.signalUnits.end() ? 0xFFFF : 0;
            return 0;
        }
        case VIDIOC_S_FREQUENCY: {
            auto* f = static_cast<v4l2_frequency*>(arg);
            if (!d.hasTuner() || f->tuner != 0 || f->type != V4L2_TUNER_ANALOG_TV)
                return fail(EINVAL);
            d.frequency = f->frequency;
            return 0;
        }
        // Getting and setting answer alike: whatever was asked, the device reports its own size as
        // BGR24, with sizeimage equal to stride x height.
        case VIDIOC_G_FMT:
        case VIDIOC_S_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return fail(EINVAL);
            f->fmt.pix.width = d.width;
            f->fmt.pix.height = d.height;
            f->fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;  // libv4l2 converts
            f->fmt.pix.bytesperline = d.stride();
            f->fmt.pix.sizeimage = d.stride() * d.height;
            return 0;
        }
        // The requested count is honoured as given, each buffer holding one padded frame, and any
        // queued indexes are dropped with the old buffers.
        case VIDIOC_REQBUFS: {
            auto* r = static_cast<v4l2_requestbuffers*>(arg);
            d.buffers.clear();
            for (unsigned i = 0; i < r->count; ++i)
                d.buffers.emplace_back(static_cast<size_t>(d.stride()) * d.height);
            d.queued.clear();
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->index >= d.buffers.size())
                return fail(EINVAL);
            b->length = static_cast<unsigned>(d.buffers[b->index].size());
            b->m.offset = static_cast<unsigned>(b->index * kOffsetStep);
            return 0;
        }
        case VIDIOC_QBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->index >= d.buffers.size())
                return fail(EINVAL);
            d.queued.push_back(b->index);
            return 0;
        }
        // Without a ready frame this answers EAGAIN. The frame is drawn into the buffer at dequeue
        // time, so it always holds the full pattern.
        case VIDIOC_DQBUF: {
            if (!d.frameReady())
                return fail(EAGAIN);
            auto* b = static_cast<v4l2_buffer*>(arg);
            b->index = d.queued.front();
            d.queued.pop_front();
            d.fill(d.buffers[b->index]);
            b->bytesused = static_cast<unsigned>(d.buffers[b->index].size());
            ++d.produced;
            return 0;
        }
        case VIDIOC_STREAMON: d.streaming = true; return 0;
        // Stopping also forgets the queued buffers, so after a release nothing is left to dequeue.
        case VIDIOC_STREAMOFF:
            d.streaming = false;
            d.queued.clear();
            return 0;
        // Any request the fake does not know fails with ENOTTY.
        default: return fail(ENOTTY);
        }
    }

    // The source is expected to poll two descriptors: the device at index 0 and its own wake-up at
    // index 1.
    int poll(pollfd* fds, nfds_t count)
    {
        EXPECT_EQ(count, 2u);
        ::poll(&fds[1], 1, 0);  // the source's own wake-up, as a real poll reports it beside the device
        {
            std::lock_guard lock(mutex_);
            FakeDevice& d = device(fds[0].fd);
            // An unplugged device reports POLLERR and POLLHUP, a ready one POLLIN.
            fds[0].revents = d.unplugged ? POLLERR | POLLHUP : d.frameReady() ? POLLIN : 0;
            if (fds[0].revents || fds[1].revents)
                return (fds[0].revents ? 1 : 0) + (fds[1].revents ? 1 : 0);
        }
        // Nothing to deliver: wait for the source's own wake-up or an unplug.
        pollfd wait[2] = {fds[1], {hotplug_[0], POLLIN, 0}};
        ::poll(wait, 2, -1);
        fds[1].revents = wait[0].revents;
        // The byte is read so that the next wait blocks again; the device state is then taken
        // afresh, since an unplug or new frames caused the wake.
        if (wait[1].revents) {
            char byte;
            EXPECT_EQ(::read(hotplug_[0], &byte, 1), 1);
            std::lock_guard lock(mutex_);
            FakeDevice& d = device(fds[0].fd);
            fds[0].revents = d.unplugged ? POLLERR | POLLHUP : d.frameReady() ? POLLIN : 0;
        }
        return (fds[0].revents ? 1 : 0) + (fds[1].revents ? 1 : 0);
    }

    // Guards the devices between the test thread and the source's streaming thread, which both
    // reach the fake.
    std::mutex mutex_;
    int hotplug_[2] = {-1, -1};
};

// The tuner is input 0, with the camera input at 1 and S-Video at 2; the routing cases expect
// exactly these positions.
FakeDevice tvCard()
{
    FakeDevice d;
    d.card = "Fake TV card";
    d.inputs = {{"Television", V4L2_INPUT_TYPE_TUNER},
                {"Composite1", V4L2_INPUT_TYPE_CAMERA},
                {"S-Video", V4L2_INPUT_TYPE_CAMERA}};
    return d;
}

// The io is copied into the opener, and its callbacks still point at the fake.
SourceOpener v4l2Opener(const V4l2Io& io, const std::string& node)
{
    return [io, node](int depth, std::string& error) { return openV4l2Device(io, node, depth, error); };
}

TEST(V4l2Devices, TheListHoldsTheCaptureNodesByNameThenTheFileEntry)
{
    FakeV4l2 fake;
    // The third node offers only metadata capture, so just two nodes count as capture devices.
    fake.devices = {FakeDevice{}, tvCard(), FakeDevice{}};
    fake.devices[0].node = "/dev/video0";
    fake.devices[1].node = "/dev/video1";
    fake.devices[2].node = "/dev/video2";
    fake.devices[2].caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;  // a camera's metadata node
    std::vector<V4l2Device> found = listV4l2Devices(fake.io());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Fake camera");
    EXPECT_EQ(found[0].node, "/dev/video0");
    EXPECT_EQ(found[1].name, "Fake TV card");
    for (const FakeDevice& d : fake.devices)
        EXPECT_FALSE(d.open) << d.node;

    std::vector<VideoSource> listed = listVideoDevices(fake.io());
    // An entry for video files comes after the devices only when files can be read.
    ASSERT_EQ(listed.size(), canReadVideoFiles() ? 3u : 2u);
    EXPECT_EQ(listed[1].node, "/dev/video1");
    if (canReadVideoFiles()) {
        EXPECT_EQ(listed.back().name, kVideoFileEntry);
        EXPECT_TRUE(listed.back().node.empty());
    }
    FakeV4l2 none;
    // A fake with no nodes lists no devices.
    EXPECT_TRUE(listV4l2Devices(none.io()).empty());
}

TEST(V4l2Devices, AWebcamPreviewsAndGrabsUprightFramesInEveryDepth)
{
    for (int depth : {16, 24, 32}) {
        // 320 and 321 columns, each with unpadded lines and with 5 bytes of padding per line.
        for (unsigned width : {320u, 321u}) {  // an odd width, with and without padded lines
            for (unsigned padding : {0u, 5u}) {
                FakeV4l2 fake;
                fake.devices = {FakeDevice{}};
                fake.devices[0].width = width;
                fake.devices[0].bytesPerLine = padding ? 3 * width + padding : 0;
                CaptureDocument d;
                // The display depth decides which of the 16-, 24- and 32-bit layouts the frames
                // are converted from.
                d.vc.displayDepth = depth;
                std::string error;
                ASSERT_TRUE(startPreview(d.vc, v4l2Opener(fake.io(), "/dev/video0"), VideoInput::Camera, 0, error))
                    << error;
                EXPECT_FALSE(d.vc.tuner);
                EXPECT_EQ(d.vc.maxChannel, 1000);
                EXPECT_EQ(d.vc.frameSize, cv::Size(static_cast<int>(width), 240));
                ASSERT_TRUE(grabFrames(d.vc, 3, d.app, untilCountMoves(d.vc)));
                ASSERT_EQ(d.app.images.size(), 3u);
                const cv::Mat& grey = d.app.images[0]->raster;
                // In 16 bits each channel keeps five bits, so white reaches 248.
                const int white = depth == 16 ? 248 : 255;
                EXPECT_EQ(cv::countNonZero(grey.row(0) == white), static_cast<int>(width)) << depth;
                // Pixel (x, y) below the top row: blue x, green y, red x xor y.
                auto cut = [depth](int v) { return depth == 16 ? v & 0xF8 : v & 0xFF; };
                for (int y : {1, 100, 239})
                    for (int x : {0, 255, 300, static_cast<int>(width) - 1})
                        EXPECT_EQ(grey.at<uchar>(y, x), expectedGrey(cut(x), cut(y), cut(x ^ y)))
                            << depth << " " << width << " " << x << "," << y;
                // Releasing must both stop the stream and close the node.
                releaseVideoCapture(d.vc);
                EXPECT_FALSE(fake.devices[0].streaming);
                EXPECT_FALSE(fake.devices[0].open);
            }
        }
    }
}

// Each case gives a standard position, the input index it must route to, the standard it must set
// (0 when none is set) and whether a channel scan happens.
TEST(V4l2Devices, ATvCardRoutesItsInputsAndStandard)
{
    struct Case {
        VideoInput input;
        int standard;
        int routedInput;
        v4l2_std_id expectedStandard;
        bool tunerScanned;
    } cases[] = {
        {VideoInput::Antenna, 4, 0, V4L2_STD_PAL_B, true},
        {VideoInput::Cable, 0, 0, V4L2_STD_NTSC_M, true},
        {VideoInput::Camera, 18, 1, V4L2_STD_SECAM_L, false},
        {VideoInput::SVideo, 1, 2, V4L2_STD_NTSC_M_JP, false},
        {VideoInput::SVideo, 3, 2, 0, false},  // the unnamed position leaves the standard alone
    };
    for (const Case& k : cases) {
        FakeV4l2 fake;
        fake.devices = {tvCard()};
        // The device starts on input 1, so routing to input 0 shows up as a change.
        fake.devices[0].input = 1;
        CaptureDocument d;
        std::string error;
        ASSERT_TRUE(startPreview(d.vc, v4l2Opener(fake.io(), "/dev/video0"), k.input, k.standard, error)) << error;
        FakeDevice& dev = fake.at(0);
        EXPECT_EQ(dev.input, k.routedInput) << k.standard;
        EXPECT_EQ(dev.standard, k.expectedStandard) << k.standard;
        EXPECT_EQ(d.vc.tuner, k.routedInput == 0) << k.standard;
        // maxChannel stays 1000 only when no tuner scan took place.
        EXPECT_EQ(d.vc.maxChannel != 1000, k.tunerScanned) << k.standard;
    }
}

// The antenna case uses 62.5 kHz units and the cable case uses 62.5 Hz units, so the frequencies
// are converted differently.
TEST(V4l2Devices, ScanningFindsTheChannelsWithASignalAndStepsTuneThem)
{
    // Europe on the antenna: E5 at 175.25 MHz and 30 at 543.25 MHz; the US cable plan: 95 in
    // the FM gap at 91.25 MHz and 37 at 301.25 MHz.
    struct Case {
        int standard;
        VideoInput input;
        bool lowUnits;
        std::vector<int> kHz;
        std::vector<int> channels;
        int maxChannel;
    } cases[] = {
        {4, VideoInput::Antenna, false, {175250, 543250}, {5, 30}, 69},
        {0, VideoInput::Cable, true, {301250, 91250}, {37, 95}, 125},
    };
    for (const Case& k : cases) {
        FakeV4l2 fake;
        fake.devices = {tvCard()};
        for (int kHz : k.kHz)
            fake.devices[0].signalUnits.push_back(k.lowUnits ? kHz * 16u : kHz * 16u / 1000);
        fake.devices[0].lowUnits = k.lowUnits;
        CaptureDocument d;
        std::string error;
        ASSERT_TRUE(startPreview(d.vc, v4l2Opener(fake.io(), "/dev/video0"), k.input, k.standard, error)) << error;
        EXPECT_EQ(d.vc.maxChannel, k.maxChannel);
        std::vector<int> found;
        // The channel table is indexed from 0 to maxChannel inclusive.
        for (int ch = 0; ch <= d.vc.maxChannel; ++ch)
            if (d.vc.channelTable[ch])
                found.push_back(ch);
        EXPECT_EQ(found, k.channels);
        // Up from the first, up again, and up past the last wraps to the first.
        for (int expected : {k.channels[0], k.channels[1], k.channels[0]}) {
            EXPECT_EQ(stepChannel(d.vc, true), expected);
            // The frequencies are listed in the order of the channels they belong to, so the first
            // channel tunes to the first listed frequency.
            EXPECT_EQ(fake.at(0).frequency, fake.devices[0].signalUnits[expected == k.channels[0] ? 0 : 1]);
        }
        // Stepping down from the first channel wraps round to the last.
        EXPECT_EQ(stepChannel(d.vc, false), k.channels[1]);
    }
}

TEST(V4l2Devices, AStalledStreamFailsTheGrabAndStillStops)
{
    FakeV4l2 fake;
    fake.devices = {FakeDevice{}};
    // A limit of 0 means no frame comes until allowFrames is called.
    fake.devices[0].framesBeforeStall = 0;
    CaptureDocument d;
    std::string error;
    ASSERT_TRUE(startPreview(d.vc, v4l2Opener(fake.io(), "/dev/video0"), VideoInput::Camera, 0, error)) << error;
    int steps = 0;
    // At the first look the device gives three frames, then none; the other looks find no more.
    bool done = grabFrames(d.vc, 5, d.app, [&] {
        if (++steps == 1)
            fake.allowFrames(0, 3);
        // Waits until three of the five frames have arrived; after the first step this loop ends
        // at once, because no more frames come.
        while (d.vc.framesLeft.load() > 2)
            std::this_thread::yield();
    });
    EXPECT_FALSE(done);
    // grabFrames calls its wait step kGrabWaitSteps times before it gives up.
    EXPECT_EQ(steps, kGrabWaitSteps);
    EXPECT_EQ(d.app.images.size(), 3u);
    // A stall is not an end of stream: only a lack of frames.
    EXPECT_FALSE(d.vc.streamEnded.load());
    // The source's poll is blocked in the fake's wait; releasing must wake it through the source's
    // own descriptor.
    releaseVideoCapture(d.vc);  // returns although no frame comes
    EXPECT_FALSE(fake.at(0).streaming);
}

TEST(V4l2Devices, AnUnpluggedDeviceEndsTheStreamWithAMessageKeepingItsFrames)
{
    FakeV4l2 fake;
    fake.devices = {FakeDevice{}};
    fake.devices[0].framesBeforeStall = 0;
    CaptureDocument d;
    std::string heard;
    d.vc.streamEnd = [&](const std::string& reason) { heard = reason; };
    std::string error;
    ASSERT_TRUE(startPreview(d.vc, v4l2Opener(fake.io(), "/dev/video0"), VideoInput::Camera, 0, error)) << error;
    // The device gives two frames and is then pulled out.
    bool done = grabFrames(d.vc, 5, d.app, [&] {
        fake.allowFrames(0, 2);
        // Waits for two of the five frames before unplugging, so the two frames must survive the
        // end of the stream.
        while (d.vc.framesLeft.load() > 3)
            std::this_thread::yield();
        fake.unplug(0);
        // Unplugging writes the pipe, the streaming thread sees POLLERR and POLLHUP, and it marks
        // the end.
        while (!d.vc.streamEnded.load())
            std::this_thread::yield();
    });
    EXPECT_FALSE(done);
    EXPECT_TRUE(d.vc.streamEnded.load());
    EXPECT_EQ(d.vc.endReason, "The video device was disconnected.");
    EXPECT_EQ(d.app.images.size(), 2u);
    releaseVideoCapture(d.vc);  // the streaming thread has ended: what it told is read safely
    EXPECT_EQ(heard, "The video device was disconnected.");
    EXPECT_EQ(d.app.images.size(), 2u);
}

TEST(V4l2Devices, UnusableDevicesAndFrameSizesAreRefusedWithAMessage)
{
    struct Case {
        const char* what;
        unsigned caps, width, height;
        const char* node;
        const char* message;
    } cases[] = {
        {"no such node", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, 320, 240, "/dev/video9", "Unable to open"},
        {"output only", V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING, 320, 240, "/dev/video0", "not a video capture"},
        {"zero size", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, 0, 0, "/dev/video0", "no size"},
        {"huge size", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, 100000, 100000, "/dev/video0", "too large"},
    };
    for (const Case& k : cases) {
        FakeV4l2 fake;
        fake.devices = {FakeDevice{}};
        fake.devices[0].caps = k.caps;
        fake.devices[0].width = k.width;
        fake.devices[0].height = k.height;
        CaptureDocument d;
        std::string error;
        EXPECT_FALSE(startPreview(d.vc, v4l2Opener(fake.io(), k.node), VideoInput::Camera, 0, error)) << k.what;
        EXPECT_NE(error.find(k.message), std::string::npos) << k.what << ": " << error;
        EXPECT_FALSE(d.vc.device);
        // A refused device must be closed again, whichever check refused it.
        EXPECT_FALSE(fake.devices[0].open) << k.what;
    }
}

}  // namespace
}  // namespace tarkel::test
