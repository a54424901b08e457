// The sources the video tab lists: every V4L2 capture device by its name, then an entry that
// opens a recorded video file; and the opener for a device node or a file name.
#pragma once

#include <string>
#include <vector>

#include "capture/capture_service.h"
#include "capture/v4l2_io.h"

namespace tarkel {

struct VideoSource {
    std::string name;
    std::string node;  // the device node; empty for the entry that opens a video file
};

// The name of the last entry, offered while OpenCV can read video files.
extern const char* const kVideoFileEntry;

bool canReadVideoFiles();

// The capture devices in enumeration order, then the video file entry.
std::vector<VideoSource> listVideoDevices(const V4l2Io& io = systemV4l2());

// A device node (a character device such as /dev/video0) opens through V4L2, any other name as
// a video file.
SourceOpener sourceOpener(const std::string& deviceOrFile, const V4l2Io& io = systemV4l2());

}  // namespace tarkel
