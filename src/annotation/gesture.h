// Editing with the mouse on the canvas: a button arms a mode, clicks carry the gesture forward,
// a right click or the end of the gesture ends it. Points come in as image coordinates (already
// clamped into the image); the gestures change the current image's annotation or raster
// directly and are never recorded in the Batch.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tarkel {

struct AppState;

// The bits of AppState::mouseMode; a mode is one bit.
enum MouseMode : uint32_t {
    kTipOn = 0x1,
    kLabelPlace = 0x2,
    kLabelText = 0x4,
    kLineArmed = 0x8,
    kLineDrag = 0x10,
    kRectArmed = 0x20,
    kRectDrag = 0x40,
    kCropArmed = 0x80,
    kCropDrag = 0x100,
    kSeedPick = 0x200,
    kDeletePick = 0x400,
    kFlipPick = 0x800,
    kRot90Pick = 0x1000,
    kRotatePick = 0x2000,
    kRotating = 0x4000,
    kMovePick = 0x8000,
    kMoving = 0x10000,
    kDirectionArmed = 0x20000,
    kDirectionDrag = 0x40000,
    kSelectPick = 0x80000,
    kPenArmed = 0x100000,
    kPenDrawing = 0x200000,
};

// The gesture in progress.
struct GestureState {
    cv::Point lastVertex;   // polyline and direction line
    cv::Point mouse;        // the last point the mouse was seen at (end of the rubber band)
    cv::Point firstCorner;  // rectangle and crop
    cv::Size extent;
    cv::Point penLast;
    int movingIndex = -1;   // 0-based chain index of the curve being moved or rotated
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
        OpenTracker,    // open the bitmap tracker for AppState::bitmapOp
        EditLabel,      // enable the label edit and give it the focus
    };
    Then then = Then::Nothing;
    std::string status;   // for the status field under the canvas, when not empty
    std::string warning;  // for a warning box captioned "Tarkel", when not empty
    bool sampleSizeSet = false;  // a rectangle was finished: put sampleSize into the size edits
    cv::Size sampleSize;
    bool tipOff = false;  // switch the tracking tooltip off (Flip and Rot90)
};

// A button arms its mode: the whole mode word becomes that bit and the gesture starts afresh.
void armMouseMode(AppState& app, GestureState& gesture, uint32_t mode);

// A left click at an image point. `pixelLength` is the density tab's pixel length (read as a
// real number), used by the select gesture's status text.
GestureOutcome gestureClick(AppState& app, GestureState& gesture, cv::Point point, double pixelLength);

// A mouse move at an image point while a mode is active: moves the rubber band or box outline,
// adds a point to a pen stroke. True when what gestureOverlay shows changed.
bool gestureMove(AppState& app, GestureState& gesture, cv::Point point);

// The right button: true when a mode was active (the caller refreshes, which ends it). What the
// gesture had already added to the chain stays.
bool gestureCancel(AppState& app);

// Enter in the label edit while a label waits for its text: the first 71 characters become the
// text of the last label. False for an empty text or when no label waits (nothing changes).
bool postLabelText(AppState& app, const std::string& text);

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
std::string modePrompt(uint32_t mode, cv::Point point);

}  // namespace tarkel
