#include "capture/frame_conversion.h"

#include <algorithm>

#include "document/raster_limits.h"

namespace tarkel {

namespace {

// Each row converts on its own: the compiler keeps the loops free of the depth test.
void greyRow16(const std::uint8_t* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        unsigned v = in[2 * x] | (in[2 * x + 1] << 8);
        out[x] = greyOf((v & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, ((v >> 10) & 0x1F) << 3);
    }
}

void greyRow24(const std::uint8_t* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x)
        out[x] = greyOf(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
}

void greyRow32(const std::uint8_t* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x)
        out[x] = greyOf(in[4 * x], in[4 * x + 1], in[4 * x + 2]);
}

void packRow16(const std::uint8_t* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        unsigned v = (in[3 * x] >> 3) | ((in[3 * x + 1] >> 3) << 5) | ((in[3 * x + 2] >> 3) << 10);
        out[2 * x] = static_cast<std::uint8_t>(v);
        out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

void packRow24(const std::uint8_t* in, std::uint8_t* out, int width)
{
    std::copy(in, in + 3 * static_cast<std::size_t>(width), out);
}

void packRow32(const std::uint8_t* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        out[4 * x] = in[3 * x];
        out[4 * x + 1] = in[3 * x + 1];
        out[4 * x + 2] = in[3 * x + 2];
        out[4 * x + 3] = 0xFF;
    }
}

using RowConversion = void (*)(const std::uint8_t*, std::uint8_t*, int);

RowConversion greyRowFor(int depth) { return depth == 16 ? greyRow16 : depth == 24 ? greyRow24 : greyRow32; }

RowConversion packRowFor(int depth) { return depth == 16 ? packRow16 : depth == 24 ? packRow24 : packRow32; }

}  // namespace

int bytesPerPixel(int depth)
{
    switch (depth) {
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

std::string frameSizeProblem(int width, int height)
{
    if (width <= 0 || height <= 0)
        return "The video source gives frames of no size (" + std::to_string(width) + " x " + std::to_string(height) +
               ").";
    if (!rasterSizeAllowed(width, height))
        return "The video frames are too large (" + std::to_string(width) + " x " + std::to_string(height) + ").";
    return {};
}

void frameToGrey(const CapturedFrame& frame, cv::Mat& grey)
{
    grey.create(frame.height, frame.width, CV_8UC1);
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * bytesPerPixel(frame.depth);
    RowConversion convert = greyRowFor(frame.depth);
    for (int y = 0; y < frame.height; ++y)
        convert(frame.data + (frame.height - 1 - y) * rowBytes, grey.ptr<std::uint8_t>(y), frame.width);
}

void packFrame(const std::uint8_t* bgr, std::size_t stride, int width, int height, int depth,
               std::vector<std::uint8_t>& out)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel(depth);
    out.resize(rowBytes * height);
    RowConversion pack = packRowFor(depth);
    for (int y = 0; y < height; ++y)
        pack(bgr + (height - 1 - y) * stride, out.data() + y * rowBytes, width);
}

}  // namespace tarkel
