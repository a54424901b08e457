/*
 * Binds the V4L2 call record to the real system. Each member forwards to libv4l2, poll or a sleep,
 * and the node list comes from scanning /dev. The record is built on the first call, and the same
 * instance is returned after that.
 */
#include "capture/v4l2_io.h"

#include <libv4l2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tarkel {

namespace {

// A tuner's picture needs a moment to lock after a frequency change.
constexpr auto kTuneSettle = std::chrono::milliseconds(150);

std::vector<std::string> videoNodes()
{
    std::vector<std::pair<long, std::string>> found;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = item.path().filename().string();
        // Only "video" followed by a number counts. A bare "video" is skipped here, and a name
        // whose rest does not parse fully as a number is skipped below.
        if (name.rfind("video", 0) != 0 || name.size() == 5)
            continue;
        char* end = nullptr;
        long number = std::strtol(name.c_str() + 5, &end, 10);
        if (*end == '\0')
            found.emplace_back(number, item.path().string());
    }
    // Sorting by the parsed number rather than the text puts video10 after video2.
    std::sort(found.begin(), found.end());
    std::vector<std::string> nodes;
    for (auto& [number, path] : found)
        nodes.push_back(std::move(path));
    return nodes;
}

}  // namespace

const V4l2Io& systemV4l2()
{
    static const V4l2Io io{
        [](const char* path, int flags) { return v4l2_open(path, flags); },
        [](int fd) { return v4l2_close(fd); },
        [](int fd, unsigned long request, void* arg) { return v4l2_ioctl(fd, request, arg); },
        [](void* start, std::size_t length, int prot, int flags, int fd, std::int64_t offset) {
            return v4l2_mmap(start, length, prot, flags, fd, offset);
        },
        [](void* start, std::size_t length) { return v4l2_munmap(start, length); },
        [](pollfd* fds, nfds_t count, int timeout) { return ::poll(fds, count, timeout); },
        videoNodes,
        [] { std::this_thread::sleep_for(kTuneSettle); },
    };
    return io;
}

}  // namespace tarkel
