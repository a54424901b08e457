// A V4L2 capture device as a capture source: frames asked for as blue-green-red through
// libv4l2, streamed from mapped buffers on a thread of its own; video inputs, TV standards and
// the tuner with channel tables from the band allocations.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/capture_service.h"
#include "capture/v4l2_io.h"

namespace tarkel {

struct V4l2Device {
    std::string node;  // /dev/videoN
    std::string name;  // the card's name
};

// The nodes that capture video, in node order.
std::vector<V4l2Device> listV4l2Devices(const V4l2Io& io);

std::unique_ptr<CaptureService> openV4l2Device(const V4l2Io& io, const std::string& node, int depth,
                                               std::string& error);

}  // namespace tarkel
