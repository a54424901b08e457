#include "imaging/bitmap_tracker.h"

#include <algorithm>
#include <cstdio>

#include "document/app_state.h"
#include "imaging/direct_edits.h"
#include "document/batch.h"
#include "script/text_format.h"

namespace tarkel {

namespace {

// The entry the session previews on, when it is still open; nullptr when it was closed since.
ImageEntry* liveEntry(const AppState& app, const TrackerSession& session)
{
    return session.entry && indexOf(app, session.entry) >= 0 ? session.entry : nullptr;
}

void dropSession(TrackerSession& session)
{
    session.open = false;
    session.tool = BitmapTool{};
    session.entry = nullptr;
    session.base.release();
    session.pending.clear();
}

// Copies the base into the raster; the raster is re-made when its size or type differs.
void restoreFromBase(ImageEntry& entry, const cv::Mat& base) { base.copyTo(entry.raster); }

}  // namespace

int trackerValueAt(int x)
{
    long long w = static_cast<long long>(x) * 255 / 200;
    if (w >= 256)
        return 255;
    if (w <= 0)
        return 1;
    return static_cast<int>(w);
}

int trackerCursorX(int position) { return position * 200 / 255; }

namespace {

// The tracker's 1 .. 255 as an aperture or an iteration count.
int steps(int w) { return w / 10 + 1; }

}  // namespace

const BitmapOperation kLinearShading = {
    [](const BitmapTool& t, int w) { return formatted("%d %d _linear", t.shadingAngle, w); }, true};
const BitmapOperation kRadialShading = {[](const BitmapTool&, int w) { return formatted("%d _radial", w); }, true};
const BitmapOperation kInvert = {
    [](const BitmapTool&, int) { return std::string("-1 float 255 float cvConvertScaleAbs"); }, false};
const BitmapOperation kToGray = {[](const BitmapTool&, int) { return std::string("_togray"); }, false};
const BitmapOperation kMedian = {[](const BitmapTool&, int v) { return formatted("%d cvSmooth", steps(v)); }, false};
const BitmapOperation kMeanShift = {
    [](const BitmapTool&, int v) { return formatted("%d cvMShiftFiltering", steps(v)); }, false};
const BitmapOperation kBright = {[](const BitmapTool&, int w) { return formatted("%d _bright", w); }, true};
const BitmapOperation kFlood = {
    [](const BitmapTool& t, int w) { return formatted("%d %d %d cvFloodFill", t.seed.x, t.seed.y, w * 255 / 100); },
    true};
const BitmapOperation kClose = {[](const BitmapTool&, int w) { return formatted("3 %d cvMorphologyEx", steps(w)); },
                                true};
const BitmapOperation kErode = {[](const BitmapTool&, int w) { return formatted("%d cvErode", steps(w)); }, true};
const BitmapOperation kContrast = {[](const BitmapTool&, int w) { return formatted("%d _contrs", w); }, true};
const BitmapOperation kPoster = {[](const BitmapTool&, int w) { return formatted("%d _poster", w / 5 + 1); }, true};
const BitmapOperation kHat = {[](const BitmapTool&, int w) { return formatted("%d _hat", w); }, true};
const BitmapOperation kMask = {[](const BitmapTool&, int w) { return formatted("%d _mask", w); }, true, true};
const BitmapOperation kTrace = {[](const BitmapTool& t, int v) { return formatted("%d %d _trace", v, t.all ? 1 : 0); },
                                false};

std::string trackerCommand(const BitmapTool& tool, int w)
{
    return tool.op && tool.op->tracker ? tool.op->command(tool, w) : "";
}

std::string bitmapButtonCommand(const BitmapOperation& op, int v, bool all)
{
    return op.tracker ? "" : op.command(BitmapTool{.op = &op, .all = all}, v);
}

bool openTracker(AppState& app, TrackerSession& session, const BitmapTool& tool, int position)
{
    if (session.open)
        closeTracker(app, session, false);  // one tracker at a time
    if (!app.interp || !app.current || app.current->raster.empty() || trackerCommand(tool, 1).empty())
        return false;
    session.open = true;
    session.tool = tool;
    session.entry = app.current;
    session.base = app.current->raster.clone();
    session.pending.clear();
    // The remembered value is reset, so the opening value is always previewed and a click
    // without moving commits it (not an empty line).
    session.lastValue = 0;
    previewTracker(app, session, std::clamp(position, 1, 255));
    return true;
}

namespace {

// The entry of an open session, when it is still in the list; a session whose entry was closed
// is dropped.
ImageEntry* sessionEntry(AppState& app, TrackerSession& session)
{
    if (!session.open)
        return nullptr;
    ImageEntry* entry = liveEntry(app, session);
    if (!entry)
        dropSession(session);
    return entry;
}

}  // namespace

bool previewTracker(AppState& app, TrackerSession& session, int w)
{
    ImageEntry* entry = sessionEntry(app, session);
    if (!entry)
        return false;
    w = std::clamp(w, 1, 255);
    if (w == session.lastValue)
        return false;
    restoreFromBase(*entry, session.base);
    session.pending = trackerCommand(session.tool, w);
    // The line works on the image the imageCell names: only preview while it is the session's.
    if (entry == app.current) {
        evaluateLine(*app.interp, session.pending);
        restoreImageCell(app);  // a failing line empties the stack
    }
    session.lastValue = w;
    return true;
}

bool closeTracker(AppState& app, TrackerSession& session, bool commit)
{
    ImageEntry* entry = sessionEntry(app, session);
    if (!entry)
        return false;
    restoreFromBase(*entry, session.base);
    session.base.release();
    bool recorded = false;
    if (commit && !session.pending.empty() && entry == app.current)
        recorded = executeAndRecord(app, session.pending);
    // The Mask previews made a mask: released on a cancel, and when the commit failed (its
    // mask would be one of a value that was not committed).
    if (session.tool.op->makesMask && !recorded)
        entry->mask.release();
    dropSession(session);
    return recorded;
}

bool runTrace(AppState& app, int v, bool all)
{
    ImageEntry* entry = app.current;
    if (!app.interp || !entry)
        return false;
    bool recorded = executeAndRecord(app, bitmapButtonCommand(kTrace, v, all));
    // Whatever the outcome the outlines are shown over the image as loaded.
    if (indexOf(app, entry) >= 0)
        restoreLoadedCopy(*entry);
    return recorded;
}

}  // namespace tarkel
