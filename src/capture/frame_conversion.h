// The pixels of a captured frame: the tap's three layouts to grey, upright, and a top-down
// blue-green-red image packed into the tap's layout.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_service.h"

namespace tarkel {

// Bytes of one pixel at a screen depth; 0 for a depth the tap does not take.
int bytesPerPixel(int depth);

// Why frames of this size cannot be grabbed, or empty when they can.
std::string frameSizeProblem(int width, int height);

// grey = (9617 G + 4899 R + 1868 B + 8192) >> 14, the weights 0.299, 0.587, 0.114 rounded.
inline std::uint8_t greyOf(unsigned b, unsigned g, unsigned r)
{
    return static_cast<std::uint8_t>((9617 * g + 4899 * r + 1868 * b + 8192) >> 14);
}

// Converts the frame into an 8-bit grey image of its size, flipping it upright: image row 0
// comes from the last row of the buffer.
void frameToGrey(const CapturedFrame& frame, cv::Mat& grey);

// The row loops a conversion can take: per pixel, or many pixels a step with the processor's
// vector instructions. frameToGrey takes the widest this processor runs; all give the same grey.
enum class RowLoops { Plain, Avx2, Avx512 };
std::vector<RowLoops> rowLoopsHere();  // narrowest first
void frameToGrey(const CapturedFrame& frame, cv::Mat& grey, RowLoops loops);

// Packs a top-down blue-green-red image (rows `stride` bytes apart) into the tap's layout for
// the depth: rows bottom-up, each exactly width x bytes per pixel.
void packFrame(const std::uint8_t* bgr, std::size_t stride, int width, int height, int depth,
               std::vector<std::uint8_t>& out);

}  // namespace tarkel
