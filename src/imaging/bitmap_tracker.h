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

struct BitmapTool;

// One operation of the bitmap tab that runs a word: the command line it formats, and whether
// the tracker previews it first or it runs at once with the tab tracker's value.
struct BitmapOperation {
    std::string (*command)(const BitmapTool& tool, int value);
    bool tracker;
    bool makesMask = false;  // its previews leave a mask, released when none is committed
};

// The rows, one per operation; each command's comment shows its line.
extern const BitmapOperation kLinearShading;  // "angle w _linear" (after the direction gesture)
extern const BitmapOperation kRadialShading;  // "w _radial"
extern const BitmapOperation kInvert;         // at once: "-1 float 255 float cvConvertScaleAbs"
extern const BitmapOperation kToGray;         // at once: "_togray"
extern const BitmapOperation kMedian;         // at once: "a cvSmooth"
extern const BitmapOperation kMeanShift;      // at once: "a cvMShiftFiltering"
extern const BitmapOperation kBright;         // "w _bright"
extern const BitmapOperation kFlood;          // "x y t cvFloodFill" (after the seed gesture)
extern const BitmapOperation kClose;          // "3 n cvMorphologyEx"
extern const BitmapOperation kErode;          // "n cvErode"
extern const BitmapOperation kContrast;       // "w _contrs"
extern const BitmapOperation kPoster;         // "n _poster"
extern const BitmapOperation kHat;            // "w _hat"
extern const BitmapOperation kMask;           // "w _mask"
extern const BitmapOperation kTrace;          // at once: "v all _trace"

// What an operation will run with besides its value: what the canvas gestures gave it, and the
// "All" box.
struct BitmapTool {
    const BitmapOperation* op = nullptr;
    cv::Point seed = {};   // Flood
    int shadingAngle = 0;  // Linear
    bool all = false;      // Trace
};

// The line the tracker formats for its operation and a value w; empty for an operation that
// opens no tracker.
std::string trackerCommand(const BitmapTool& tool, int w);

// The line an operation runs at once for the tab tracker's position v ("All" ticked or not);
// empty for an operation that opens the tracker.
std::string bitmapButtonCommand(const BitmapOperation& op, int v, bool all);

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
