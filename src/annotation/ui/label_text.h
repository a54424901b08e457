// Label text beyond ASCII drawn with the window's fonts, for the display image (and so for
// the canvas and the printed page alike).
#pragma once

#include <string>

#include "annotation/display_render.h"

namespace tarkel {

// The text's coverage at the height of the labels' Hershey letters. Text that is not valid
// UTF-8 is read as Latin-1, as files from 8-bit systems hold it; the bytes themselves stay.
TextCoverage labelTextCoverage(const std::string& text);

}  // namespace tarkel
