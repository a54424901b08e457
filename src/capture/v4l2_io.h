// The calls the V4L2 source makes of the system, in one record so that the tests can put a
// fake device behind them: libv4l2's open, close, ioctl, mmap and munmap (which convert the
// device's own formats), poll, and the listing of the device nodes.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarkel {

struct V4l2Io {
    std::function<int(const char* path, int flags)> open;
    std::function<int(int fd)> close;
    std::function<int(int fd, unsigned long request, void* arg)> ioctl;
    std::function<void*(void* start, std::size_t length, int prot, int flags, int fd, std::int64_t offset)> mmap;
    std::function<int(void* start, std::size_t length)> munmap;
    std::function<int(pollfd* fds, nfds_t count, int timeout)> poll;
    std::function<std::vector<std::string>()> nodes;  // /dev/video0, /dev/video1, ... in number order
    // The wait after tuning a channel before its signal is read.
    std::function<void()> settle;
};

// The real devices through libv4l2.
const V4l2Io& systemV4l2();

}  // namespace tarkel
