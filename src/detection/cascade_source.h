// Where the detector takes its cascade from: a training folder whose stage 0 file exists is
// read as stage files (for the window the caller gives); anything else as a cascade file.
#pragma once

#include <string>

#include "detection/haar_cascade.h"

namespace tarkel {

// Empty on success, else why the cascade cannot be used.
std::string loadCascade(const std::string& path, cv::Size window, HaarCascade& cascade);

}  // namespace tarkel
