// Editing with the mouse on the canvas: a button arms a mode, clicks carry the gesture forward,
// a right click or the end of the gesture ends it. Points come in as image coordinates (already
// clamped into the image); the gestures change the current image's annotation or raster
// directly and are never recorded in the Batch.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "imaging/bitmap_tracker.h"

namespace tarkel {

struct AppState;

// The mouse modes: a button arms one, clicks carry its gesture forward.
enum class MouseMode {
    None,
    LabelPlace,
    LabelText,
    LineArmed,
    LineDrag,
    RectArmed,
    RectDrag,
    CropArmed,
    CropDrag,
    SeedPick,
    DeletePick,
    FlipPick,
    Rot90Pick,
    RotatePick,
    Rotating,
    MovePick,
    Moving,
    DirectionArmed,
    DirectionDrag,
    SelectPick,
    PenArmed,
    PenDrawing,
};

// The gesture in progress, and the mode that carries it.
struct GestureState {
    MouseMode mode = MouseMode::None;
    cv::Point lastVertex;   // polyline and direction line
    cv::Point mouse;        // the last point the mouse was seen at (end of the rubber band)
    cv::Point firstCorner;  // rectangle and crop
    cv::Size extent;
    cv::Point penLast;
    int movingIndex = -1;  // 0-based chain index of the curve being moved or rotated
    cv::RotatedRect startBox;
    cv::RotatedRect currentBox;
};

// What the window does after a click.
struct GestureOutcome {
    enum class Then {
        Nothing,        // return at once, no repaint
        Repaint,        // repaint the canvas (the display image unchanged)
        RedrawDisplay,  // redraw the display image, then repaint
        Refresh,        // the full refresh, which also ends the mode
        OpenTracker,    // open the bitmap tracker for `tracker`
        EditLabel,      // enable the label edit and give it the focus
    };
    Then then = Then::Nothing;
    std::string status;          // for the status field under the canvas, when not empty
    std::string warning;         // for a warning box captioned "Tarkel", when not empty
    bool sampleSizeSet = false;  // a rectangle was finished: put sampleSize into the size edits
    cv::Size sampleSize;
    bool tipOff = false;  // switch the tracking tooltip off (Flip and Rot90)
    BitmapTool tracker;   // what the tracker runs (a seed or a direction gesture)
};

// A button arms its mode: the gesture starts afresh.
void armMouseMode(GestureState& gesture, MouseMode mode);

// A left click at an image point. `pixelLength` is the density tab's pixel length (read as a
// real number), used by the select gesture's status text.
GestureOutcome gestureClick(AppState& app, GestureState& gesture, cv::Point point, double pixelLength);

// A mouse move at an image point while a mode is active: moves the rubber band or box outline,
// adds a point to a pen stroke. True when what gestureOverlay shows changed.
bool gestureMove(AppState& app, GestureState& gesture, cv::Point point);

// The right button: true when a mode was active (the caller refreshes, which ends it). What the
// gesture had already added to the chain stays.
bool gestureCancel(const AppState& app, const GestureState& gesture);

// Enter in the label edit while a label waits for its text: the first 71 characters become the
// text of the last label (a longer text is warned about). False for an empty text or when no
// label waits (nothing changes).
bool postLabelText(AppState& app, const GestureState& gesture, const std::string& text);

// "Oval" after the size is known: a new contour holding the sample-size oval, centred at the
// origin, becomes the curve being moved; the next click drops it. A side of 0 leaves the new
// contour empty and arms nothing (false).
bool dropOval(AppState& app, GestureState& gesture, int width, int height);

// The rubber band or box outline of the gesture in progress, in image coordinates, drawn over
// the canvas with an inverting pen: each polyline open unless `closed`; box outlines are 2
// pixels wide. Rectangles and crops: the rectangle from the first corner with the extent; lines:
// the segment from the last vertex to the mouse; rotating and moving: the 4 corners of the
// current box; the pen: the whole stroke so far.
struct GestureOverlay {
    std::vector<std::vector<cv::Point2f>> polylines;
    bool closed = false;
    int width = 1;
    bool solidBlack = false;  // drawn in solid black rather than inverted (the pen stroke)
};
GestureOverlay gestureOverlay(const AppState& app, const GestureState& gesture);

// The prompt of the tracking tooltip for a mode at an image point; empty when the mode has none.
std::string modePrompt(MouseMode mode, cv::Point point);

}  // namespace tarkel
