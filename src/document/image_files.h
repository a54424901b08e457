// Choosing the codec for an image file by its name, the Save button's decision, and the
// messages the user sees when reading or writing fails. TIFF files have their own codec; the
// loaders and savers that take the whole image list combine it with what is here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

namespace tarkel {

inline constexpr char kUnableToRead[] = "Unable to read!";
inline constexpr char kUnableToSave[] = "Unable to save!";
inline constexpr char kStackNeedsTiff[] = "Use multi-page TIF to save image stack!";
// Caption of the box that shows a JPEG codec message.
inline constexpr char kJpegErrorCaption[] = "IJL";

// Reads a file whose extension begins with 'j' or 'f' (JPEG), 'g' (GIF), 'b' (BMP) or 'c'
// (number table). Other names, TIFF included, and unreadable files give an empty Mat.
// `codecError` receives the JPEG codec's message when it gave one.
cv::Mat readOtherImageFile(const std::string& path, std::string& codecError);

// Writes a raster to a name whose extension begins with 'j' (JPEG) or 'b' (BMP); other names,
// TIFF included, are refused. `codecError` as for reading.
bool writeOtherImageFile(const std::string& path, const cv::Mat& raster, std::string& codecError);

enum class SaveAction {
    nothing,         // no extension, or not one of .jpg, .tif and .bmp: no message either
    singleImage,     // write the one open image to the name
    tiffStack,       // write every open image, in list order, as one multi-page TIFF
    refuseStack,     // show kStackNeedsTiff, then kUnableToSave
};

// What the Save button does with the name confirmed in the save dialog while `openImages`
// images are open.
SaveAction saveActionFor(std::string_view name, std::size_t openImages);

}  // namespace tarkel
