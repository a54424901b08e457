/*
 * Routes each non-TIFF image file to its codec by the letter fileLetterOf gives for the path, and
 * picks the Save action from the extension and the number of open images.
 */
#include "document/image_files.h"

#include <cctype>

#include "document/bmp_codec.h"
#include "document/file_kinds.h"
#include "document/gif_reader.h"
#include "document/jpeg_codec.h"
#include "document/number_table.h"
#include "document/png_codec.h"
#include "script/console.h"
#include "script/text_format.h"

namespace tarkel {

cv::Mat readOtherImageFile(const std::string& path, ReadNotes& notes)
{
    // Reset first, so a ReadNotes reused across files carries no message or mapping from the
    // previous file.
    notes = {};
    switch (fileLetterOf(path)) {
    case 'j':
    case 'f': return readJpegFile(path, notes.codecError);
    case 'g': return readGifFile(path);
    case 'b': return readBmpFile(path);
    case 'c': return readNumberTableFile(path);
    case 'p': {
        std::optional<DepthMapping> mapping;
        cv::Mat raster = readPngFile(path, mapping);
        // Only a set mapping is kept, so a PNG adds at most one entry.
        if (mapping)
            notes.mappings.push_back(*mapping);
        return raster;
    }
    default: return {};
    }
}

void printDepthMappings(Console* console, const std::string& path, const std::vector<DepthMapping>& mappings)
{
    if (!console)
        return;
    for (const DepthMapping& mapping : mappings)
        console->print(depthMappingLine(path, mapping) + "\n");
}

bool writeOtherImageFile(const std::string& path, const cv::Mat& raster, std::string& codecError)
{
    // Cleared here because only the JPEG branch writes a message.
    codecError.clear();
    switch (fileLetterOf(path)) {
    case 'j': return writeJpegFile(path, raster, codecError);
    case 'b': return writeBmpFile(path, raster);
    case 'p': return writePngFile(path, raster);
    default: return false;
    }
}

SaveAction saveActionFor(std::string_view name, std::size_t openImages)
{
    // Lower-cased so "a.PNG" matches ".png". With one image open "a.png" gives singleImage; with
    // three, "s.tif" gives tiffStack, "s.png" refuseStack and "s.txt" nothing.
    std::string extension = lowerCase(extensionOf(name));
    if (openImages == 0 || (extension != ".jpg" && extension != ".tif" && extension != ".bmp" && extension != ".png"))
        return SaveAction::nothing;
    if (openImages == 1)
        return SaveAction::singleImage;
    return extension == ".tif" ? SaveAction::tiffStack : SaveAction::refuseStack;
}

}  // namespace tarkel
