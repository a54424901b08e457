/*
 * Writes and reads the ".vec" file of positive samples. writeSampleFile checks every image before
 * building the whole file in memory and writing it in one go, so a refused image leaves no file
 * behind. readSampleFile checks the header's values per sample against the window, then reads
 * fixed-size records and keeps each pixel's low byte.
 */
#include "detection/sample_file.h"

#include <cstdint>
#include <fstream>

namespace tarkel {

namespace {

// Appends v as four little-endian bytes, lowest first; the unsigned cast keeps a negative value's
// two's-complement bits.
void putInt32(std::string& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

int32_t getInt32(const unsigned char* p)
{
    // p[3] is widened to unsigned before the shift by 24, so its high bit never shifts into the
    // sign of an int.
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

std::string writeSampleFile(const std::string& path, const std::vector<cv::Mat>& images, cv::Size size)
{
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].type() != CV_8UC1 || images[i].size() != size)
            return "Image " + std::to_string(i) + " is not an 8-bit grey image of " + std::to_string(size.width) +
                   " x " + std::to_string(size.height) + " pixels";
    std::string out;
    putInt32(out, static_cast<int32_t>(images.size()));
    putInt32(out, size.width * size.height);
    // The two zero 16-bit fields complete the 12-byte header that readSampleFile reads back.
    out.append(4, '\0');
    for (const cv::Mat& image : images) {
        out.push_back('\0');
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                // Each grey level goes out as a 16-bit little-endian value: the pixel byte, then a
                // zero high byte.
                out.push_back(static_cast<char>(image.at<uchar>(y, x)));
                out.push_back('\0');
            }
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // The stream's failure state persists, so a file that failed to open or write also fails this
    // flush.
    return file.flush() ? std::string() : "Unable to write " + path;
}

std::vector<cv::Mat> readSampleFile(const std::string& path, cv::Size size, bool& mismatch)
{
    mismatch = false;
    std::vector<cv::Mat> samples;
    std::ifstream file(path, std::ios::binary);
    unsigned char header[12];
    if (!file.read(reinterpret_cast<char*>(header), sizeof header))
        return samples;
    const int32_t count = getInt32(header);
    if (getInt32(header + 4) != size.width * size.height) {
        mismatch = true;
        return samples;
    }
    // One zero byte plus two bytes per pixel; a 20 x 20 window gives 1 + 800 = 801 bytes per
    // record.
    std::vector<unsigned char> record(1 + 2 * static_cast<size_t>(size.area()));
    for (int32_t i = 0; i < count; ++i) {
        // A file that holds fewer records than its header's count ends the loop early, keeping
        // what was read.
        if (!file.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size())))
            break;
        cv::Mat sample(size, CV_8UC1);
        // Each value keeps its low byte, as the samples were written.
        for (int k = 0; k < size.area(); ++k)
            sample.data[k] = record[1 + 2 * k];
        samples.push_back(sample);
    }
    return samples;
}

}  // namespace tarkel
