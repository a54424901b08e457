// JPEG files through libjpeg.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <opencv2/core.hpp>

namespace tarkel {

// Decodes a JPEG held in memory: a grey file gives a grey raster, any other a blue-green-red
// one (four-channel CMYK and YCCK files are converted to colour). The stored pixel order is
// kept; no orientation tag is applied. A file cut short opens with what was decoded and the
// rest grey (all of it when the cut comes before the image data); `codecError` then holds the
// codec's message saying so. A file cut before its frame header, which gives the size, is
// refused, and so is a file whose declared image would take far more memory to decode than so
// small a file can hold (a hostile header, or a tiny share of a huge image). On failure the Mat
// is empty and `codecError` holds the codec's message, or stays empty when the codec gave none.
cv::Mat decodeJpeg(std::span<const std::uint8_t> file, std::string& codecError);

// decodeJpeg on the named file; an unreadable file gives an empty Mat and no codec message.
cv::Mat readJpegFile(const std::string& path, std::string& codecError);

// Writes a CV_8UC1 raster as a grey JPEG and a CV_8UC3 one as YCbCr with 2x2 chroma
// subsampling, both at quality 75, through a temporary file so that a failure leaves any earlier
// file of that name untouched. On failure `codecError` holds the codec's message if it gave one.
bool writeJpegFile(const std::string& path, const cv::Mat& raster, std::string& codecError);

}  // namespace tarkel
