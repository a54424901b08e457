#include "document/image_files.h"

#include <cctype>

#include "document/bmp_codec.h"
#include "document/file_kinds.h"
#include "document/gif_reader.h"
#include "document/jpeg_codec.h"
#include "document/number_table.h"

namespace tarkel {

cv::Mat readOtherImageFile(const std::string& path, std::string& codecError)
{
    codecError.clear();
    switch (fileLetterOf(path)) {
    case 'j':
    case 'f':
        return readJpegFile(path, codecError);
    case 'g':
        return readGifFile(path);
    case 'b':
        return readBmpFile(path);
    case 'c':
        return readNumberTableFile(path);
    default:
        return {};
    }
}

bool writeOtherImageFile(const std::string& path, const cv::Mat& raster, std::string& codecError)
{
    codecError.clear();
    switch (fileLetterOf(path)) {
    case 'j':
        return writeJpegFile(path, raster, codecError);
    case 'b':
        return writeBmpFile(path, raster);
    default:
        return false;
    }
}

SaveAction saveActionFor(std::string_view name, std::size_t openImages)
{
    std::string extension(extensionOf(name));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (openImages == 0 || (extension != ".jpg" && extension != ".tif" && extension != ".bmp"))
        return SaveAction::nothing;
    if (openImages == 1)
        return SaveAction::singleImage;
    return extension == ".tif" ? SaveAction::tiffStack : SaveAction::refuseStack;
}

}  // namespace tarkel
