// Opening and saving images of the document: the Image group's Open and Save.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "document/app_state.h"

namespace tarkel {

// The first page of a TIFF, or the raster of any other readable kind; empty if unreadable.
cv::Mat loadImageFile(const std::string& path);

// Every page of a TIFF, or the one raster of any other readable kind; empty if any page is
// unreadable. With `keepDepth` the pages of a TIFF deeper than 8 bits keep their own values.
std::vector<cv::Mat> loadImagePages(const std::string& path, bool keepDepth = false);
// One raster to a ".jpg", ".tif", ".bmp" or ".png" name.
bool saveImageFile(const std::string& path, const cv::Mat& raster);

// Appends the images of the named files (every page of a TIFF) and makes the last one current
// with a kept copy of its raster. Pages mapped from more than 8 bits are reported in the
// console, one line each. With images open it first asks "Close current image ?".
// Stops with "Unable to read!" at the first name that cannot be found or read; what was
// appended before stays, and nothing becomes current. True when every name was read.
bool openImages(AppState& app, const std::vector<std::string>& names);

// The Save button with the name confirmed in the save dialog. False when a warning was shown,
// or when the name is a file opened with pixels deeper than 8 bits and the user did not say Yes
// to replacing them (asked with No as the default).
bool saveImage(AppState& app, const std::string& name);

}  // namespace tarkel
