// The ".vec" file of positive samples: a header (count, values per sample, two zero 16-bit
// fields), then per sample one zero byte and the grey levels as 16-bit little-endian values.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace tarkel {

// Writes every image as one sample of `size`. Images that are not 8-bit grey images of that
// size are refused before anything is written; the text says which. Empty on success.
std::string writeSampleFile(const std::string& path, const std::vector<cv::Mat>& images, cv::Size size);

// Reads the samples of a file for a window of `size`, in file order: at most the header's count
// and as many as the file holds. `mismatch` is set when the header's values per sample differ
// from the window's area (nothing is read then). A file that cannot be opened or whose header
// is cut short yields none.
std::vector<cv::Mat> readSampleFile(const std::string& path, cv::Size size, bool& mismatch);

}  // namespace tarkel
