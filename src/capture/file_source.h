// A recorded video file (.avi, .mkv, .mp4) as a capture source, read through OpenCV's FFmpeg
// back end: frames at the file's own rate, the file starting again when it ends; a grab starts
// at its first frame.
#pragma once

#include <memory>
#include <string>

#include "capture/capture_service.h"

namespace tarkel {

// `paced` false delivers the frames as fast as they decode (tests).
std::unique_ptr<CaptureService> openVideoFile(const std::string& path, int depth, std::string& error,
                                              bool paced = true);

}  // namespace tarkel
