// What the controls of the main window and its pages are enabled by: the state after an
// operation. Each page enables its own controls from it (applyEnabling).
#pragma once

namespace tarkel {

struct EnableState {
    bool raster = false;     // the current image has a raster
    bool outline = false;    // it has a contour of two or more points
    bool mask = false;       // it has a mask
    bool several = false;    // more than one image is open
    bool labels = false;     // its label list holds labels
    bool labelText = false;  // a placed label waits for its text
    bool fileItems = false;  // the recent image combo has items
    bool annotationItems = false;
    bool scriptItems = false;
    bool batchText = false;
    bool undo = false;          // the Batch holds two or more commands
    bool videoDevices = false;  // the video device combo has items
    bool tuner = false;
    bool preview = false;
};

}  // namespace tarkel
