// The Annotation group's Open and Save: the YAML file of the contours and labels of every open
// image, and the mask file of the current image, chosen by the file name's extension. Neither is
// recorded in the Batch.
#pragma once

#include <string>

#include "document/app_state.h"

namespace tarkel {

inline constexpr char kMaskMismatch[] = "Image size or depth (should be 1) mismatch!";

// Loads by the extension's first letter, in either case: 'y' the YAML file into the open images,
// 'b', 'j' or 't' an image that becomes the current image's mask when it is one-channel and of
// the raster's size. A name without extension does nothing. Unless the file could not be read,
// the path becomes the annotation combo's text, also after a mask mismatch and for an unknown
// extension. False when a warning was shown (captioned with the path).
bool loadAnnotation(AppState& app, const std::string& path);

// Saves by the extension, in either case: ".yml" the YAML file of all open images, ".tif" the
// current image's mask. Any other name writes nothing and reports nothing. A failed save shows
// "Unable to save!" and leaves an existing file as it was. False when a warning was shown.
bool saveAnnotation(AppState& app, const std::string& path);

// The Annotation group's Close: the current image loses its contours, labels and mask.
void closeAnnotation(AppState& app);

}  // namespace tarkel
