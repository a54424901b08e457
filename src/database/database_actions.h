// What the Database tab's Load and Save do with the open images, shared by the window and atl.
// Neither goes through the interpreter: nothing is recorded in the Batch.
#pragma once

#include <string>
#include <vector>

#include "database/database_link.h"
#include "document/app_state.h"

namespace tarkel {

// The tag of an image file: its file name without the extension.
std::string imageTag(const std::string& path);
// The tag an image is stored under: that of its file, or for an image from no file (a grabbed
// frame, a sample) its origin name.
std::string recordTag(const ImageEntry& entry);

// "Save": every open image in list order under its tag in master table `master`; a failure
// prints "Unable to write TAG!" to the console and the next image goes on. An empty master
// name warns "Select master table first!". Two images with one tag (a/x.tif and b/x.tif), or
// an image without a tag, are refused with a warning naming them before anything is written.
// True when every image was stored.
bool saveAllImages(AppState& app, DatabaseLink& link, const std::string& master);

// "Load": reads the record of `tag`, or with an empty tag every one of `listed` in order (the
// loop ends at the first that fails, with "Unable to read TAG!" in the console; a single tag
// that fails warns "Unable to read!", and so does an empty list, with the master table as
// caption). Then, when anything was read, closes the current image and appends what was read;
// the last becomes current with its kept copy. A load that reads nothing closes nothing. True
// when everything asked for was loaded.
bool loadImages(AppState& app, DatabaseLink& link, const std::string& master, const std::string& tag,
                const std::vector<std::string>& listed);

extern const char* const kSelectMasterTable;

}  // namespace tarkel
