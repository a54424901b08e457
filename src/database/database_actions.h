// What the Database tab's Load and Save do with the open images, shared by the window and atl.
// Neither goes through the interpreter: nothing is recorded in the Batch.
#pragma once

#include <string>
#include <vector>

#include "database/database_link.h"
#include "document/app_state.h"

namespace tarkel {

// The tag an image is stored under: its file name without the extension.
std::string imageTag(const std::string& path);

// "Save": every open image in list order under its tag in master table `master`; a failure
// prints "Unable to write TAG!" to the console and the next image goes on. An empty master
// name warns "Select master table first!". True when every image was stored.
bool saveAllImages(AppState& app, DatabaseLink& link, const std::string& master);

// "Load": closes the current image, then loads `tag`, or with an empty tag every one of `listed`
// in order (the loop ends at the first that fails, with "Unable to read TAG!" in the console;
// a single tag that fails warns "Unable to read!"). The last image loaded becomes current with
// its kept copy. True when everything asked for was loaded.
bool loadImages(AppState& app, DatabaseLink& link, const std::string& master, const std::string& tag,
                const std::vector<std::string>& listed);

extern const char* const kSelectMasterTable;

}  // namespace tarkel
