#include "annotation/gesture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "annotation/annotation.h"
#include "annotation/box_content.h"
#include "annotation/sample_oval.h"
#include "document/app_state.h"
#include "document/raster_limits.h"
#include "imaging/affine_warp.h"
#include "imaging/direct_edits.h"

namespace tarkel {

namespace {

constexpr int kFloodFillOp = 1008;
constexpr int kLinearShadingOp = 1001;
constexpr size_t kMaxLabelText = 71;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kOneOver180 = 0.0055555557;   // 1/180 as the float the system computed with
constexpr double kSmallestTurn = 1.1920929e-7;  // FLT_EPSILON
const char* const kNotFound = "Unable to locate-precise the point";

using Then = GestureOutcome::Then;

// The current image when it has a raster: every gesture needs one.
ImageEntry* rasterEntry(AppState& app)
{
    return app.current && !app.current->raster.empty() ? app.current : nullptr;
}

const ImageEntry* rasterEntry(const AppState& app)
{
    return app.current && !app.current->raster.empty() ? app.current : nullptr;
}

void replaceMode(AppState& app, uint32_t from, uint32_t to) { app.mouseMode = (app.mouseMode & ~from) | to; }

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
void followMouse(const AppState& app, GestureState& g, cv::Point p)
{
    if (app.mouseMode & kRotating)
        g.currentBox.angle = static_cast<float>(
            std::atan2(p.y - static_cast<double>(g.currentBox.center.y), p.x - static_cast<double>(g.currentBox.center.x)) *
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

// At most kMaxLabelText bytes, not ending inside a UTF-8 sequence.
std::string labelText(const std::string& text)
{
    if (text.size() <= kMaxLabelText)
        return text;
    size_t end = kMaxLabelText;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

bool validIndex(const ImageEntry& entry, int index)
{
    return index >= 0 && static_cast<size_t>(index) < entry.contours.size();
}

}  // namespace

void armMouseMode(AppState& app, GestureState& gesture, uint32_t mode)
{
    app.mouseMode = mode;
    gesture = GestureState{};
}

GestureOutcome gestureClick(AppState& app, GestureState& g, cv::Point point, double pixelLength)
{
    ImageEntry* entry = rasterEntry(app);
    const uint32_t mode = app.mouseMode;
    if (!entry || mode == 0)
        return outcome(Then::Nothing);
    std::vector<Contour>& chain = entry->contours;

    // A mode word holds one bit; should it hold more, the first test that matches decides.
    if (mode & kSeedPick) {
        app.seedPoint = point;
        app.bitmapOp = kFloodFillOp;
        return outcome(Then::OpenTracker);
    }
    if (mode & kLabelPlace) {
        entry->labels.push_back(Label{point.x, point.y + 1, {}});
        replaceMode(app, kLabelPlace, kLabelText);
        return outcome(Then::EditLabel);
    }
    if (mode & (kLineArmed | kDirectionArmed)) {
        g.lastVertex = g.mouse = point;
        appendContour(*entry, app.currentColour).points.push_back(point);
        if (mode & kLineArmed)
            replaceMode(app, kLineArmed, kLineDrag);
        else
            replaceMode(app, kDirectionArmed, kDirectionDrag);
        return outcome(Then::Repaint);
    }
    if (mode & kPenArmed) {
        g.penLast = g.mouse = point;
        appendContour(*entry, app.currentColour).points.push_back(point);
        replaceMode(app, kPenArmed, kPenDrawing);
        return outcome(Then::Nothing);
    }
    if (mode & kPenDrawing) {
        app.mouseMode &= ~(kPenArmed | kPenDrawing);
        return outcome(Then::Refresh);
    }
    if (mode & (kLineDrag | kDirectionDrag)) {
        const cv::Point first = g.lastVertex;
        if (chain.empty())  // something emptied the chain meanwhile: carry on in a new contour
            appendContour(*entry, app.currentColour);
        chain.back().points.push_back(point);
        g.lastVertex = g.mouse = point;
        if (mode & kLineDrag)
            return outcome(Then::Repaint);
        // The direction line has done its work: its contour goes, its angle stays.
        const std::vector<cv::Point>& line = chain.back().points;
        const cv::Point p0 = line.size() >= 2 ? line[line.size() - 2] : first;
        const cv::Point p1 = line.back();
        unlinkContour(*entry, chain.size() - 1);
        app.shadingAngle = static_cast<int>(std::atan2(static_cast<double>(p1.y - p0.y), p1.x - p0.x) * 180 / CV_PI);
        app.bitmapOp = kLinearShadingOp;
        return outcome(Then::OpenTracker);
    }
    if (mode & (kRectArmed | kCropArmed)) {
        g.firstCorner = g.mouse = point;
        g.extent = cv::Size();
        if (mode & kRectArmed) {
            replaceMode(app, kRectArmed, kRectDrag);
            return outcome(Then::Nothing);
        }
        replaceMode(app, kCropArmed, kCropDrag);
        return outcome(Then::Repaint);
    }
    if (mode & (kRectDrag | kCropDrag)) {
        growExtent(g, point);
        g.mouse = point;
        GestureOutcome o = outcome(Then::Refresh);
        o.sampleSizeSet = true;
        o.sampleSize = g.extent;
        const std::vector<cv::Point> corners = rectanglePoints(g);
        if (mode & kRectDrag) {
            appendContour(*entry, app.currentColour).points = corners;
            return o;
        }
        const cv::Rect crop = cropRectangle(corners[0], corners[2]);
        if (crop.width != 0 && crop.height != 0 && cropRaster(*entry, crop))
            app.display.release();
        return o;
    }
    if (mode & kDeletePick) {
        const int found = findContourAt(chain, cv::Point2f(static_cast<float>(point.x), static_cast<float>(point.y)));
        if (found >= 0)
            unlinkContour(*entry, static_cast<size_t>(found));
        return outcome(Then::RedrawDisplay);
    }
    if (mode & kSelectPick) {
        const int found = findContourAt(chain, cv::Point2f(static_cast<float>(point.x), static_cast<float>(point.y)));
        entry->selectedContour = found + 1;
        app.mouseMode &= ~kSelectPick;
        GestureOutcome o = outcome(Then::RedrawDisplay);
        if (entry->selectedContour != 0)
            o.status = measurement(entry->selectedContour, chain[static_cast<size_t>(found)], pixelLength);
        return o;
    }
    if (mode & (kFlipPick | kRot90Pick)) {
        const int found = findContourAt(chain, cv::Point2f(static_cast<float>(point.x), static_cast<float>(point.y)));
        if (found < 0)
            return notFound();
        try {
            transformBoxContent(entry->raster, chain[static_cast<size_t>(found)], (mode & kFlipPick) != 0);
        } catch (const cv::Exception&) {
            // no memory for the patch: the raster stays as it was
        }
        app.mouseMode &= ~kTipOn;
        GestureOutcome o = outcome(Then::RedrawDisplay);
        o.tipOff = true;
        return o;
    }
    if (mode & (kRotatePick | kMovePick)) {
        const int found = findContourAt(chain, cv::Point2f(static_cast<float>(point.x), static_cast<float>(point.y)));
        if (found < 0)
            return notFound();
        g.movingIndex = found;
        if (mode & kRotatePick)
            replaceMode(app, kRotatePick, kRotating);
        else
            replaceMode(app, kMovePick, kMoving);
        g.startBox = g.currentBox = normalizedBox(chain[static_cast<size_t>(found)]);
        g.mouse = point;
        followMouse(app, g, point);
        return outcome(Then::Repaint);
    }
    if (mode & (kRotating | kMoving)) {
        // The chain may have changed since the pick (a word, a refresh): then nothing moves.
        if (validIndex(*entry, g.movingIndex))
            applyTransform(chain[static_cast<size_t>(g.movingIndex)], g.startBox, g.currentBox);
        g.movingIndex = -1;
        return outcome(Then::Refresh);
    }
    return outcome(Then::Repaint);  // only the tooltip bit: nothing to carry forward
}

bool gestureMove(AppState& app, GestureState& g, cv::Point point)
{
    ImageEntry* entry = rasterEntry(app);
    const uint32_t mode = app.mouseMode;
    if (!entry || mode == 0)
        return false;
    const cv::Point before = g.mouse;
    g.mouse = point;
    if (mode & (kRectDrag | kCropDrag)) {
        const cv::Size extent = g.extent;
        growExtent(g, point);
        return g.extent != extent;
    }
    if (mode & (kLineDrag | kDirectionDrag))
        return point != before;
    if (mode & (kRotating | kMoving)) {
        const cv::RotatedRect box = g.currentBox;
        followMouse(app, g, point);
        return g.currentBox.center != box.center || g.currentBox.angle != box.angle;
    }
    if (mode & kPenDrawing) {
        if (entry->contours.empty())
            return false;
        entry->contours.back().points.push_back(point);
        g.penLast = point;
        return true;
    }
    return false;
}

bool gestureCancel(AppState& app) { return rasterEntry(app) && app.mouseMode != 0; }

bool postLabelText(AppState& app, const std::string& text)
{
    ImageEntry* entry = app.current;
    if (!entry || !(app.mouseMode & kLabelText) || entry->labels.empty() || text.empty())
        return false;
    entry->labels.back().text = labelText(text);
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
    app.mouseMode = kMoving;
    return true;
}

GestureOverlay gestureOverlay(const AppState& app, const GestureState& g)
{
    GestureOverlay overlay;
    const ImageEntry* entry = rasterEntry(app);
    const uint32_t mode = app.mouseMode;
    if (!entry || mode == 0)
        return overlay;
    auto point = [](cv::Point p) { return cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)); };
    if (mode & (kRectDrag | kCropDrag)) {
        const cv::Point p0 = g.firstCorner, p1 = g.firstCorner + cv::Point(g.extent.width, g.extent.height);
        overlay.polylines.push_back({point(p0), point({p1.x, p0.y}), point(p1), point({p0.x, p1.y})});
        overlay.closed = true;
    } else if (mode & (kLineDrag | kDirectionDrag)) {
        overlay.polylines.push_back({point(g.lastVertex), point(g.mouse)});
    } else if (mode & (kRotating | kMoving)) {
        const std::array<cv::Point2f, 4> corners = boxCorners(g.currentBox);
        overlay.polylines.emplace_back(corners.begin(), corners.end());
        overlay.closed = true;
        overlay.width = 2;
    } else if ((mode & kPenDrawing) && !entry->contours.empty()) {
        std::vector<cv::Point2f> stroke;
        for (cv::Point p : entry->contours.back().points)
            stroke.push_back(point(p));
        overlay.polylines.push_back(std::move(stroke));
        overlay.solidBlack = true;
    }
    return overlay;
}

std::string modePrompt(uint32_t mode, cv::Point point)
{
    const char* prompt = nullptr;
    if (mode & kSeedPick)
        prompt = "Select seed point. Right btn to cancel";
    else if (mode & kDeletePick)
        prompt = "Select a contour. Right btn to cancel";
    else if (mode & (kLabelPlace | kLabelText))
        prompt = "Select position. Input text,hit Enter when done";
    else if (mode & (kFlipPick | kRot90Pick | kRotatePick | kRotating | kMovePick | kMoving))
        prompt = "Select a curve";
    else if (mode & (kRectArmed | kRectDrag | kCropArmed | kCropDrag))
        prompt = "Select dimension";
    else if (mode & (kLineArmed | kLineDrag | kDirectionArmed | kDirectionDrag))
        prompt = "Select vertices. Right btn to cancel";
    if (!prompt)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "%d,%d. %s", point.x, point.y, prompt);
    return text;
}

}  // namespace tarkel
