#include "annotation/gesture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "annotation/annotation.h"
#include "annotation/box_content.h"
#include "annotation/sample_oval.h"
#include "document/app_state.h"
#include "document/raster_limits.h"
#include "document/text_limits.h"
#include "document/user_interface.h"
#include "imaging/affine_warp.h"
#include "imaging/direct_edits.h"

namespace tarkel {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kOneOver180 = 0.0055555557;    // 1/180 as the float the system computed with
constexpr double kSmallestTurn = 1.1920929e-7;  // FLT_EPSILON
const char* const kNotFound = "Unable to locate-precise the point";

using Then = GestureOutcome::Then;

// The current image when it has a raster: every gesture needs one.
ImageEntry* rasterEntry(AppState& app) { return app.current && !app.current->raster.empty() ? app.current : nullptr; }

const ImageEntry* rasterEntry(const AppState& app)
{
    return app.current && !app.current->raster.empty() ? app.current : nullptr;
}

GestureOutcome outcome(Then then)
{
    GestureOutcome o;
    o.then = then;
    return o;
}

GestureOutcome notFound()
{
    GestureOutcome o;
    o.warning = kNotFound;
    return o;
}

// The rubber-band rule: the extent grows only to the right and downwards.
void growExtent(GestureState& g, cv::Point p)
{
    if (p.x > g.firstCorner.x)
        g.extent.width = p.x - g.firstCorner.x;
    if (p.y > g.firstCorner.y)
        g.extent.height = p.y - g.firstCorner.y;
}

// The four points a finished rectangle (or crop) gesture makes, from its first corner.
std::vector<cv::Point> rectanglePoints(const GestureState& g)
{
    const int x0 = g.firstCorner.x, y0 = g.firstCorner.y;
    const int x1 = x0 + g.extent.width - 1, y1 = y0 + g.extent.height - 1;
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// The box outline follows the mouse: its angle points at it while rotating, its centre sits on
// it while moving.
void followMouse(GestureState& g, cv::Point p)
{
    if (g.mode == MouseMode::Rotating)
        g.currentBox.angle = static_cast<float>(std::atan2(p.y - static_cast<double>(g.currentBox.center.y),
                                                           p.x - static_cast<double>(g.currentBox.center.x)) *
                                                kDegreesPerRadian);
    else
        g.currentBox.center = cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y));
}

// Truncated towards zero, kept inside the int range.
int truncated(double v) { return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9)); }

// Turns the curve about the start box's centre by the angle between the two boxes, or moves it
// by the whole pixels between their centres.
void applyTransform(Contour& curve, const cv::RotatedRect& start, const cv::RotatedRect& current)
{
    const double delta = static_cast<double>(current.angle - start.angle) * kOneOver180 * CV_PI;
    if (std::fabs(delta) >= kSmallestTurn) {
        const double c = std::cos(delta), s = std::sin(delta);
        const double cx = start.center.x, cy = start.center.y;
        for (cv::Point& p : curve.points) {
            const double dx = p.x - cx, dy = p.y - cy;
            p = cv::Point(truncated(cx + dx * c + dy * s), truncated(cy - dx * s + dy * c));
        }
        return;
    }
    const cv::Point shift(truncated(static_cast<double>(current.center.x) - start.center.x),
                          truncated(static_cast<double>(current.center.y) - start.center.y));
    if (shift == cv::Point())
        return;
    for (cv::Point& p : curve.points)
        p += shift;
}

// Mirrors (Flip) or turns (Rot90) the raster under the box of the contour: the box content is
// cut out upright and written back through the box's fourth corner.
void transformBoxContent(cv::Mat& raster, const Contour& contour, bool flip)
{
    cv::RotatedRect box = normalizedBox(contour);
    const cv::Size patchSize(static_cast<int>(box.size.width), static_cast<int>(box.size.height));
    if (!rasterSizeAllowed(patchSize.width, patchSize.height))
        return;  // fewer than 4 points, a flat contour, a box under a pixel, or one far too big
    cv::Mat patch = boxContent(raster, box, patchSize);
    if (flip)
        cv::flip(patch, patch, 1);
    else
        box.angle += 90;
    const double a = box.angle * CV_PI / 180;
    const cv::Point2f p = boxCorners(box)[3];
    const cv::Matx23d map(-std::sin(a), std::cos(a), p.x - 0.5, -std::cos(a), -std::sin(a), p.y + 0.5);

    // Only pixels whose source lies within one pixel of the patch are written: warp the
    // window round the patch's image instead of the whole raster.
    std::vector<cv::Point2f> reach;
    for (double u : {-1.0, static_cast<double>(patchSize.width)})
        for (double v : {-1.0, static_cast<double>(patchSize.height)})
            reach.emplace_back(static_cast<float>(map(0, 0) * u + map(0, 1) * v + map(0, 2)),
                               static_cast<float>(map(1, 0) * u + map(1, 1) * v + map(1, 2)));
    cv::Rect window = cv::boundingRect(reach);
    window.x -= 2;
    window.y -= 2;
    window.width += 4;
    window.height += 4;
    window &= cv::Rect(0, 0, raster.cols, raster.rows);
    if (window.empty())
        return;
    cv::Mat target = raster(window);
    warpAffineKeepOutside(patch, cv::Point(), patch.size(), target, window.tl(), map);
}

// "#%d, L:%g, S:%g": the contour's number, its open length and its area in pixel-length units.
std::string measurement(int number, const Contour& contour, double k)
{
    double length = 0, area = 0;
    try {
        length = cv::arcLength(contour.points, false);
        area = std::fabs(cv::contourArea(contour.points));
    } catch (const cv::Exception&) {
    }
    char text[96];
    std::snprintf(text, sizeof text, "#%d, L:%g, S:%g", number, length * k, area * k * k);
    return text;
}

bool validIndex(const ImageEntry& entry, int index)
{
    return index >= 0 && static_cast<size_t>(index) < entry.contours.size();
}

// ---- one handler per mode ----

// What a click handler works with.
struct Click {
    GestureState& g;
    ImageEntry& entry;
    int colour;  // the colour of contours the mouse draws
    cv::Point point;
    double pixelLength;  // for the select gesture's status text
};

cv::Point2f toFloat(cv::Point p) { return cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)); }

GestureOutcome clickSeed(Click& c)
{
    GestureOutcome o = outcome(Then::OpenTracker);
    o.tracker.op = &kFlood;
    o.tracker.seed = c.point;
    return o;
}

GestureOutcome clickLabelPlace(Click& c)
{
    c.entry.labels.push_back(Label{c.point.x, c.point.y + 1, {}});
    c.g.mode = MouseMode::LabelText;
    return outcome(Then::EditLabel);
}

// Line and direction: the first click starts the contour.
GestureOutcome clickLineStart(Click& c)
{
    c.g.lastVertex = c.g.mouse = c.point;
    appendContour(c.entry, c.colour).points.push_back(c.point);
    c.g.mode = c.g.mode == MouseMode::LineArmed ? MouseMode::LineDrag : MouseMode::DirectionDrag;
    return outcome(Then::Repaint);
}

// Every further click adds a vertex; the direction line ends at its second and opens the
// tracker for Linear with its angle.
GestureOutcome clickLineVertex(Click& c)
{
    std::vector<Contour>& chain = c.entry.contours;
    const cv::Point first = c.g.lastVertex;
    if (chain.empty())  // something emptied the chain meanwhile: carry on in a new contour
        appendContour(c.entry, c.colour);
    chain.back().points.push_back(c.point);
    c.g.lastVertex = c.g.mouse = c.point;
    if (c.g.mode == MouseMode::LineDrag)
        return outcome(Then::Repaint);
    // The direction line has done its work: its contour goes, its angle stays.
    const std::vector<cv::Point>& line = chain.back().points;
    const cv::Point p0 = line.size() >= 2 ? line[line.size() - 2] : first;
    const cv::Point p1 = line.back();
    unlinkContour(c.entry, chain.size() - 1);
    GestureOutcome o = outcome(Then::OpenTracker);
    o.tracker.op = &kLinearShading;
    o.tracker.shadingAngle = static_cast<int>(std::atan2(static_cast<double>(p1.y - p0.y), p1.x - p0.x) * 180 / CV_PI);
    return o;
}

GestureOutcome clickPenStart(Click& c)
{
    c.g.penLast = c.g.mouse = c.point;
    appendContour(c.entry, c.colour).points.push_back(c.point);
    c.g.mode = MouseMode::PenDrawing;
    return outcome(Then::Nothing);
}

GestureOutcome clickPenEnd(Click& c)
{
    c.g.mode = MouseMode::None;
    return outcome(Then::Refresh);
}

// Rectangle and crop: the first click sets the first corner.
GestureOutcome clickRectStart(Click& c)
{
    c.g.firstCorner = c.g.mouse = c.point;
    c.g.extent = cv::Size();
    if (c.g.mode == MouseMode::RectArmed) {
        c.g.mode = MouseMode::RectDrag;
        return outcome(Then::Nothing);
    }
    c.g.mode = MouseMode::CropDrag;
    return outcome(Then::Repaint);
}

GestureOutcome clickRectEnd(Click& c)
{
    growExtent(c.g, c.point);
    c.g.mouse = c.point;
    GestureOutcome o = outcome(Then::Refresh);
    o.sampleSizeSet = true;
    o.sampleSize = c.g.extent;
    const std::vector<cv::Point> corners = rectanglePoints(c.g);
    if (c.g.mode == MouseMode::RectDrag) {
        appendContour(c.entry, c.colour).points = corners;
        return o;
    }
    const cv::Rect crop = cropRectangle(corners[0], corners[2]);
    if (crop.width != 0 && crop.height != 0)
        cropRaster(c.entry, crop);
    return o;
}

GestureOutcome clickDelete(Click& c)
{
    const int found = findContourAt(c.entry.contours, toFloat(c.point));
    if (found >= 0)
        unlinkContour(c.entry, static_cast<size_t>(found));
    return outcome(Then::RedrawDisplay);
}

GestureOutcome clickSelect(Click& c)
{
    const int found = findContourAt(c.entry.contours, toFloat(c.point));
    c.entry.selectedContour = found + 1;
    c.g.mode = MouseMode::None;
    GestureOutcome o = outcome(Then::RedrawDisplay);
    if (c.entry.selectedContour != 0)
        o.status = measurement(c.entry.selectedContour, c.entry.contours[static_cast<size_t>(found)], c.pixelLength);
    return o;
}

// Flip and Rot90 work on the raster under the picked contour's box; the mode stays.
GestureOutcome clickBoxContent(Click& c)
{
    const int found = findContourAt(c.entry.contours, toFloat(c.point));
    if (found < 0)
        return notFound();
    try {
        transformBoxContent(c.entry.raster, c.entry.contours[static_cast<size_t>(found)],
                            c.g.mode == MouseMode::FlipPick);
    } catch (const cv::Exception&) {
        // no memory for the patch: the raster stays as it was
    }
    GestureOutcome o = outcome(Then::RedrawDisplay);
    o.tipOff = true;
    return o;
}

// Rotate and Move: the pick makes the contour's box follow the mouse.
GestureOutcome clickCurvePick(Click& c)
{
    const int found = findContourAt(c.entry.contours, toFloat(c.point));
    if (found < 0)
        return notFound();
    c.g.movingIndex = found;
    c.g.mode = c.g.mode == MouseMode::RotatePick ? MouseMode::Rotating : MouseMode::Moving;
    c.g.startBox = c.g.currentBox = normalizedBox(c.entry.contours[static_cast<size_t>(found)]);
    c.g.mouse = c.point;
    followMouse(c.g, c.point);
    return outcome(Then::Repaint);
}

GestureOutcome clickCurveDrop(Click& c)
{
    // The chain may have changed since the pick (a word, a refresh): then nothing moves.
    if (validIndex(c.entry, c.g.movingIndex))
        applyTransform(c.entry.contours[static_cast<size_t>(c.g.movingIndex)], c.g.startBox, c.g.currentBox);
    c.g.movingIndex = -1;
    return outcome(Then::Refresh);
}

// A mode that waits for something other than a click (the label's text).
GestureOutcome clickWaiting(Click&) { return outcome(Then::Repaint); }

// Move handlers: true when what the overlay shows changed.
bool moveRect(GestureState& g, ImageEntry&, cv::Point p, cv::Point)
{
    const cv::Size extent = g.extent;
    growExtent(g, p);
    return g.extent != extent;
}

bool moveLine(GestureState&, ImageEntry&, cv::Point p, cv::Point before) { return p != before; }

bool moveCurve(GestureState& g, ImageEntry&, cv::Point p, cv::Point)
{
    const cv::RotatedRect box = g.currentBox;
    followMouse(g, p);
    return g.currentBox.center != box.center || g.currentBox.angle != box.angle;
}

bool movePen(GestureState& g, ImageEntry& entry, cv::Point p, cv::Point)
{
    if (entry.contours.empty())
        return false;
    entry.contours.back().points.push_back(p);
    g.penLast = p;
    return true;
}

// Overlay handlers.
void overlayRect(const GestureState& g, const ImageEntry&, GestureOverlay& overlay)
{
    const cv::Point p0 = g.firstCorner, p1 = g.firstCorner + cv::Point(g.extent.width, g.extent.height);
    overlay.polylines.push_back({toFloat(p0), toFloat({p1.x, p0.y}), toFloat(p1), toFloat({p0.x, p1.y})});
    overlay.closed = true;
}

void overlayLine(const GestureState& g, const ImageEntry&, GestureOverlay& overlay)
{
    overlay.polylines.push_back({toFloat(g.lastVertex), toFloat(g.mouse)});
}

void overlayCurve(const GestureState& g, const ImageEntry&, GestureOverlay& overlay)
{
    const std::array<cv::Point2f, 4> corners = boxCorners(g.currentBox);
    overlay.polylines.emplace_back(corners.begin(), corners.end());
    overlay.closed = true;
    overlay.width = 2;
}

void overlayPen(const GestureState&, const ImageEntry& entry, GestureOverlay& overlay)
{
    if (entry.contours.empty())
        return;
    std::vector<cv::Point2f> stroke;
    for (cv::Point p : entry.contours.back().points)
        stroke.push_back(toFloat(p));
    overlay.polylines.push_back(std::move(stroke));
    overlay.solidBlack = true;
}

const char* const kSeedPrompt = "Select seed point. Right btn to cancel";
const char* const kContourPrompt = "Select a contour. Right btn to cancel";
const char* const kLabelPrompt = "Select position. Input text,hit Enter when done";
const char* const kCurvePrompt = "Select a curve";
const char* const kDimensionPrompt = "Select dimension";
const char* const kVertexPrompt = "Select vertices. Right btn to cancel";

struct ModeHandler {
    MouseMode mode;
    GestureOutcome (*click)(Click&);
    bool (*move)(GestureState&, ImageEntry&, cv::Point point, cv::Point before);  // nullptr: nothing follows
    void (*overlay)(const GestureState&, const ImageEntry&, GestureOverlay&);     // nullptr: nothing drawn
    const char* prompt;  // of the tracking tooltip; nullptr: none
};

// Indexed by the mode.
const ModeHandler kHandlers[] = {
    {MouseMode::None, nullptr, nullptr, nullptr, nullptr},
    {MouseMode::LabelPlace, clickLabelPlace, nullptr, nullptr, kLabelPrompt},
    {MouseMode::LabelText, clickWaiting, nullptr, nullptr, kLabelPrompt},
    {MouseMode::LineArmed, clickLineStart, nullptr, nullptr, kVertexPrompt},
    {MouseMode::LineDrag, clickLineVertex, moveLine, overlayLine, kVertexPrompt},
    {MouseMode::RectArmed, clickRectStart, nullptr, nullptr, kDimensionPrompt},
    {MouseMode::RectDrag, clickRectEnd, moveRect, overlayRect, kDimensionPrompt},
    {MouseMode::CropArmed, clickRectStart, nullptr, nullptr, kDimensionPrompt},
    {MouseMode::CropDrag, clickRectEnd, moveRect, overlayRect, kDimensionPrompt},
    {MouseMode::SeedPick, clickSeed, nullptr, nullptr, kSeedPrompt},
    {MouseMode::DeletePick, clickDelete, nullptr, nullptr, kContourPrompt},
    {MouseMode::FlipPick, clickBoxContent, nullptr, nullptr, kCurvePrompt},
    {MouseMode::Rot90Pick, clickBoxContent, nullptr, nullptr, kCurvePrompt},
    {MouseMode::RotatePick, clickCurvePick, nullptr, nullptr, kCurvePrompt},
    {MouseMode::Rotating, clickCurveDrop, moveCurve, overlayCurve, kCurvePrompt},
    {MouseMode::MovePick, clickCurvePick, nullptr, nullptr, kCurvePrompt},
    {MouseMode::Moving, clickCurveDrop, moveCurve, overlayCurve, kCurvePrompt},
    {MouseMode::DirectionArmed, clickLineStart, nullptr, nullptr, kVertexPrompt},
    {MouseMode::DirectionDrag, clickLineVertex, moveLine, overlayLine, kVertexPrompt},
    {MouseMode::SelectPick, clickSelect, nullptr, nullptr, nullptr},
    {MouseMode::PenArmed, clickPenStart, nullptr, nullptr, nullptr},
    {MouseMode::PenDrawing, clickPenEnd, movePen, overlayPen, nullptr},
};

const ModeHandler& handlerOf(MouseMode mode)
{
    const ModeHandler& h = kHandlers[static_cast<size_t>(mode)];
    assert(h.mode == mode);
    return h;
}

}  // namespace

void armMouseMode(GestureState& gesture, MouseMode mode)
{
    gesture = GestureState{};
    gesture.mode = mode;
}

GestureOutcome gestureClick(AppState& app, GestureState& g, cv::Point point, double pixelLength)
{
    ImageEntry* entry = rasterEntry(app);
    if (!entry || g.mode == MouseMode::None)
        return outcome(Then::Nothing);
    Click click{g, *entry, app.currentColour, point, pixelLength};
    return handlerOf(g.mode).click(click);
}

bool gestureMove(AppState& app, GestureState& g, cv::Point point)
{
    ImageEntry* entry = rasterEntry(app);
    if (!entry || g.mode == MouseMode::None)
        return false;
    const cv::Point before = g.mouse;
    g.mouse = point;
    const ModeHandler& h = handlerOf(g.mode);
    return h.move && h.move(g, *entry, point, before);
}

bool gestureCancel(const AppState& app, const GestureState& g) { return rasterEntry(app) && g.mode != MouseMode::None; }

bool postLabelText(AppState& app, const GestureState& g, const std::string& text)
{
    ImageEntry* entry = app.current;
    if (!entry || g.mode != MouseMode::LabelText || entry->labels.empty() || text.empty())
        return false;
    std::string fitted = text;
    if (fitLabelText(fitted) && app.ui)
        app.ui->warn(kProductCaption, kLabelsCut);
    entry->labels.back().text = std::move(fitted);
    return true;
}

bool dropOval(AppState& app, GestureState& gesture, int width, int height)
{
    ImageEntry* entry = rasterEntry(app);
    if (!entry)
        return false;
    Contour& oval = appendContour(*entry, app.currentColour);
    if (width <= 0 || height <= 0)
        return false;
    oval.points = sampleOval(width, height);
    gesture = GestureState{};
    gesture.movingIndex = static_cast<int>(entry->contours.size()) - 1;
    gesture.startBox = normalizedBox(oval);
    gesture.startBox.center = cv::Point2f(0, 0);
    gesture.currentBox = gesture.startBox;
    gesture.mode = MouseMode::Moving;
    return true;
}

GestureOverlay gestureOverlay(const AppState& app, const GestureState& g)
{
    GestureOverlay overlay;
    const ImageEntry* entry = rasterEntry(app);
    if (!entry || g.mode == MouseMode::None)
        return overlay;
    if (const ModeHandler& h = handlerOf(g.mode); h.overlay)
        h.overlay(g, *entry, overlay);
    return overlay;
}

std::string modePrompt(MouseMode mode, cv::Point point)
{
    const char* prompt = handlerOf(mode).prompt;
    if (!prompt)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "%d,%d. %s", point.x, point.y, prompt);
    return text;
}

}  // namespace tarkel
