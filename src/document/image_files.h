// Choosing the codec for an image file by its name, the Save button's decision, and the
// messages the user sees when reading or writing fails. TIFF files have their own codec; the
// loaders and savers that take the whole image list combine it with what is here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "document/depth_mapping.h"

namespace tarkel {

class Console;

inline constexpr char kUnableToRead[] = "Unable to read!";
inline constexpr char kUnableToSave[] = "Unable to save!";
inline constexpr char kStackNeedsTiff[] = "Use multi-page TIF to save image stack!";
// Caption of the box that shows a JPEG codec message.
inline constexpr char kJpegErrorCaption[] = "IJL";

// What reading a file has to tell the user besides the raster.
struct ReadNotes {
    std::string codecError;              // the JPEG codec's message, when it gave one
    std::vector<DepthMapping> mappings;  // one per page mapped from more than 8 bits
};

// Reads a file whose extension begins with 'j' or 'f' (JPEG), 'g' (GIF), 'b' (BMP), 'c'
// (number table) or 'p' (PNG). Other names, TIFF included, and unreadable files give an empty
// Mat. A JPEG cut short in its image data opens with a codec message in `notes`.
cv::Mat readOtherImageFile(const std::string& path, ReadNotes& notes);

// The console lines that say what was mapped, one per page (depthMappingLine).
void printDepthMappings(Console* console, const std::string& path, const std::vector<DepthMapping>& mappings);

// Writes a raster to a name whose extension begins with 'j' (JPEG), 'b' (BMP) or 'p' (PNG);
// other names, TIFF included, are refused. `codecError` receives the JPEG codec's message.
bool writeOtherImageFile(const std::string& path, const cv::Mat& raster, std::string& codecError);

enum class SaveAction {
    nothing,      // no extension, or not one of .jpg, .tif, .bmp and .png: no message either
    singleImage,  // write the one open image to the name
    tiffStack,    // write every open image, in list order, as one multi-page TIFF
    refuseStack,  // show kStackNeedsTiff, then kUnableToSave
};

// What the Save button does with the name confirmed in the save dialog while `openImages`
// images are open.
SaveAction saveActionFor(std::string_view name, std::size_t openImages);

}  // namespace tarkel
