// Which controls of the main window and its pages can be used in the state after an operation.
#pragma once

class QWidget;

namespace tarkel {

struct EnableState {
    bool raster = false;      // the current image has a raster
    bool outline = false;     // it has a contour of two or more points
    bool mask = false;        // it has a mask
    bool several = false;     // more than one image is open
    bool labels = false;      // its label list holds labels
    bool labelText = false;   // a placed label waits for its text
    bool fileItems = false;   // the recent image combo has items
    bool annotationItems = false;
    bool scriptItems = false;
    bool batchText = false;
    bool undo = false;        // the Batch holds two or more commands
    bool videoDevices = false;  // the video device combo has items
    bool tuner = false;
    bool preview = false;
    bool haarActions = false;      // the Haar tab's Train and Detect are wired
    bool databaseActions = false;  // the Database tab's Load and Save are wired
};

// Enables or disables every control of the table; a page that is not there is skipped.
void enableControls(QWidget* mainWindow, const EnableState& state);

}  // namespace tarkel
