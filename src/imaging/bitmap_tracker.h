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

// The operations of the bitmap tab that run a word, at once or through the tracker.
enum class BitmapOp {
    None,
    Linear,     // tracker: "angle w _linear" (after the direction gesture)
    Radial,     // tracker: "w _radial"
    Invert,     // at once: "-1 float 255 float cvConvertScaleAbs"
    ToGray,     // at once: "_togray"
    Median,     // at once: "a cvSmooth"
    MeanShift,  // at once: "a cvMShiftFiltering"
    Bright,     // tracker: "w _bright"
    Flood,      // tracker: "x y t cvFloodFill" (after the seed gesture)
    Close,      // tracker: "3 n cvMorphologyEx"
    Erode,      // tracker: "n cvErode"
    Contrast,   // tracker: "w _contrs"
    Poster,     // tracker: "n _poster"
    Hat,        // tracker: "w _hat"
    Mask,       // tracker: "w _mask"
    Trace,      // at once: "v all _trace"
};

// What the tracker will run: the operation, and what the canvas gestures gave it.
struct BitmapTool {
    BitmapOp op = BitmapOp::None;
    cv::Point seed;        // Flood
    int shadingAngle = 0;  // Linear
};

// The line the tracker formats for its operation and a value w; empty for an operation that
// opens no tracker.
std::string trackerCommand(const BitmapTool& tool, int w);

// The line an operation runs at once for the tab tracker's position v ("All" ticked or not);
// empty for an operation that opens the tracker.
std::string bitmapButtonCommand(BitmapOp op, int v, bool all);

struct TrackerSession {
    bool open = false;
    BitmapTool tool;
    ImageEntry* entry = nullptr;  // the entry whose raster is previewed
    cv::Mat base;                 // the raster as it was when the tracker opened
    std::string pending;          // the line of the last preview
    int lastValue = 0;            // the last previewed value, kept after the session closes
};

// Opens the tracker for the tool's operation on the current raster and previews the value
// `position` at once (the last previewed value is reset first), so that a click without
// moving commits that value. An open session is cancelled first. False without an
// interpreter, a current raster or an operation that opens the tracker.
bool openTracker(AppState& app, TrackerSession& session, const BitmapTool& tool, int position);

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
