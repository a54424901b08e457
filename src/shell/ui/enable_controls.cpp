/*
 * Enables or disables the workstation's dialog controls from a table. Each row ties an inclusive
 * run of control ids in one named dialog to a condition on EnableState. enableControls evaluates
 * each row's condition once and applies the result to every id from first to last, skipping
 * dialogs and ids that are not found. An id that no row covers is never touched, and an id covered
 * by several rows keeps the state of the last of them.
 */
#include "shell/ui/enable_controls.h"

#include <QWidget>


#include "document/ui/workstation.h"

namespace tarkel {

namespace {

using Condition = bool (*)(const EnableState&);

// `dialog` is the name passed to findDialog, and `when` decides whether the whole run is enabled.
struct EnableRow {
    const char* dialog;
    // Inclusive at both ends; a single control has first equal to last.
    int first, last;  // a run of ids
    Condition when;
};

// Rows of a dialog need not be in id order, and gaps between runs leave those ids alone.
const EnableRow kRows[] = {
    {"MAINDLG", 1011, 1011, [](const EnableState& s) { return s.raster; }},
    {"MAINDLG", 1012, 1014, [](const EnableState& s) { return s.several; }},
    {"MAINDLG", 1015, 1015, [](const EnableState& s) { return s.fileItems; }},
    {"MAINDLG", 1042, 1042, [](const EnableState& s) { return s.scriptItems; }},
    {"MAINDLG", 1020, 1020, [](const EnableState& s) { return s.raster; }},
    {"MAINDLG", 1032, 1032, [](const EnableState& s) { return s.raster; }},
    {"MAINDLG", 1040, 1040, [](const EnableState& s) { return s.raster; }},
    {"MAINDLG", 1021, 1022, [](const EnableState& s) { return s.outline || s.mask; }},
    // The contour spin goes with its number edit.
    {"MAINDLG", 1023, 1024, [](const EnableState& s) { return s.outline; }},
    {"MAINDLG", 1025, 1025, [](const EnableState& s) { return s.raster && s.annotationItems; }},
    {"MAINDLG", 1041, 1041, [](const EnableState& s) { return s.batchText; }},
    {"MAINDLG", 1030, 1030, [](const EnableState& s) { return s.undo; }},
    {"VIEWDLG", 1000, 1001, [](const EnableState& s) { return s.raster; }},
    {"VIEWDLG", 1004, 1004, [](const EnableState& s) { return s.raster; }},
    {"VIEWDLG", 1002, 1002, [](const EnableState& s) { return s.labels; }},
    {"VIEWDLG", 1003, 1003, [](const EnableState& s) { return s.labelText; }},
    {"VIEWDLG", 1005, 1006, [](const EnableState& s) { return s.outline; }},
    {"VIDEODLG", 1000, 1003, [](const EnableState& s) { return s.videoDevices; }},
    {"VIDEODLG", 1004, 1004, [](const EnableState& s) { return s.videoDevices && s.tuner; }},
    {"VIDEODLG", 1005, 1006, [](const EnableState& s) { return s.videoDevices && s.preview; }},
    {"DBDLG", 1000, 1003, [](const EnableState& s) { return s.databaseActions; }},
    {"DBDLG", 1004, 1004, [](const EnableState& s) { return s.databaseActions && s.raster; }},
    {"BMPDLG", 1001, 1014, [](const EnableState& s) { return s.raster; }},
    {"BMPDLG", 1016, 1016, [](const EnableState& s) { return s.raster; }},
    {"BMPDLG", 1018, 1019, [](const EnableState& s) { return s.raster; }},
    {"BMPDLG", 1021, 1021, [](const EnableState& s) { return s.raster; }},
    {"BMPDLG", 1023, 1023, [](const EnableState& s) { return s.raster; }},
    {"BMPDLG", 1015, 1015, [](const EnableState& s) { return s.mask; }},
    {"BMPDLG", 1017, 1017, [](const EnableState& s) { return s.mask; }},
    {"CONTDLG", 1001, 1004, [](const EnableState& s) { return s.raster; }},
    {"CONTDLG", 1005, 1021, [](const EnableState& s) { return s.outline; }},
    {"STATDLG", 1001, 1001, [](const EnableState& s) { return s.outline || s.mask; }},
    {"STATDLG", 1008, 1008, [](const EnableState& s) { return s.outline; }},
    {"HAARDLG", 1001, 1001, [](const EnableState& s) { return s.haarActions && s.several; }},
    {"HAARDLG", 1004, 1006, [](const EnableState& s) { return s.haarActions && s.several; }},
    {"HAARDLG", 1013, 1014, [](const EnableState& s) { return s.haarActions && s.several; }},
    {"HAARDLG", 1007, 1010, [](const EnableState& s) { return s.haarActions && s.raster; }},
    {"HAARDLG", 1011, 1012, [](const EnableState& s) { return s.haarActions && s.outline; }},
};

}  // namespace

void enableControls(QWidget* mainWindow, const EnableState& state)
{
    for (const EnableRow& row : kRows) {
        // A dialog that is not found skips its row before the condition is evaluated.
        QWidget* dialog = findDialog(mainWindow, row.dialog);
        if (!dialog)
            continue;
        bool on = row.when(state);
        // Example: with raster false, the BMPDLG row 1001 to 1014 disables up to fourteen
        // controls; ids in the run that have no control are passed over.
        for (int id = row.first; id <= row.last; ++id)
            if (QWidget* control = findControl(dialog, id))
                control->setEnabled(on);
    }
}

}  // namespace tarkel
