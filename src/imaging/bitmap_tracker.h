// The bitmap tab's commands and its tracker: a slider that previews an operation on a fresh copy
// of the raster for every new value, without echo or record, and commits the last previewed
// line through executeAndRecord.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace tarkel {

struct AppState;
struct ImageEntry;

// The tracker value under a popup x position (200 pixels wide): x x 255 / 200 in 1 .. 255.
int trackerValueAt(int x);
// Where the cursor goes for a position when the popup opens: position x 200 / 255.
int trackerCursorX(int position);

// The line the tracker formats for an operation (the id of the button that opened it) and a
// value w; empty for an id that opens no tracker.
std::string trackerCommand(int bitmapOp, int w, int shadingAngle, cv::Point seed);

// The line a button runs at once for the tab tracker's position v ("All" ticked or not); empty
// for a button that opens the tracker, arms a gesture or edits the raster directly.
std::string bitmapButtonCommand(int buttonId, int v, bool all);

struct TrackerSession {
    bool open = false;
    int op = 0;
    ImageEntry* entry = nullptr;  // the entry whose raster is previewed
    cv::Mat base;                 // the raster as it was when the tracker opened
    std::string pending;          // the line of the last preview
};

// Opens the tracker for AppState::bitmapOp on the current raster and previews the value
// `position` at once (AppState::lastPreviewValue is reset first), so that a click without
// moving commits that value. An open session is cancelled first. False without an
// interpreter, a current raster or an operation that opens the tracker.
bool openTracker(AppState& app, TrackerSession& session, int position);

// A new value: restores the raster from the base and evaluates the line for w (no echo, no
// record), then puts the imageCell back. False when w equals the last previewed value (nothing
// happens), and when the session is not open. When the session's entry has been closed since
// the tracker opened the session is dropped without touching it.
bool previewTracker(AppState& app, TrackerSession& session, int w);

// Restores the raster from the base and releases it; with `commit` hands the pending line to
// executeAndRecord (never an empty line, and only while the entry is still the current one),
// otherwise cancels. The Mask tracker's previews made a mask: a cancel, or a commit that was
// not recorded, releases it. True when a line was recorded. The session is closed afterwards;
// an entry that has been closed meanwhile is not touched.
bool closeTracker(AppState& app, TrackerSession& session, bool commit);

// The Trace button: executes and records "v all _trace", then, whatever the outcome, makes the
// raster a clone of the entry's loadedCopy (left as it is when there is none). True when the
// line was recorded; false without a current entry.
bool runTrace(AppState& app, int v, bool all);

}  // namespace tarkel
