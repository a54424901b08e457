// Names for the images that come from no file (grabbed frames, cut-out samples): what made them
// and when, so that they can be told apart and stored in a database under tags of their own.
#pragma once

#include <string>

namespace tarkel {

// "KIND-YYYYMMDD-HHMMSS-mmm": the local date and time to the millisecond (no ".", which would
// cut the tag of an image loaded under that name when it is saved again). Each name of a run
// takes a millisecond of its own (one already named goes to the next), so no two names of a run
// are alike, and names of other runs only when made in the same millisecond. Safe to call from
// the capture's streaming thread. With a kind of up to 6 letters the name fits a tag (30
// characters).
std::string originName(const std::string& kind);

}  // namespace tarkel
