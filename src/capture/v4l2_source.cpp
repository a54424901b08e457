/*
 * Implements a capture source over a V4L2 node through the V4l2Io record, together with the
 * listing and opening of such nodes. Opening queries the capabilities, asks for BGR24 at the
 * current size, maps the driver's buffers, records the inputs and makes a wake pipe. A failure at
 * any of these steps leaves the partly opened source to its destructor. run queues every buffer,
 * starts streaming and feeds the sink from a thread that polls the device and the pipe. stop
 * writes to the pipe, joins that thread and stops streaming.
 */
#include "capture/v4l2_source.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "capture/frame_conversion.h"
#include "capture/tv_channels.h"
#include "script/text_format.h"

namespace tarkel {

namespace {

constexpr unsigned kBufferCount = 4;

// The analogue standard of each position of the TV standard list; position 3 has none.
constexpr v4l2_std_id kStandards[] = {
    V4L2_STD_NTSC_M,  V4L2_STD_NTSC_M_JP, V4L2_STD_NTSC_443, 0,
    V4L2_STD_PAL_B,   V4L2_STD_PAL_D,     V4L2_STD_PAL_G,    V4L2_STD_PAL_H,
    V4L2_STD_PAL_I,   V4L2_STD_PAL_M,     V4L2_STD_PAL_N,    V4L2_STD_PAL_60,
    V4L2_STD_SECAM_B, V4L2_STD_SECAM_D,   V4L2_STD_SECAM_G,  V4L2_STD_SECAM_H,
    V4L2_STD_SECAM_K, V4L2_STD_SECAM_K1,  V4L2_STD_SECAM_L,  V4L2_STD_SECAM_LC,
    V4L2_STD_PAL_Nc,
};

std::string errorText(int error) { return std::strerror(error); }

bool capturesVideo(const v4l2_capability& cap)
{
    // A driver that sets DEVICE_CAPS describes the opened node in device_caps, so capabilities is
    // used only when that flag is absent. Both capture and streaming are required because frames
    // come through mapped buffers.
    const unsigned caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

class V4l2Source final : public CaptureService {
public:
    V4l2Source(const V4l2Io& io, int depth) : io_(io), depth_(depth) {}
    // Stopping first joins the streaming thread, so no buffer is unmapped while it is read.
    // Requesting zero buffers then frees the driver's buffers before the close. The same cleanup
    // also runs for a source whose open failed partway.
    ~V4l2Source() override
    {
        stop();
        for (const Buffer& b : buffers_)
            io_.munmap(b.start, b.length);
        if (fd_ >= 0) {
            v4l2_requestbuffers none{};
            none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            none.memory = V4L2_MEMORY_MMAP;
            call(VIDIOC_REQBUFS, &none);
            io_.close(fd_);
        }
        for (int fd : wake_)
            if (fd >= 0)
                ::close(fd);
    }

    bool open(const std::string& node, std::string& error)
    {
        // Non-blocking, so a dequeue with no frame ready returns EAGAIN instead of waiting. The
        // thread does its waiting in poll, where the wake pipe can interrupt it.
        fd_ = io_.open(node.c_str(), O_RDWR | O_NONBLOCK);
        if (fd_ < 0)
            return failed(error, "Unable to open the video device " + node + " (" + errorText(errno) + ").");
        v4l2_capability cap{};
        if (call(VIDIOC_QUERYCAP, &cap) < 0 || !capturesVideo(cap))
            return failed(error, node + " is not a video capture device.");
        if (!negotiateFormat(node, error) || !mapBuffers(node, error))
            return false;
        listInputs();
        // The pipe carries the stop signal. It is non-blocking, so stop's write and drain never
        // hang.
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) < 0)
            return failed(error, "Unable to start the video stream (" + errorText(errno) + ").");
        return true;
    }

    cv::Size frameSize() const override { return {width_, height_}; }

    // "TVAntenna" and "TVCable" take the tuner input, "Camera" the first camera input,
    // "S-video" the input whose name says so.
    bool selectInput(VideoInput input) override
    {
        // The first fitting input in enumeration order wins. With no match, or a refused switch,
        // input_ keeps its old value and false is returned.
        int index = -1;
        for (const v4l2_input& in : inputs_) {
            bool fits =
                input == VideoInput::Camera ? in.type == V4L2_INPUT_TYPE_CAMERA
                : input == VideoInput::SVideo
                    ? in.type == V4L2_INPUT_TYPE_CAMERA &&
                          (lowerCase(reinterpret_cast<const char*>(in.name)).find("s-video") != std::string::npos ||
                           lowerCase(reinterpret_cast<const char*>(in.name)).find("svideo") != std::string::npos)
                    : in.type == V4L2_INPUT_TYPE_TUNER;
            if (fits) {
                index = static_cast<int>(in.index);
                break;
            }
        }
        if (index < 0 || call(VIDIOC_S_INPUT, &index) < 0)
            return false;
        input_ = index;
        return true;
    }

    bool setStandard(int position) override
    {
        // Positions outside the table are refused, and so is the zero entry at position 3.
        if (position < 0 || position >= static_cast<int>(std::size(kStandards)) || !kStandards[position])
            return false;
        // Stored before the ioctl, so the plan chosen later by setTunerInput follows this position
        // even when the driver refuses the standard.
        standard_ = position;
        v4l2_std_id id = kStandards[position];
        return call(VIDIOC_S_STD, &id) == 0;
    }

    bool hasTuner() const override { return tunerIndex() >= 0; }

    bool setTunerInput(VideoInput input) override
    {
        if (!hasTuner())
            return false;
        plan_ = channelPlanFor(standard_, input == VideoInput::Cable);
        return true;
    }

    bool channelRange(int& min, int& max) override
    {
        if (!hasTuner())
            return false;
        min = firstChannel(plan_);
        max = lastChannel(plan_);
        return true;
    }

    bool autoTune(int channel, bool& signal) override
    {
        // signal is cleared first. A true result with no signal can also mean the plan has no such
        // channel.
        signal = false;
        if (!channelFrequencyKHz(plan_, channel))
            return true;  // no such channel in the plan: nothing to find
        if (!tune(channel))
            return false;
        io_.settle();
        v4l2_tuner tuner{};
        tuner.index = static_cast<unsigned>(tunerIndex());
        if (call(VIDIOC_G_TUNER, &tuner) < 0)
            return false;
        signal = tuner.signal > 0;
        return true;
    }

    bool tune(int channel) override
    {
        const int kHz = channelFrequencyKHz(plan_, channel);
        const int tuner = tunerIndex();
        if (!kHz || tuner < 0)
            return false;
        v4l2_tuner t{};
        t.index = static_cast<unsigned>(tuner);
        // The tuner's capability flags decide the frequency unit, so they are read on each tune.
        if (call(VIDIOC_G_TUNER, &t) < 0)
            return false;
        v4l2_frequency f{};
        f.tuner = t.index;
        f.type = V4L2_TUNER_ANALOG_TV;
        // 62.5 kHz units, or 62.5 Hz units for a tuner that says so.
        f.frequency = (t.capability & V4L2_TUNER_CAP_LOW) ? static_cast<unsigned>(kHz) * 16
                                                          : static_cast<unsigned>(kHz) * 16 / 1000;
        return call(VIDIOC_S_FREQUENCY, &f) == 0;
    }

    bool run(FrameSink sink) override
    {
        // A running stream is stopped first. Its STREAMOFF hands every buffer back, which is why
        // each one can be queued again here.
        stop();
        for (unsigned i = 0; i < buffers_.size(); ++i)
            if (!queue(i))
                return false;
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (call(VIDIOC_STREAMON, &type) < 0)
            return false;
        sink_ = std::move(sink);
        thread_ = std::thread([this] { stream(); });
        return true;
    }

    void stop() override
    {
        // Without a running thread there is nothing to wake, and STREAMOFF is skipped as well.
        if (!thread_.joinable())
            return;
        const char byte = 1;
        ssize_t written = ::write(wake_[1], &byte, 1);
        (void)written;  // the pipe is empty while a stream runs
        thread_.join();
        // The byte is drained after the join, so the next run's thread does not see a stale wake
        // and end at once.
        char drain[16];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        call(VIDIOC_STREAMOFF, &type);
    }

private:
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };

    // Repeats a call interrupted by a signal. errno of a real failure is left for the caller's
    // message.
    int call(unsigned long request, void* arg) const
    {
        int result;
        do
            result = io_.ioctl(fd_, request, arg);
        while (result < 0 && errno == EINTR);
        return result;
    }

    bool failed(std::string& error, std::string reason)
    {
        error = std::move(reason);
        return false;
    }

    // libv4l2 converts what the device sends into blue-green-red at the device's current size.
    bool negotiateFormat(const std::string& node, std::string& error)
    {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (call(VIDIOC_G_FMT, &format) < 0)
            return failed(error, "Unable to read the frame format of " + node + " (" + errorText(errno) + ").");
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (call(VIDIOC_S_FMT, &format) < 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24)
            return failed(error, node + " gives no frames in a format that can be converted.");
        // The cap at 2^30 keeps the cast to int from going negative before frameSizeProblem judges
        // the size.
        width_ = static_cast<int>(std::min<unsigned>(format.fmt.pix.width, 1u << 30));
        height_ = static_cast<int>(std::min<unsigned>(format.fmt.pix.height, 1u << 30));
        if (std::string problem = frameSizeProblem(width_, height_); !problem.empty())
            return failed(error, problem);
        // A bytesperline below three bytes per pixel, zero included, is replaced by the packed row
        // length.
        stride_ = std::max<std::size_t>(format.fmt.pix.bytesperline, 3 * static_cast<std::size_t>(width_));
        return true;
    }

    bool mapBuffers(const std::string& node, std::string& error)
    {
        v4l2_requestbuffers request{};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // The driver may grant another count than asked. A count of zero means it cannot stream
        // through mapped buffers.
        if (call(VIDIOC_REQBUFS, &request) < 0 || request.count == 0)
            return failed(error, node + " does not stream through mapped buffers.");
        for (unsigned i = 0; i < request.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (call(VIDIOC_QUERYBUF, &b) < 0)
                return failed(error, "Unable to set up the buffers of " + node + " (" + errorText(errno) + ").");
            // Every mapping made so far stays in buffers_ even when a later one fails, so the
            // destructor can unmap it.
            void* start = io_.mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
            if (start == MAP_FAILED)
                return failed(error, "Unable to map the buffers of " + node + " (" + errorText(errno) + ").");
            buffers_.push_back({start, b.length});
        }
        return true;
    }

    void listInputs()
    {
        for (unsigned i = 0;; ++i) {
            v4l2_input in{};
            in.index = i;
            if (call(VIDIOC_ENUMINPUT, &in) < 0)
                break;
            inputs_.push_back(in);
        }
        // input_ stays -1 when the current input cannot be read. No input then counts as a tuner
        // until selectInput succeeds.
        int current = 0;
        if (call(VIDIOC_G_INPUT, &current) == 0)
            input_ = current;
    }

    // The tuner of the selected input, when that input is an analogue TV tuner.
    int tunerIndex() const
    {
        // Asked afresh on each call, so it follows the input selectInput chose. A tuner that is
        // not analogue TV gives -1.
        for (const v4l2_input& in : inputs_)
            if (static_cast<int>(in.index) == input_ && in.type == V4L2_INPUT_TYPE_TUNER) {
                v4l2_tuner t{};
                t.index = in.tuner;
                if (call(VIDIOC_G_TUNER, &t) == 0 && t.type == V4L2_TUNER_ANALOG_TV)
                    return static_cast<int>(in.tuner);
            }
        return -1;
    }

    bool queue(unsigned index)
    {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = index;
        return call(VIDIOC_QBUF, &b) == 0;
    }

    void stream()
    {
        // The last row needs only its pixels, not its padding. For 640 × 480 with a stride of
        // 1920: 1920 × 479 + 1920 = 921600 bytes.
        const std::size_t frameBytes = stride_ * (height_ - 1) + 3 * static_cast<std::size_t>(width_);
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (io_.poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return sink_.ended("The video stream failed (" + errorText(errno) + ").");
            }
            // The pipe is checked before the device, so stop wins over a frame that is ready at
            // the same moment.
            if (fds[1].revents)
                return;  // stop
            if (!fds[0].revents)
                continue;
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (call(VIDIOC_DQBUF, &b) < 0) {
                // EAGAIN without error or hang-up flags means there was no frame to take, so the
                // loop polls again. Anything else ends the stream with a reason.
                if (errno == EAGAIN && !(fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
                    continue;
                return sink_.ended(errno == ENODEV || (fds[0].revents & (POLLHUP | POLLNVAL))
                                       ? std::string("The video device was disconnected.")
                                       : "The video stream failed (" + errorText(errno) + ").");
            }
            // A short or damaged buffer is skipped rather than read past its end.
            if (b.index < buffers_.size() && !(b.flags & V4L2_BUF_FLAG_ERROR) && b.bytesused >= frameBytes &&
                buffers_[b.index].length >= frameBytes) {
                // packed_ is reused for every frame, so the frame handed to the sink holds only
                // during that call.
                packFrame(static_cast<const std::uint8_t*>(buffers_[b.index].start), stride_, width_, height_, depth_,
                          packed_);
                sink_.frame({packed_.data(), width_, height_, depth_});
            }
            // Every buffer goes back to the driver, skipped or not. When that fails, the stream is
            // ended.
            if (b.index >= buffers_.size() || !queue(b.index))
                return sink_.ended("The video device was disconnected.");
        }
    }

    // The record is copied, so the source keeps its own functions.
    V4l2Io io_;
    const int depth_;
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    int width_ = 0, height_ = 0;
    std::size_t stride_ = 0;
    std::vector<Buffer> buffers_;
    std::vector<v4l2_input> inputs_;
    int input_ = -1;
    int standard_ = 0;
    ChannelPlan plan_ = ChannelPlan::AmericaBroadcast;
    std::vector<std::uint8_t> packed_;
    FrameSink sink_;
    std::thread thread_;
};

}  // namespace

std::vector<V4l2Device> listV4l2Devices(const V4l2Io& io)
{
    std::vector<V4l2Device> devices;
    for (const std::string& node : io.nodes()) {
        // Each node is opened only to read its capabilities and is then closed. Nodes that fail to
        // open or cannot stream capture are left out.
        int fd = io.open(node.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        if (io.ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && capturesVideo(cap))
            devices.push_back({node, std::string(reinterpret_cast<const char*>(cap.card),
                                                 strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card))});
        io.close(fd);
    }
    return devices;
}

std::unique_ptr<CaptureService> openV4l2Device(const V4l2Io& io, const std::string& node, int depth, std::string& error)
{
    auto source = std::make_unique<V4l2Source>(io, depth);
    // On failure, error is already filled, and discarding the source runs its destructor over
    // whatever was opened.
    if (!source->open(node, error))
        return nullptr;
    return source;
}

}  // namespace tarkel
