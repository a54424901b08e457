// The tracker: a borderless popup over the Bitmap tab's tracker that previews the operation of
// the bitmap tool for every new value under the mouse. The left button commits the last
// preview (echoed and recorded), the right button or any key cancels; either way the raster is
// first put back as it was when the tracker opened.
#pragma once

class QSlider;

namespace tarkel {

class Workstation;
struct BitmapTool;

// Opens the popup exactly over `tabTracker`, starting at its position. Nothing opens without a
// current raster or an operation.
void openTrackerPopup(Workstation& workstation, QSlider* tabTracker, const BitmapTool& tool);

}  // namespace tarkel
